// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TCvtProgressForm.h"

#include "ui/prompts/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Converts a list of documents to fax files, showing progress and allowing a stop. The caller
// fills the list and calls setConversion before showing the form; showEvent then queues
// ConvertToFax, which closes the form when it ends. Output names keep all but the last suffix, so
// "report.v2.txt" becomes "report.v2.tif".
QString FaxFileNameFor(const QString& document, const QString& folder)
{
    return QDir(folder).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".tif"));
}

TCvtProgressForm::TCvtProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TCvtProgressForm"));
    setWindowTitle(QStringLiteral("Convert to fax format - progress"));
    setModal(true);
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
    // The loop stops after the document being converted.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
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
        // The zero timer runs once control is back in the event loop. m_startPosted keeps a second
        // show event from queuing another run before then.
        QTimer::singleShot(0, this, [this] {
            m_startPosted = false;
            ConvertToFax();
        });
    }
}

void TCvtProgressForm::ConvertToFax()
{
    m_cancelled = false;
    // made() then reports this run alone, including files finished before a cancel.
    m_made.clear();
    for (int row = 0; row < m_list->count() && !m_cancelled; ++row) {
        m_list->setCurrentRow(row);
        const QString document = m_list->item(row)->text();
        const std::optional<FaxDocument> kind = FaxDocumentOf(document, m_enhancedText);
        // A document of no known kind is passed over without a message or a file.
        if (!kind)
            continue;
        m_meter->setValue(0);
        QString error;
        bool aborted = false;
        const QString output = FaxFileNameFor(document, m_outputFolder);
        // A file left from an earlier run must not pass for this one's.
        QFile::remove(output);
        const bool ok = ConvertToFaxFile(
            document, *kind, output, m_options,
            [this](qint64 done, qint64 total) {
                // Guards the division when the total is not known. The product is taken in 64 bits
                // before narrowing: 150 of 300 gives 50.
                if (total > 0)
                    m_meter->setValue(int(done * 100 / total));
                // ConvertToFax keeps the event loop busy, so a click on Cancel is delivered here
                // and is seen by the return just after.
                QCoreApplication::processEvents();
                return !m_cancelled;
            },
            &error, &aborted);
        // A failed document is reported and the loop goes on; an aborted one gets no message.
        if (ok)
            m_made << output;
        else if (!aborted)
            Prompter::current().inform(QStringLiteral("Error: ") + error, windowTitle(),
                                       PromptIcon::Error, this);
    }
    if (m_cancelled)
        reject();
    else
        accept();
}
