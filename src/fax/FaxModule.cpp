// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxModule.h"

#include "core/AppState.h"
#include "core/Background.h"
#include "core/Forwarding.h"
#include "fax/FaxMachine.h"
#include "fax/FaxPage.h"
#include "fax/FaxPrinting.h"
#include "fax/FaxStatusWindow.h"
#include "fax/FaxViewer.h"
#include "fax/ScanSourceDialog.h"
#include "fax/TCvtProgressForm.h"
#include "fax/TTune_Convert.h"
#include "fax/TTune_Fax.h"
#include "fax/engine/FaxImages.h"
#include "fax/engine/FaxSettings.h"
#include "fax/engine/SaneScanner.h"
#include "platform/clock/Clock.h"
#include "platform/files/FileUtil.h"
#include "ui/prompts/Prompter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <utility>

namespace {

// Ties the fax page, the fax machine, the dialogs and the printer together and offers the result
// as a service. createPages() makes the page; the startup step then runs makeFaxMachine(), which
// builds the rest and connects the page's buttons, so the two have to happen in that order. A
// document, picked or scanned, is converted in the temporary folder, moved to the outgoing folder
// and shown on the page, from where it can be sent or printed.
constexpr int kTopPage = 1;

} // namespace

FaxModule::FaxModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
{
    // The service is offered from construction on, but the machine comes with the startup step; a
    // start request arriving in between finds m_machine null and does nothing.
    m_services.offer<FaxService>(*this);
}

void FaxModule::showError(const QString& text)
{
    Prompter::current().inform(text, QStringLiteral("Факс"), PromptIcon::Error, m_window);
}

void FaxModule::convert()
{
    FileRequest request;
    request.caption = QStringLiteral("Конвертировать в факс");
    request.owner = m_window;
    const QString document = Prompter::current().openFile(request);
    if (!document.isEmpty())
        convertDocument(document);
}

// The scanner is asked, and read, on the program's thread pool: SANE may take seconds to find
// its scanners and minutes to bring a feeder's sheets in, and the window goes on meanwhile.
void FaxModule::scan()
{
    if (m_scan)
        return;
    m_scan = std::make_shared<Scan>();
    m_page->scanAction()->setEnabled(false);
    auto* watcher = new QFutureWatcher<QList<ScanSource>>(m_page);
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_page, [this, watcher] {
        watcher->deleteLater();
        chooseScanSource(watcher->result(), m_scan->error);
    });
    watcher->setFuture(
        RunInBackground<QList<ScanSource>>([scan = m_scan](QPromise<QList<ScanSource>>& promise) {
            QList<ScanSource> sources;
            SaneScanner scanner;
            scanner.sources(&sources, &scan->error);
            promise.addResult(sources);
        }));
}

void FaxModule::chooseScanSource(const QList<ScanSource>& sources, const QString& error)
{
    if (sources.isEmpty()) {
        endScan();
        showError(
            QStringLiteral("Сканер не найден%1").arg(error.isEmpty() ? QString() : u": " + error));
        return;
    }
    // The choice becomes the scanner in use; cancelling keeps the one before.
    ScanSourceDialog choose(sources, m_scanSource, m_window);
    if (Prompter::current().execDialog(choose) == QDialog::Accepted && !choose.chosen().isEmpty())
        m_scanSource = choose.chosen();
    if (m_scanSource.isEmpty())
        m_scanSource = sources.first().name;
    // Each page is told as it comes; the pages are the future's results.
    auto* watcher = new QFutureWatcher<QImage>(m_page);
    QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, m_page, [this](int, int end) {
        while (m_scan->told < end) {
            ++m_scan->told;
            ++m_scan->boxesOpen;
            MessageRequest request;
            request.text = QStringLiteral("Called back!");
            request.caption = QStringLiteral("CallbackFxn");
            Prompter::current().message(request);
            --m_scan->boxesOpen;
        }
        // The end came while a page's box was open: it follows the box.
        if (scanTold())
            scanned();
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_page, [this, watcher] {
        watcher->deleteLater();
        m_scan->pages = watcher->future().results();
        m_scan->ended = true;
        if (scanTold())
            scanned();
    });
    watcher->setFuture(
        RunInBackground<QImage>([scan = m_scan, source = m_scanSource](QPromise<QImage>& promise) {
            SaneScanner scanner;
            QList<QImage> pages;
            scanner.acquire(
                source, [&](int) { promise.addResult(pages.last()); }, &pages, &scan->error,
                &scan->cancel);
        }));
}

