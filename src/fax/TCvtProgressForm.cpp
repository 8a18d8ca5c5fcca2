// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TCvtProgressForm.h"

#include "core/Background.h"
#include "ui/prompts/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Converts the listed documents to fax files one at a time and collects the names of those made. A
// show posts ConvertToFax, and convertFrom starts one background job and returns to the event
// loop. The watcher's finished signal then leads through converted to the next row, until endRun
// closes the dialog. The job works on copies of the form's values; the atomic stop flag is the one
// object that stop and the job share.
QString FaxFileNameFor(const QString& document, const QString& folder)
{
    // Only the last suffix is replaced: "report.v2.txt" becomes "report.v2.tif".
    return QDir(folder).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".tif"));
}

TCvtProgressForm::TCvtProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TCvtProgressForm"));
    setWindowTitle(QStringLiteral("Convert to fax format - progress"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Converting:"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ConvertList"));
    layout->addWidget(m_list);
    m_meter = new QProgressBar(this);
    m_meter->setFixedSize(273, 20);
    m_meter->setRange(0, 100);
    layout->addWidget(m_meter, 0, Qt::AlignHCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &TCvtProgressForm::stop);
    // Connected once, before a future is set, so the same watcher serves each document in turn and
    // no early signal is missed.
    connect(&m_watcher, &QFutureWatcher<Outcome>::progressValueChanged, m_meter,
            &QProgressBar::setValue);
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &TCvtProgressForm::converted);
}

void TCvtProgressForm::stop()
{
    // The converter hears of it at its next report and stops; no document comes after it.
    m_cancelled = true;
    if (m_stop)
        *m_stop = true;
}

void TCvtProgressForm::reject()
{
    // Escape stops the run as Cancel does; the form closes when the converter has let go.
    if (m_converting)
        stop();
    else
        QDialog::reject();
}

void TCvtProgressForm::setConversion(const QString& outputFolder, const FaxConvertOptions& options,
                                     bool enhancedText)
{
    m_outputFolder = outputFolder;
    m_options = options;
    m_enhancedText = enhancedText;
}

void TCvtProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Converting begins once the window is up.
    if (!m_startPosted) {
        m_startPosted = true;
        // The zero timer lets the show finish first. With this as its context it is dropped if the
        // form is destroyed, and m_startPosted keeps a second show from posting another start.
        QTimer::singleShot(0, this, [this] {
            m_startPosted = false;
            ConvertToFax();
        });
    }
}

void TCvtProgressForm::ConvertToFax()
{
    if (m_converting)
        return;
    m_converting = true;
    m_cancelled = false;
    m_made.clear();
    convertFrom(0);
}

// Rows of an unknown kind are passed over silently: with a.txt, b.doc and c.bmp, the call with 1
// starts row 2 and the call with 3 ends the run. An empty list ends it at once, as accepted.
void TCvtProgressForm::convertFrom(int row)
{
    for (; row < m_list->count() && !m_cancelled; ++row) {
        m_list->setCurrentRow(row);
        const QString document = m_list->item(row)->text();
        const std::optional<FaxDocument> kind = FaxDocumentOf(document, m_enhancedText);
        if (!kind)
            continue;
        m_meter->setValue(0);
        const QString output = FaxFileNameFor(document, m_outputFolder);
        // A file left from an earlier run must not pass for this one's.
        QFile::remove(output);
        // A new flag for each document; the job holds its own share, so endRun may drop this one.
        m_stop = std::make_shared<std::atomic_bool>(false);
        m_row = row;
        m_output = output;
        m_watcher.setFuture(
            RunInBackground<Outcome>([document, kind = *kind, output, options = m_options,
                                      stop = m_stop](QPromise<Outcome>& promise) {
                promise.setProgressRange(0, 100);
                Outcome outcome;
                outcome.ok = ConvertToFaxFile(
                    document, kind, output, options,
                    [&promise, &stop](qint64 done, qint64 total) {
                        // A total of 0 would divide by zero; 300 of 1200 gives 25.
                        if (total > 0)
                            promise.setProgressValue(int(done * 100 / total));
                        return !*stop;
                    },
                    &outcome.error, &outcome.aborted);
                promise.addResult(outcome);
            }));
        return;
    }
    endRun();
}

void TCvtProgressForm::converted()
{
    // Asking a future without a result for one is not allowed, so the default Outcome stands in
    // and is reported as an error.
    const Outcome outcome = m_watcher.future().resultCount() > 0 ? m_watcher.result() : Outcome{};
    if (outcome.ok)
        m_made << m_output;
    else if (!outcome.aborted)
        Prompter::current().inform(QStringLiteral("Error: ") + outcome.error, windowTitle(),
                                   PromptIcon::Error, this);
    // After a cancel the loop there does not start, so this goes straight to endRun. Files
    // finished earlier stay in m_made.
    convertFrom(m_row + 1);
}

void TCvtProgressForm::endRun()
{
    m_converting = false;
    m_stop.reset();
    if (m_cancelled)
        QDialog::reject();
    else
        accept();
}
