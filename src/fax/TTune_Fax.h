// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFont>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
struct FaxSettings;

// The "Fax" dialog: the station identifier, header line, init strings, dial attempts and retry
// wait of sending, and the init string and name style of reception. Made once at start: making
// it reads section FAX and the two fax folders; every change is in force at once; save writes
// the section, undo puts back what the boxes held when the dialog came up.
class TTune_Fax : public QDialog {
    Q_OBJECT
public:
    TTune_Fax(const QString& iniFile, const QString& inFolder, const QString& outFolder,
              FaxSettings& settings, QWidget* parent = nullptr);

    // With their closing "/".
    const QString& inFolder() const { return m_inFolder; }
    const QString& outFolder() const { return m_outFolder; }
    const QFont& headerFont() const { return m_headerFont; }
    const QFont& coverFont() const { return m_coverFont; }

    QLineEdit* stationIdBox() const { return m_stationId; }
    QLineEdit* headerBox() const { return m_header; }
    QLineEdit* dialAttemptsBox() const { return m_attempts; }
    QLineEdit* retryWaitBox() const { return m_retryWait; }
    QButtonGroup* nameStyle() const { return m_nameStyle; }

    bool save();
    void undo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Boxes {
        QString stationId, modemInit, connectedInit, header, attempts, retryWait, receiveInit;
        bool enhancedText = false;
        int nameStyle = 0;
    };
    Boxes shown() const;
    void fill(const Boxes& boxes);

    QString m_iniFile;
    FaxSettings& m_settings;
    QString m_inFolder;
    QString m_outFolder;
    QFont m_headerFont;
    QFont m_coverFont;
    QLineEdit* m_stationId = nullptr;
    QLineEdit* m_modemInit = nullptr;
    QLineEdit* m_connectedInit = nullptr;
    QLineEdit* m_header = nullptr;
    QLineEdit* m_attempts = nullptr;
    QLineEdit* m_retryWait = nullptr;
    QCheckBox* m_enhancedText = nullptr;
    QLineEdit* m_receiveInit = nullptr;
    QButtonGroup* m_nameStyle = nullptr;
    Boxes m_remembered;
};