bool FaxModule::scanTold() const
{
    return m_scan && m_scan->ended && m_scan->boxesOpen == 0 &&
           m_scan->told == m_scan->pages.size();
}

void FaxModule::scanned()
{
    const std::shared_ptr<Scan> scan = std::move(m_scan);
    endScan();
    if (scan->pages.isEmpty()) {
        showError(QStringLiteral("Сканирование не удалось: ") + scan->error);
        return;
    }
    FileRequest request;
    request.caption = QStringLiteral("Сохранить отсканированную страницу");
    request.path = m_faxSettings->outFolder() + QStringLiteral("Fax.bmp");
    request.filter = QStringLiteral("Bitmaps (*.bmp)");
    request.owner = m_window;
    QString chosen = Prompter::current().saveFile(request);
    if (chosen.isEmpty())
        return;
    // The picture waits in the temporary folder under the chosen name; the fax made of it goes
    // to the outgoing faxes.
    QString name = QFileInfo(chosen).fileName();
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bmp");
    const QString picture = m_app.paths.TempFolder + name;
    if (!scan->pages.first().save(picture, "BMP")) {
        showError(QStringLiteral("Не удалось записать «%1».").arg(picture));
        return;
    }
    convertDocument(picture);
}

void FaxModule::endScan()
{
    m_scan.reset();
    // A conversion under way keeps it off; the progress form is not made just to ask.
    m_page->scanAction()->setEnabled(!(m_progress && m_progress->isVisible()));
}

// The transfer's status window and the conversion's progress are made when first wanted.
FaxStatusWindow* FaxModule::statusWindow()
{
    if (!m_status)
        m_status = new FaxStatusWindow(m_window);
    return m_status;
}

TCvtProgressForm* FaxModule::progressForm()
{
    if (!m_progress)
        m_progress = new TCvtProgressForm(m_window);
    return m_progress;
}

void FaxModule::convertDocument(const QString& document)
{
    // The fax file is made in the temporary folder and moved to the outgoing faxes, so that a
    // TIFF document is never written over by its own fax.
    TCvtProgressForm* progress = progressForm();
    if (progress->isVisible()) {
        // One conversion at a time: the next waits for this one, it is not dropped.
        m_toConvert << document;
        m_page->statusBar()->setPanel(
            2, QStringLiteral("«%1» будет преобразован после текущего документа")
                   .arg(QFileInfo(document).fileName()));
        return;
    }
    progress->ConvertList()->clear();
    progress->ConvertList()->addItem(document);
    progress->setConversion(m_app.paths.TempFolder, m_convertSettings->values().options(),
                            m_convertSettings->values().enhanced);
    // The window goes on while it converts; one conversion at a time.
    for (QAction* action : {m_page->convertAction(), m_page->scanAction()})
        action->setEnabled(false);
    Prompter::current().showDialog(*progress, [this, document](int) {
        m_page->convertAction()->setEnabled(true);
        // A scan begun meanwhile keeps its button off until it ends.
        m_page->scanAction()->setEnabled(!m_scan);
        m_progress->ConvertList()->clear();
        const QString made = FaxFileNameFor(document, m_app.paths.TempFolder);
        QString error;
        if (!MoveFile(made, m_faxSettings->outFolder(), &error))
            showError(error);
        else
            m_page->showFaxFile(m_faxSettings->outFolder() + QFileInfo(made).fileName());
        // The form is let go of once this returns; the next document starts after.
        if (!m_toConvert.isEmpty())
            QTimer::singleShot(0, m_page, [this] {
                if (!m_toConvert.isEmpty())
                    convertDocument(m_toConvert.takeFirst());
            });
    });
}

