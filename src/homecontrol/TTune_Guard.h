// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/GuardSettings.h"
#include "ui/SettingsDialog.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The areas where motion does not count, painted over a picture of the camera: a drag with the
// left button adds an area, a click with the right one on an area takes it away. Areas are kept
// in thousandths of the picture, whatever its size.
class GuardMaskEditor : public QWidget {
    Q_OBJECT
public:
    explicit GuardMaskEditor(QWidget* parent = nullptr);

    // The picture painted over; none: a grey field that says how to get one.
    void setSnapshot(const QImage& image);
    bool hasSnapshot() const { return !m_snapshot.isNull(); }
    void setMask(const QList<QRect>& mask);
    const QList<QRect>& mask() const { return m_mask; }

    // Where the picture lies in the editor, and an area of it there.
    QRect pictureRect() const;
    QRect onScreen(const QRect& area) const;

    QSize sizeHint() const override { return {320, 240}; }
    QSize minimumSizeHint() const override { return {240, 180}; }

signals:
    // The user added or took away an area.
    void maskEdited(const QList<QRect>& mask);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint inThousandths(const QPoint& point) const;

    QImage m_snapshot;
    QList<QRect> m_mask;
    bool m_dragging = false;
    QPoint m_from;
    QPoint m_to;
};

// "Настройка охраны": what counts as motion (the share of the picture, the frames in a row, a
// point's difference, the delay after switching on, the mask painted over a picture of the
// camera), the pictures of an event and how long they are kept, and who is told: a notice on the
// desktop, a mail with the pictures to the owner, at most one of each in the gap. What the boxes
// show is in force at once.
class TTune_Guard : public SettingsDialog {
    Q_OBJECT
public:
    // `mailboxes` lists the mailboxes one can send from; `ownerAddress` is where the answering
    // machine forwards to (empty when nowhere); `snapshot` the camera's newest picture.
    TTune_Guard(GuardSettings& settings, std::function<QStringList()> mailboxes,
                std::function<QString()> ownerAddress, std::function<QImage()> snapshot,
                QWidget* parent = nullptr);

    GuardMaskEditor* maskEditor() const { return m_mask; }
    QDoubleSpinBox* sensitivityBox() const { return m_sensitivity; }
    QSpinBox* framesBox() const { return m_frames; }
    QSpinBox* picturesBox() const { return m_pictures; }
    QCheckBox* mailBox() const { return m_mail; }
    QLineEdit* addressBox() const { return m_address; }
    QComboBox* accountBox() const { return m_account; }
    QSpinBox* gapBox() const { return m_gap; }
    QPushButton* clearMaskButton() const { return m_clearMask; }

protected:
    bool boxesUsable(Leaving how) override;
    void showValues() override;
    void showEvent(QShowEvent* event) override;

private:
    QSpinBox* spin(const char* name, int least, int most, const QString& suffix, QWidget* parent,
                   void (*store)(GuardValues&, int));
    void fillMailboxes();
    QString ownerAddress() const;

    GuardSettings& m_settings;
    std::function<QStringList()> m_mailboxes;
    std::function<QString()> m_ownerAddress;
    std::function<QImage()> m_snapshot;

    QDoubleSpinBox* m_sensitivity = nullptr;
    QSpinBox* m_frames = nullptr;
    QSpinBox* m_pointDifference = nullptr;
    QSpinBox* m_armDelay = nullptr;
    GuardMaskEditor* m_mask = nullptr;
    QPushButton* m_clearMask = nullptr;
    QSpinBox* m_pictures = nullptr;
    QSpinBox* m_keepDays = nullptr;
    QSpinBox* m_folderMegabytes = nullptr;
    QSpinBox* m_freeMegabytes = nullptr;
    QCheckBox* m_notify = nullptr;
    QCheckBox* m_mail = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_account = nullptr;
    QSpinBox* m_gap = nullptr;
};
