// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sip/SipCore.h"

#include <QDir>
#include <QThread>

std::shared_ptr<linphone::Core> MakeSipCore(const QString& workFolder, int udpPort,
                                            const std::shared_ptr<linphone::CoreListener>& listener)
{
    const QString plugins = workFolder + QStringLiteral("/msplugins");
    QDir().mkpath(plugins);
    auto factory = linphone::Factory::get();
    factory->setMspluginsDir(plugins.toStdString());
    const std::string folder = QString(workFolder + QLatin1Char('/')).toStdString();
    factory->setDataDir(folder);
    factory->setConfigDir(folder);
    // What goes wrong reaches the user through the call states and our messages; the core's own
    // log would only repeat it on the terminal (along with harmless complaints about the missing
    // ring sound).
    linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Fatal);
    const auto config = factory->createConfigFromString(
        QStringLiteral("[sip]\nsip_port=%1\nsip_tcp_port=0\nsip_tls_port=0\n[storage]\nuri=null\n")
            .arg(udpPort)
            .toStdString());
    auto core = factory->createCoreWithConfig(config, nullptr);
    core->addListener(listener);
    return core;
}

bool ListenOnSipPort(linphone::Core& core, int udpPort)
{
    auto transports = linphone::Factory::get()->createTransports();
    transports->setUdpPort(udpPort);
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    transports->setDtlsPort(0);
    return core.setTransports(transports) == 0 &&
           (udpPort == 0 || core.getTransportsUsed()->getUdpPort() > 0);
}

void StopSipCore(const std::shared_ptr<linphone::Core>& core,
                 const std::shared_ptr<linphone::CoreListener>& listener)
{
    // A call ending takes a few rounds of the core; its streams stop with it.
    for (int round = 0; round < 50 && core->getCallsNb() > 0; ++round) {
        core->iterate();
        QThread::msleep(10);
    }
    core->iterate();
    core->removeListener(listener);
    core->stop();
}
