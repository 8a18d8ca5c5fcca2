// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fax/engine/FaxConverter.h"

#include <QDialog>
#include <QFutureWatcher>

#include <atomic>
#include <memory>

class QListWidget;
class QProgressBar;
class QPushButton;

// "Convert to fax format - progress": converts the documents of its list one after another
// once it is up, with a meter and Cancel. Each document becomes a fax file of its name in the
// output folder. The converting is done on a worker thread, one document at a time; the meter
// follows it by queued signals, so the window goes on meanwhile.
class TCvtProgressForm : public QDialog {
    Q_OBJECT
public:
    TCvtProgressForm(QWidget* parent = nullptr);

    QListWidget* ConvertList() const { return m_list; }
    QProgressBar* meter() const { return m_meter; }
    QPushButton* cancelButton() const { return m_cancel; }
    // What the conversion uses, set before it is shown.
    void setConversion(const QString& outputFolder, const FaxConvertOptions& options,
                       bool enhancedText);
    // The fax files made in the last run.
    const QStringList& made() const { return m_made; }
    // Starts converting the list's documents; the form closes confirmed when all are done, or
    // cancelled when stopped.
    void ConvertToFax();
    bool isConverting() const { return m_converting; }
    // While it converts: stops, as Cancel does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Outcome {
        bool ok = false;
        bool aborted = false;
        QString error;
    };
    // Starts the document of the row, or the first convertible one after it; ends the run when
    // none is left.
    void convertFrom(int row);
    void converted();
    void stop();
    void endRun();

    QFutureWatcher<Outcome> m_watcher;
    std::shared_ptr<std::atomic_bool> m_stop;
    int m_row = 0;    // the document being converted
    QString m_output; // and its fax file
    bool m_converting = false;
    QListWidget* m_list = nullptr;
    QProgressBar* m_meter = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_outputFolder;
    FaxConvertOptions m_options;
    bool m_enhancedText = true;
    bool m_cancelled = false;
    bool m_startPosted = false;
    QStringList m_made;
};

// The name of the fax file made from a document: its base name with ".tif", in the folder.
QString FaxFileNameFor(const QString& document, const QString& folder);
