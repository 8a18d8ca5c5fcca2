// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/SoundCard.h"
#include "ui/PageFrame.h"

#include <QTimer>

class QAction;
class QGroupBox;
class QScrollBar;
class QTreeWidget;
class QTreeWidgetItem;

// A length as minutes and seconds, "nn:ss"; an hour or more wraps (65:10 shows 05:10).
QString MinutesSeconds(qint64 milliseconds);

// The "Плайер" page: a playlist of sound files kept in order of their paths, played one at a
// time; the bar follows and moves the position, and the next row starts when a file ends. The
// list lives for the run.
class PlayerPage : public PageFrame {
    Q_OBJECT
public:
    explicit PlayerPage(QWidget* parent = nullptr);

    void addFiles();
    // Adds the files as the file dialog would give them, and opens the first (not playing).
    void addFiles(const QStringList& files);
    void play();
    void pause();
    void stop();
    void clearList();
    void openRow(QTreeWidgetItem* row);
    // The one-second timer's work, public so that tests can call it.
    void tick();

    MediaPlayer& player() { return m_player; }
    QTreeWidget* playlist() const { return m_playlist; }
    QGroupBox* listGroup() const { return m_listGroup; }
    QGroupBox* infoGroup() const { return m_infoGroup; }
    QScrollBar* positionBar() const { return m_bar; }
    QTimer& timer() { return m_timer; }

    void refreshStatus() override;
    // A line for the user in the third panel of the status bar.
    void showNotice(const QString& text);

private:
    bool check(bool ok, const QString& error);
    void seekToBar();
    // Starts the open file as Play does; false with the reason.
    bool startPlaying(QString* error);
    void showLength();
    void playNext();
    void skipFailed(const QString& file, const QString& detail);

    MediaPlayer m_player;
    QTimer m_timer;
    QTreeWidget* m_playlist = nullptr;
    QGroupBox* m_listGroup = nullptr;
    QGroupBox* m_infoGroup = nullptr;
    QScrollBar* m_bar = nullptr;
};
