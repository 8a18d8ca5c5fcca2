// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QToolButton;

// The card preview ("PreViewPRN"): shows a picture, prints it or saves it as a bitmap.
class TPreViewPRN : public QDialog {
    Q_OBJECT
public:
    explicit TPreViewPRN(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

    void saveAsBitmap();
    void print();

private:
    QImage m_picture;
    QLabel* m_view = nullptr;
};
