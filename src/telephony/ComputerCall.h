// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Line.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A call the owner takes at the computer ("Ответить"), or refuses ("Отклонить"): it holds the
// line as "разговор на компьютере" from then to the call's end. Once connected the caller is
// heard on the computer's speakers and hears its microphone; the call button hangs it up.
class ComputerCall : public QObject, public LineUser {
    Q_OBJECT
public:
    // `report`: a failure while nobody may be watching (the sound card would not open).
    ComputerCall(LineService& line, std::function<void(const QString&)> report,
                 QObject* parent = nullptr);
    ~ComputerCall() override;

    // The ringing call, handed over by its holder with its lease (the answering machine's
    // call), or taken from the line when nobody holds it: answered now (a call already
    // connected is talked on at once), or refused as busy.
    bool answer(std::unique_ptr<LineLease> lease, QString* why = nullptr);
    bool answerFromLine(QString* why = nullptr);
    bool refuse(std::unique_ptr<LineLease> lease, QString* why = nullptr);
    bool refuseFromLine(QString* why = nullptr);

    bool inCall() const { return m_lease != nullptr; }
    // The caller and the computer hear each other.
    bool talking() const { return m_sound != nullptr; }

    void lineConnected() override;
    void lineCallEnded() override;

signals:
    void callStateChanged(bool inCall);

private:
    struct Sound;
    bool take(std::unique_ptr<LineLease> lease, bool answering, QString* why);
    void startTalking();
    void stopTalking();

    LineService& m_line;
    std::function<void(const QString&)> m_report;
    std::unique_ptr<LineLease> m_lease;
    std::shared_ptr<Sound> m_sound;
};