void FaxModule::print()
{
    // Goes by the file in the viewer, not by CurrentFaxFile(): the viewer's name is empty after a
    // failed opening, while the current path stays set.
    if (m_page->viewer()->fileName().isEmpty())
        return;
    QString error;
    if (!PrintFax(*m_printer, m_page->viewer()->fileName(), &error))
        showError(QStringLiteral("Печать факса не удалась: ") + error);
}

FaxModule::~FaxModule()
{
    // A scan under way stops at its next read; nobody hears of it any more.
    if (m_scan)
        m_scan->cancel = true;
    m_services.withdraw<FaxService>(*this);
}

QList<ModulePage> FaxModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_page = new FaxPage(hosts(kTopPage));
    return {{kTopPage, 1, QStringLiteral("Факс"), m_page}};
}

void FaxModule::TakeOverCall(std::unique_ptr<LineLease> lease)
{
    if (m_machine)
        m_machine->takeOverCall(std::move(lease));
}

void FaxModule::makeFaxMachine()
{
    LineService& line = m_services.get<LineService>();
    TelephonyService& telephony = m_services.get<TelephonyService>();
    FaxHooks hooks;
    hooks.beep = [this] {
        m_services.get<WarningSoundService>().PlayWarningSound();
    };
    hooks.report = [this](const QString& text) {
        m_services.get<TelephonyService>().ReportLineEvent(text);
        m_page->statusBar()->setPanel(2, text);
    };
    m_faxSettings = std::make_unique<FaxSettings>(m_app.paths.IniFile, m_app.paths.FaxInFolder,
                                                  m_app.paths.FaxOutFolder);
    m_machine = new FaxMachine(line, telephony, *m_faxSettings, hooks, m_page);
    m_settings = new TTune_Fax(*m_faxSettings, m_window);
    m_machine->setFolders(m_faxSettings->inFolder(),
                          m_app.paths.FaxFolder + QStringLiteral("history.log"));
    // Receptions a crash broke off keep the pages that came.
    QStringList movedAside;
    const int recovered = RecoverInterruptedFaxes(m_faxSettings->inFolder(), &movedAside);
    if (recovered > 0)
        m_services.get<NotificationService>().PostNotice(
            QStringLiteral("Факс"),
            QStringLiteral("Сохранены страницы прерванных факсов: %1").arg(recovered));
    for (const QString& remnant : std::as_const(movedAside))
        m_services.get<TelephonyService>().ReportLineEvent(
            QStringLiteral("«%1»: ни одна страница не принята целиком; перенесено в папку damaged.")
                .arg(remnant));
    m_page->setFolders(m_faxSettings->inFolder(), m_faxSettings->outFolder());
    // The faxes not opened yet, beside the fax folders; a fax is seen once it is shown, and one
    // deleted from the folder is new no more.
    m_newFaxes =
        std::make_unique<NewFaxes>(m_app.paths.FaxFolder + QStringLiteral("newfaxes.json"));
    QString unread;
    if (!m_newFaxes->load(&unread))
        m_services.get<TelephonyService>().ReportLineEvent(unread);
    QObject::connect(m_page, &FaxPage::faxShown, m_page, [this](const QString& path) {
        QString error;
        if (m_newFaxes->seen(path, &error)) {
            storeWritten(error);
            tellFaxes();
        }
    });
    QObject::connect(m_page->inList()->model(), &QAbstractItemModel::rowsRemoved, m_page, [this] {
        QString error;
        if (m_newFaxes->prune(&error)) {
            storeWritten(error);
            tellFaxes();
        }
    });
    m_convertSettings = std::make_unique<ConvertSettings>(m_app.paths.IniFile);
    m_convertDialog = new TTune_Convert(*m_convertSettings, m_window);
    m_printer = std::make_unique<QPrinter>();
    QObject::connect(m_page, &FaxPage::pageFlagsChanged, m_convertSettings.get(),
                     [this](int flags) { m_convertSettings->showPageFlags(flags); });
    QObject::connect(m_page->convertAction(), &QAction::triggered, m_page, [this] { convert(); });
    QObject::connect(m_page->printAction(), &QAction::triggered, m_page, [this] { print(); });
    QObject::connect(m_page->scanAction(), &QAction::triggered, m_page, [this] { scan(); });
    QObject::connect(m_page->printSetupAction(), &QAction::triggered, m_page,
                     [this] { Prompter::current().print(*m_printer, m_window); });
    for (QAction* action : {m_page->convertAction(), m_page->printAction(),
                            m_page->printSetupAction(), m_page->scanAction()})
        action->setEnabled(true);
    m_page->convertSettingsButton()->setEnabled(true);
    QObject::connect(m_page->convertSettingsButton(), &QToolButton::clicked, m_convertDialog,
                     [this] { Prompter::current().execDialog(*m_convertDialog); });

    QObject::connect(m_page->sendAction(), &QAction::triggered, m_machine, [this] {
        m_machine->send(m_page->CurrentFaxFile(), m_page->numberBox()->text());
    });
    QObject::connect(m_page->receiveAction(), &QAction::triggered, m_machine, &FaxMachine::receive);
    QObject::connect(m_page->cancelAction(), &QAction::triggered, m_machine, &FaxMachine::cancel);
    for (QAction* action : {m_page->sendAction(), m_page->receiveAction(), m_page->cancelAction()})
        action->setEnabled(true);
    m_page->setLineInUse([&line] { return line.inUse(); });
    m_page->setBeep([this] { m_services.get<WarningSoundService>().PlayWarningSound(); });
    m_page->faxSettingsButton()->setEnabled(true);
    QObject::connect(m_page->faxSettingsButton(), &QToolButton::clicked, m_settings,
                     [this] { Prompter::current().execDialog(*m_settings); });
    m_page->modemSettingsButton()->setEnabled(true);
    QObject::connect(m_page->modemSettingsButton(), &QToolButton::clicked, m_page,
                     [&telephony] { telephony.ShowModemSettings(); });

    // The status window follows a transfer; a received fax is announced.
    QObject::connect(m_machine, &FaxMachine::progress, m_page, [this](const FaxProgress& progress) {
        FaxStatusWindow* status = statusWindow();
        status->showProgress(progress, m_machine->FaxSending());
        status->show();
    });
    QObject::connect(m_machine, &FaxMachine::transferEnded, m_page,
                     [this](bool sending, const FaxResult& result, const QString& file) {
                         if (m_status)
                             m_status->hide();
                         if (sending || file.isEmpty())
                             return;
                         received(file, result);
                         const ForwardingSettings forward =
                             m_services.get<TelephonyService>().Forwarding();
                         if (forward.forwardsFax())
                             forwardFax(file, result, forward);
                     });
}

