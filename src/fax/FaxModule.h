// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct FaxResult;
struct ForwardingSettings;

#include "core/Module.h"
#include "core/Services.h"
#include "fax/engine/NewFaxes.h"
#include "fax/engine/SaneScanner.h"

#include <QImage>
#include <QList>

#include <atomic>

#include <memory>
#include <optional>

class AppState;
class ConvertSettings;
class QDateTime;
class FaxMachine;
class FaxSettings;
class FaxPage;
class FaxStatusWindow;
class QPrinter;
class TCvtProgressForm;
class TTune_Convert;
class TTune_Fax;

// Sending, receiving, viewing and converting faxes, under "Связь". The answering machine's menu
// hands calls to the fax through the fax service.
class FaxModule : public Module, public FaxService {
public:
    FaxModule(AppState& app, Services& services);
    ~FaxModule() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    QList<SequenceStep> closingSteps() override;
    void windowReady() override;

    void TakeOverCall(std::unique_ptr<LineLease> lease) override;
    // The received faxes not opened yet; made at start-up.
    NewFaxes* newFaxes() const { return m_newFaxes.get(); }
    // The fax page in front with the received fax selected in "Входящие" and shown.
    void showReceivedFax(const QString& file);

    FaxMachine* machine() const { return m_machine; }
    // The fax and conversion settings in force, and their dialogs.
    FaxSettings* settings() const { return m_faxSettings.get(); }
    ConvertSettings* convertSettings() const { return m_convertSettings.get(); }
    TTune_Fax* settingsDialog() const { return m_settings; }
    TTune_Convert* convertDialog() const { return m_convertDialog; }
    FaxStatusWindow* statusWindow();
    TCvtProgressForm* progressForm();
    QPrinter& printer() { return *m_printer; }

private:
    void makeFaxMachine();
    // Mails a received fax to the owner: the fax file and its pages as a PDF, made on a worker.
    void forwardFax(const QString& file, const FaxResult& result,
                    const ForwardingSettings& forward);
    // The mail itself, once the PDF is there (or could not be made: `pdfError` says why).
    void mailFax(const QString& file, const QString& pdfError, const QString& pdf,
                 const FaxResult& result, const ForwardingSettings& forward,
                 const QDateTime& received);
    void showError(const QString& text);
    // A fax received: new until it is opened, and its notice.
    void received(const QString& file, const FaxResult& result);
    // The tray is told the new faxes (when they have changed since it was told last, or
    // always, `again`).
    void tellFaxes(bool again = false);
    // What went wrong with the list of new faxes, said once until it is right again.
    void storeWritten(const QString& error);
    void convert();
    void convertDocument(const QString& document);
    void scan();
    // The scan's steps once the scanners are known, once every page is in and told.
    void chooseScanSource(const QList<ScanSource>& sources, const QString& error);
    void scanned();
    // The scan has ended and every page of it has been told.
    bool scanTold() const;
    // No scan is under way any more.
    void endScan();
    void print();

    AppState& m_app;
    Services& m_services;
    QWidget* m_window = nullptr;
    FaxPage* m_page = nullptr;
    std::unique_ptr<FaxSettings> m_faxSettings;
    std::unique_ptr<ConvertSettings> m_convertSettings;
    FaxMachine* m_machine = nullptr;
    TTune_Fax* m_settings = nullptr;
    FaxStatusWindow* m_status = nullptr;
    TTune_Convert* m_convertDialog = nullptr;
    TCvtProgressForm* m_progress = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    QString m_scanSource; // the scanner chosen last
    // A scan under way, shared with its worker.
    struct Scan {
        QString error; // the worker's, read once it has ended
        std::atomic_bool cancel{false};
        QList<QImage> pages;
        int told = 0;      // pages whose box has been shown
        int boxesOpen = 0; // a page's box is open
        bool ended = false;
    };
    std::shared_ptr<Scan> m_scan;
    // Documents to convert once the conversion under way has ended (a page scanned meanwhile).
    QStringList m_toConvert;
    std::unique_ptr<NewFaxes> m_newFaxes;
    std::optional<QList<NewFax>> m_faxesTold;
    bool m_storeFailed = false;
};
