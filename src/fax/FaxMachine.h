// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "fax/engine/FaxSession.h"
#include "fax/engine/FaxSettings.h"

#include <QObject>
#include <QTimer>

#include <functional>

// What the fax machine needs from the rest of the program.
struct FaxHooks {
    std::function<void()> beep = [] {
    };
    // A transfer that failed: said without a box, for a fax comes and goes while nobody may be
    // at the computer.
    std::function<void(const QString&)> report = [](const QString&) {
    };
};

// The header line of sent pages with its tags expanded: $I station identifier, $D date, $T time,
// $P page, $N page count.
QString ExpandFaxHeader(const QString& header, const QString& stationId, const QDateTime& now,
                        int page, int pages);
// The name of the next received fax in the folder: "faxNNNN.tif" or, with the month/day style,
// "mmddNNNN.tif", with the lowest number not taken.
QString NextReceivedFaxName(const QString& folder, int nameStyle, const QDate& today);

// Receptions a crash, a kill or a power cut broke off (their ".receiving" mark is still there):
// a fax whose first page came whole is kept as "…-incomplete.tif", one without is moved into
// "damaged/" (numbered when an earlier one there has its name). A fax that cannot be moved keeps
// its mark for the next start. The number kept.
int RecoverInterruptedFaxes(const QString& folder, QStringList* movedAside);

// Sends a fax file to a number (or on the call already connected) and receives faxes, on the
// telephone line's call audio; the answering machine hands over calls whose caller chose fax.
// It holds the line through a lease for each transfer (and each attempt of one) and gives it
// back when the transfer is over.
class FaxMachine : public QObject, public LineUser {
    Q_OBJECT
public:
    // Sends and receives with the fax settings in force at the moment of each transfer.
    FaxMachine(LineService& line, TelephonyService& telephony, const FaxSettings& settings,
               FaxHooks hooks, QObject* parent = nullptr);
    ~FaxMachine() override;

    bool FaxNextPending = false;
    // Where received faxes go, and the history of transfers.
    void setFolders(const QString& inFolder, const QString& historyFile);

    // The commands.
    void send(const QString& file, const QString& number);
    void receive();
    void cancel();

    // The answering machine hands over the call of a caller who chose fax.
    void takeOverCall(std::unique_ptr<LineLease> lease);

    bool transferRunning() const { return m_session.isRunning(); }
    // The transfer under way (or the last) sends; false: receives.
    bool FaxSending() const { return m_sending; }

    // The line's events of the fax's call.
    void lineCallerId(const QString& number, const QString& name) override;
    void lineConnected() override;
    void linePortOpen() override;
    void lineCallEnded() override;

signals:
    void progress(const FaxProgress& progress);
    // A transfer ended; `file` is the fax sent or received (empty when none was kept).
    void transferEnded(bool sending, const FaxResult& result, const QString& file);

private:
    enum class Waiting { Nothing, DialledCall, IncomingCall };
    // The line for a send or a reception; a beep and false while it is in use.
    bool takeLine(bool sending);
    // The line again, for the next attempt or the next caller; false (the transfer failed) when
    // another use has it now.
    bool takeAgain();
    // The line is the fax's now, for a send or a reception (of a call from the menu).
    void holdLine(std::unique_ptr<LineLease> lease, bool sending, bool fromMenu);
    bool openLine();
    void startSending();
    void startReception();
    void giveLineBack();
    void dial();
    void startSession(bool calling);
    void finished(const FaxResult& result);
    // Ends the transfer as failed, for the reason given.
    void fail(const QString& why);
    void logTransfer(const FaxResult& result, const QString& file);

    LineService& m_line;
    std::unique_ptr<LineLease> m_lease;
    bool m_voiceBefore = false; // voice was on when the fax took the line
    bool m_fromMenu = false;    // the call was handed over by the answering machine
    bool m_callCame = false;    // a call came to the lease waiting for one
    TelephonyService& m_telephony;
    const FaxSettings& m_settings;
    FaxHooks m_hooks;
    FaxSession m_session;
    QString m_inFolder;
    QString m_historyFile;
    QString m_file;   // sent, or being received into
    QString m_number; // dialled; empty: the call already connected
    int m_attemptsLeft = 0;
    bool m_sending = false;
    bool m_active = false; // a send or a reception is under way
    Waiting m_waiting = Waiting::Nothing;
    QTimer m_retry;
};