void FaxModule::received(const QString& file, const FaxResult& result)
{
    QString error;
    m_newFaxes->add({file, Clock::current().now(), result.remoteId.trimmed()}, &error);
    storeWritten(error);
    tellFaxes();
    m_services.get<NotificationService>().PostOpenableNotice(
        QStringLiteral("Принят факс"),
        QStringLiteral("От: %1, страниц: %2")
            .arg(result.remoteId.isEmpty() ? QStringLiteral("номер не определён") : result.remoteId)
            .arg(result.pages),
        [this, file] { showReceivedFax(file); }, {});
}

void FaxModule::storeWritten(const QString& error)
{
    if (error.isEmpty()) {
        m_storeFailed = false;
        return;
    }
    if (!std::exchange(m_storeFailed, true))
        m_services.get<TelephonyService>().ReportLineEvent(error);
}

void FaxModule::showReceivedFax(const QString& file)
{
    if (!m_page)
        return;
    m_page->showIncomingFax(file);
    m_services.get<WindowService>().ShowPage(m_page);
}

void FaxModule::tellFaxes(bool again)
{
    if (!m_newFaxes)
        return;
    const QList<NewFax>& faxes = m_newFaxes->faxes();
    if (!again && m_faxesTold == faxes)
        return;
    m_faxesTold = faxes;
    std::vector<WaitingItem> items;
    for (const NewFax& fax : faxes) {
        QString title = fax.from.isEmpty() ? QStringLiteral("Номер не определён") : fax.from;
        if (fax.received.isValid())
            title += QStringLiteral(", ") + fax.received.toString(QStringLiteral("dd.MM HH:mm"));
        items.push_back({title, [this, file = fax.file] {
                             showReceivedFax(file);
                         }});
    }
    m_services.get<TrayService>().ShowWaiting(WaitingKind::Faxes, std::move(items));
}

