// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/RemoteControl.h"

#include "platform/clock/Clock.h"
#include "telephony/RemoteLockout.h"

#include <QFile>

RemoteControl::Outcome RemoteControl::key(QChar key)
{
    // With access, '*' and a digit are a command of the voice (the messages, the outputs'
    // state); '*' still inverts its key's look, as it always has.
    const bool command = keypad.StarPending && !keypad.PasswordEntry && key.isDigit();
    keypad.StarPending = false;
    if (command) {
        m_hooks.command(key);
        return Outcome::Taken;
    }
    if (key == u'*') {
        m_hooks.invertKeyLook(QStringLiteral("PadAsterisk"));
        keypad.StarPending = keypad.PasswordAccepted && !keypad.PasswordEntry;
        return Outcome::Taken;
    }
    if (key == u'#') {
        m_hooks.invertKeyLook(QStringLiteral("PadPound"));
        keypad.PasswordEntry = !keypad.PasswordEntry;
        if (keypad.PasswordEntry) {
            keypad.DigitBuffer.clear();
            return Outcome::Taken;
        }
        if (keypad.wrongAttempts >= kPasswordAttempts)
            return Outcome::Taken;
        const bool right = passwordEntered();
        keypad.DigitBuffer.clear();
        // The caller who has used up the attempts is hung up on.
        if (keypad.wrongAttempts >= kPasswordAttempts)
            return Outcome::HangUp;
        return right ? Outcome::Beep : Outcome::Taken;
    }
    if (keypad.PasswordEntry) {
        if (keypad.DigitBuffer.size() < kLongestDigitBuffer)
            keypad.DigitBuffer += key;
        return Outcome::Taken;
    }
    if (!keypad.PasswordAccepted)
        return Outcome::Menu;
    if (key >= u'1' && key <= u'8') {
        const int n = key.digitValue();
        const std::weak_ptr<int> call = m_call;
        m_hooks.switchPad(n, [this, call, n](const PadSwitchResult& result) {
            // The call has ended meanwhile, or another has come.
            if (call.expired())
                return;
            if (result.outcome != PadSwitchResult::Outcome::Switched) {
                const QString why = result.outcome == PadSwitchResult::Outcome::Failed
                                        ? result.reason
                                        : QStringLiteral("выход %1: %2").arg(n).arg(result.reason);
                m_hooks.remoteAccess(RemoteEvent::SwitchFailed, m_callerNumber, m_callerName, why);
            }
            m_hooks.switched(n, result);
        });
    } else if (key == u'9') {
        // Its key's look is inverted as it always was; the camera's guard goes on or off.
        m_hooks.invertKeyLook(QStringLiteral("Pad9"));
        const QString said =
            m_hooks.switchGuard(QStringLiteral("по телефону, %1")
                                    .arg(OneLogLine(CallerText(m_callerNumber, m_callerName))));
        if (!said.isEmpty())
            m_hooks.guardSwitched(said);
    } else if (key == u'0') {
        // Its key's look is inverted as it always was; the caller before this one is blocked.
        m_hooks.invertKeyLook(QStringLiteral("Pad0"));
        m_hooks.blockLastCaller();
    }
    return Outcome::Taken;
}

bool RemoteControl::passwordEntered()
{
    const auto lockedUntil = [this] {
        return QStringLiteral("до %1").arg(
            m_lockout->lockedUntil().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    };
    const QString password = m_hooks.phonePassword().trimmed();
    const bool right = !keypad.DigitBuffer.isEmpty() && keypad.DigitBuffer == password;
    // Once in, the right password beeps again and a wrong one does nothing.
    if (keypad.PasswordAccepted)
        return right;
    const QDateTime now = Clock::current().now();
    if (m_lockout && m_lockout->locked(now)) {
        ++keypad.wrongAttempts;
        m_hooks.remoteAccess(RemoteEvent::RefusedWhileLocked, m_callerNumber, m_callerName,
                             lockedUntil());
        return false;
    }
    if (right) {
        keypad.PasswordAccepted = true;
        if (m_lockout)
            m_lockout->granted();
        m_hooks.remoteAccess(RemoteEvent::Granted, m_callerNumber, m_callerName, QString());
        m_hooks.accepted();
        return true;
    }
    ++keypad.wrongAttempts;
    m_hooks.remoteAccess(RemoteEvent::WrongPassword, m_callerNumber, m_callerName, QString());
    // A call counts once, at its first wrong password.
    if (keypad.wrongAttempts == 1 && m_lockout && m_lockout->failedCall(now))
        m_hooks.remoteAccess(RemoteEvent::LockedOut, m_callerNumber, m_callerName, lockedUntil());
    return false;
}

QString CallerText(const QString& number, const QString& name)
{
    const QString caller = QStringLiteral("%1 %2").arg(number, name).trimmed();
    return caller.isEmpty() ? QStringLiteral("номер не определён") : caller;
}

QString IncomingCallText(const QString& number, const QString& name)
{
    const QString shownNumber = number.trimmed();
    const QString shownName = name.trimmed();
    if (shownName.isEmpty())
        return QStringLiteral("Звонит: ") + shownNumber;
    if (shownNumber.isEmpty())
        return QStringLiteral("Звонит: ") + shownName;
    return QStringLiteral("Звонит: %1 (%2)").arg(shownName, shownNumber);
}

bool LogRemoteAccess(const QString& logFile, RemoteEvent event, const QString& number,
                     const QString& name, const QString& detail)
{
    QFile log(logFile);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QString outcome;
    switch (event) {
    case RemoteEvent::Granted:
        outcome = QStringLiteral("доступ разрешён");
        break;
    case RemoteEvent::WrongPassword:
        outcome = QStringLiteral("неверный пароль");
        break;
    case RemoteEvent::LockedOut:
        outcome = QStringLiteral("доступ закрыт");
        break;
    case RemoteEvent::RefusedWhileLocked:
        outcome = QStringLiteral("доступ закрыт, пароль не проверялся");
        break;
    case RemoteEvent::SwitchFailed:
        outcome = QStringLiteral("выход не переключён");
        break;
    }
    if (!detail.isEmpty())
        outcome += QStringLiteral(" (%1)").arg(OneLogLine(detail));
    const QString line =
        QStringLiteral("%1\t%2\t%3\n")
            .arg(Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), outcome,
                 OneLogLine(CallerText(number, name)));
    return log.write(line.toUtf8()) > 0;
}
