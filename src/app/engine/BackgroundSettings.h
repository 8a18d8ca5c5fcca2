// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// What closing the window does while the answering machine is on.
enum class CloseChoice {
    Ask = 0,  // a question each time
    Tray = 1, // the window goes, the program keeps answering in the tray
    Quit = 2, // the program ends, as without a tray
};

// How the program lives in the background: section TRAY of the settings file, key CLOSE (the
// choice above). In force for the run from when it is read; save() writes it.
class BackgroundSettings : public QObject {
    Q_OBJECT
public:
    explicit BackgroundSettings(QString iniFile, QObject* parent = nullptr);

    CloseChoice closeChoice() const { return m_close; }
    void setCloseChoice(CloseChoice choice);
    bool save(QString* error) const;

signals:
    void changed();

private:
    QString m_iniFile;
    CloseChoice m_close = CloseChoice::Ask;
};
