// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/OscarWire.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <memory>

// Asks the login server for a new ICQ number with a password, on a connection of its own; one
// request at a time (a new one drops the one before).
class IcqRegistration : public QObject {
    Q_OBJECT
public:
    explicit IcqRegistration(QObject* parent = nullptr);
    ~IcqRegistration() override;

    void start(const QString& host, quint16 port, const QString& password);

signals:
    void granted(quint32 uin);
    void refused();

private:
    void read();
    void finish(quint32 uin);

    std::unique_ptr<QTcpSocket> m_socket;
    oscar::FlapReader m_reader;
    QString m_password;
};
