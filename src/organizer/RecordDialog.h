// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QHash>

struct OrganizerState;
struct CardContent;
class PickListDialog;
class TPreViewPRN;
class QLineEdit;
class QToolBar;

namespace dbf {
class DbfTable;
}

// What the event, task and contact dialogs share: the toolbar of save, cancel and print card;
// boxes filled once per opening (coming back from a picker keeps what was typed); a save that
// writes the record with the list's filter off, appending it first when it is new; and the card
// of what the dialog shows, in the preview.
class RecordDialog : public QDialog {
    Q_OBJECT
public:
    RecordDialog(const QString& objectName, const QString& title, OrganizerState& state,
                 dbf::DbfTable& table, TPreViewPRN* preview, const char* printButton,
                 QWidget* parent);

    // Opens the dialog for a new record, or for the current one (nothing when there is none).
    // `preset`: text for boxes of the new record, by field, put in once the dialog is filled.
    void addRecord(const QHash<QString, QString>& preset = {});
    void editCurrent();

    void save();
    void showCard();
    virtual CardContent cardContent() const = 0;

    // The box of a field (TEMA, PROJECT, DATE, SURNAME, ...).
    QLineEdit* box(const QString& field) const { return m_boxes.value(field); }
    // Opens the pick list of the box that takes a project or category, and puts the name
    // chosen there (a click into the box does the same).
    void choosePicked();

signals:
    // A record was stored (or the attempt failed); the list shows it anew.
    void saved();

protected:
    QToolBar* toolBar() const { return m_toolBar; }
    // What the dialog shows below its toolbar; it scrolls when the screen is too small for it.
    QWidget* body() const { return m_body; }
    // Fixes the dialog's size: what its body asks for, at least `least`, at most what the
    // screen has room for.
    void fitSize(QSize least);
    // A text box for a field, as wide as the field.
    QLineEdit* addTextBox(const char* field, int width);
    // Another box of a field (an amount).
    void addBox(const QString& field, QLineEdit* box) { m_boxes.insert(field, box); }
    // The date box of a field; `caption` names it when what it holds is not a date.
    QLineEdit* addDateBox(const QString& field, const QString& caption);
    // Empties every box.
    void clearBoxes();
    // The box whose value is chosen from the pick list.
    void setPickedBox(const QString& field, PickListDialog* picker);
    // Empties the boxes and loads them from the current record, or for a new one.
    virtual void fill() = 0;
    // Writes the boxes into the record being edited; false when a field refuses.
    virtual bool writeFields(dbf::DbfTable& table) = 0;
    // After the record was stored; `added` when it was new.
    virtual void stored(bool added) { Q_UNUSED(added); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    OrganizerState& m_state;

private:
    // Says which date box holds no date and puts the focus there; true when all are right.
    bool datesValid();
    bool write(QString* error);

    dbf::DbfTable& m_table;
    TPreViewPRN* m_preview = nullptr;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_body = nullptr;
    bool m_filled = false;
    QHash<QString, QString> m_preset; // for the new record being opened
    QHash<QString, QLineEdit*> m_boxes;
    QList<std::pair<QString, QString>> m_dateCaptions; // field, caption
    QLineEdit* m_pickedBox = nullptr;
    PickListDialog* m_picker = nullptr;
};
