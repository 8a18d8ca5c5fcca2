// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/RecordDialog.h"

#include <QHash>
#include <QImage>

struct OrganizerState;
class PickListDialog;
class TPreViewPRN;
struct CardContent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

// The contact dialog ("Контакт"): every field of a contact, the photo and the dial buttons. It
// fills its boxes once per opening (from the current contact, or empty for a new one) and
// writes them back on save.
class TContact : public RecordDialog {
    Q_OBJECT
public:
    TContact(OrganizerState& state, PickListDialog* categoryPicker, TPreViewPRN* preview,
             QWidget* parent = nullptr);

    QPlainTextEdit* notes() const { return m_notes; }
    QRadioButton* archiveYes() const { return m_archiveYes; }
    QLabel* photoFrame() const { return m_photoFrame; }
    const QImage& photo() const { return m_photo; }
    QToolButton* dialButton(const QString& field) const { return m_dialButtons.value(field); }

    // The commands of the photo frame, the category box and the dial buttons.
    void loadPhoto();
    void removePhoto();
    void dial(const QString& field);
    // The card of what the dialog shows (saved or not).
    CardContent cardContent() const override;

    // The long side a photo is scaled down to before it is stored ([CONTACTS] PHOTOSIDE).
    static int PhotoSide(const QString& iniFile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fill() override;
    bool writeFields(dbf::DbfTable& table) override;

private:
    void showPhoto();

    QHash<QString, QToolButton*> m_dialButtons;
    QPlainTextEdit* m_notes = nullptr;
    QRadioButton* m_archiveYes = nullptr;
    QRadioButton* m_archiveNo = nullptr;
    QLabel* m_photoFrame = nullptr;
    QImage m_photo;
    bool m_photoChanged = false;
};
