// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct fax_state_s;

// How a transfer stands, for the fax status window.
struct FaxProgress {
    QString phase;    // in Russian, for the user
    QString remoteId; // the far end's station identifier, once known
    int pages = 0;    // pages done so far
    int bitRate = 0;  // bits per second of the page modem, once trained
};

// How a transfer ended.
struct FaxResult {
    bool ok = false;
    int code = 0;  // SpanDSP's completion code (0 when all went well)
    QString text;  // the code in words
    int pages = 0; // pages sent or received
    QString remoteId;
};

// One fax transfer over a call's audio (8000 Hz, 16-bit, as the line hands it over): T.30 with
// the V.27ter, V.29 and V.17 modems and error correction, by SpanDSP. Fax files are TIFF
// Class F. The audio may be fed on another thread than the one that starts and ends the
// transfer (the line's sound thread): each call holds the session's lock. The signals come
// from the thread that fed the audio, or from the one that ended the transfer.
class FaxSession : public QObject {
    Q_OBJECT
public:
    struct Settings {
        Settings() = default;
        Settings(QString station, QString header = QString(), bool ecm = true)
            : stationId(std::move(station))
            , headerLine(std::move(header))
            , errorCorrection(ecm)
        {}
        QString stationId;  // sent to the far end (at most 20 characters)
        QString headerLine; // the top line of the first sent page, its tags already expanded
        bool errorCorrection = true;
        // The top line of each later page (1 for the first), when it changes from page to page.
        std::function<QString(int page)> headerForPage;
    };

    explicit FaxSession(QObject* parent = nullptr);
    ~FaxSession() override;

    // The calling side sends its CNG tone and waits for the answering side's CED; a fax is sent
    // from `file`, or received into it.
    bool startSending(const QString& file, const Settings& settings, bool calling, QString* error);
    bool startReceiving(const QString& file, const Settings& settings, bool calling,
                        QString* error);
    bool isRunning() const;

    // The audio of the call: what was heard comes in, as much to send goes out.
    void audio(const int16_t* heard, size_t count, std::vector<int16_t>* toSend);
    // Ends the transfer (cancel, or the far end has hung up); `finished` follows.
    void terminate();

signals:
    void progress(const FaxProgress& progress);
    void finished(const FaxResult& result);

private:
    bool start(const QString& file, const Settings& settings, bool calling, bool sending,
               QString* error);
    void release();
    static int onPhaseB(struct t30_state_s* t30, void* self, int result);
    static int onPhaseD(struct t30_state_s* t30, void* self, int result);
    static void onPhaseE(struct t30_state_s* t30, void* self, int completion);
    void report(const QString& phase);
    // Ends the transfer; the result to tell, outside the lock.
    FaxResult finish();

    mutable std::recursive_mutex m_lock;
    fax_state_s* m_fax = nullptr;
    bool m_sending = false;
    bool m_ended = false;
    int m_endCode = 0;
    FaxProgress m_progress;
    std::function<QString(int)> m_headerForPage;
};