void FaxModule::windowReady()
{
    // The tray, up with the window, hears of the faxes waiting; changes follow as they come.
    tellFaxes(true);
}

void FaxModule::forwardFax(const QString& file, const FaxResult& result,
                           const ForwardingSettings& forward)
{
    // The fax as it came, and its pages as a PDF any mail program shows. A long fax takes a
    // while to draw: the PDF is made on a worker and the mail goes when it is there.
    const QString pdf =
        m_app.paths.TempFolder + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
    const QDateTime received = Clock::current().now();
    auto* watcher = new QFutureWatcher<QString>(m_page);
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, m_page,
                     [this, watcher, file, pdf, result, forward, received] {
                         watcher->deleteLater();
                         mailFax(file, watcher->result(), pdf, result, forward, received);
                     });
    watcher->setFuture(RunInBackground<QString>([file, pdf](QPromise<QString>& promise) {
        // What went wrong, or nothing when the PDF is made.
        QList<FaxPageImage> pages;
        QString error;
        if (ReadFaxFile(file, &pages, &error) && WriteFaxPdf(pages, pdf, &error))
            error.clear();
        else if (error.isEmpty())
            error = QStringLiteral("Не удаётся записать «%1».").arg(pdf);
        promise.addResult(error);
    }));
}

void FaxModule::mailFax(const QString& file, const QString& pdfError, const QString& pdf,
                        const FaxResult& result, const ForwardingSettings& forward,
                        const QDateTime& received)
{
    QStringList attachments{file};
    if (pdfError.isEmpty())
        attachments << pdf;
    MailOutboxService& outbox = m_services.get<MailOutboxService>();
    MailToSend mail;
    mail.account =
        forward.account.isEmpty() ? outbox.MailAccountAddresses().value(0) : forward.account;
    mail.to = forward.address;
    const QString from = result.remoteId.trimmed().isEmpty()
                             ? QStringLiteral("неизвестного отправителя")
                             : result.remoteId.trimmed();
    mail.subject = QStringLiteral("Факс от %1, %2, страниц: %3")
                       .arg(from, received.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                       .arg(result.pages);
    mail.body = mail.subject + QStringLiteral("\n");
    if (attachments.size() == 1)
        mail.body += QStringLiteral("\nPDF не сделан: %1\n").arg(pdfError);
    mail.attachments = attachments;
    QString why;
    if (!outbox.QueueMail(mail, &why))
        m_services.get<TelephonyService>().ReportLineEvent(
            QStringLiteral("Факс не переслан на почту: ") + why);
    QFile::remove(pdf);
}

QList<SequenceStep> FaxModule::startupSteps()
{
    // After the telephone line's dialogs: the fax settings, the fax folders in the lists.
    return {{{9, 2}, [this](QStringList&) {
                 makeFaxMachine();
             }}};
}

QList<SequenceStep> FaxModule::closingSteps()
{
    // After the telephone call: a fax being sent or received is cancelled.
    return {{{6, 2}, [this](QStringList&) {
                 // Null if closing begins before the startup step has run.
                 if (m_machine)
                     m_machine->cancel();
             }}};
}
