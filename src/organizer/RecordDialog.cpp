// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/RecordDialog.h"

#include "organizer/Card.h"
#include "organizer/EditBoxes.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"
#include "organizer/TPreViewPRN.h"
#include "platform/dbf/DbfTable.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

RecordDialog::RecordDialog(const QString& objectName, const QString& title, OrganizerState& state,
                           dbf::DbfTable& table, TPreViewPRN* preview, const char* printButton,
                           QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_table(table)
    , m_preview(preview)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
    m_toolBar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(m_toolBar, {{"SaveButton", "document-save", ""},
                                   {"CancelButton", "dialog-cancel", ""},
                                   {printButton, "document-print", ""}});
    m_body = new QWidget;
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("Scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(m_body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(m_toolBar);
    layout->addWidget(scroller);
    connect(buttons[0], &QToolButton::clicked, this, &RecordDialog::save);
    connect(buttons[1], &QToolButton::clicked, this, &QDialog::reject);
    connect(buttons[2], &QToolButton::clicked, this, &RecordDialog::showCard);
}

void RecordDialog::fitSize(QSize least)
{
    const QSize wanted = QSize(m_body->sizeHint().width(),
                               m_body->sizeHint().height() + m_toolBar->sizeHint().height())
                             .expandedTo(least);
    // Room for the window's frame and title, which the window manager adds.
    const QScreen* shown =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QSize room = shown ? shown->availableGeometry().size() - QSize(16, 48) : wanted;
    setFixedSize(wanted.boundedTo(room));
}

QLineEdit* RecordDialog::addTextBox(const char* field, int width)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(field));
    box->setMaxLength(width);
    m_boxes.insert(box->objectName(), box);
    return box;
}

QLineEdit* RecordDialog::addDateBox(const QString& field, const QString& caption)
{
    QLineEdit* date = MakeDateBox(field, this);
    m_boxes.insert(field, date);
    m_dateCaptions.append({field, caption});
    return date;
}

void RecordDialog::clearBoxes()
{
    for (QLineEdit* box : std::as_const(m_boxes))
        box->clear();
}

void RecordDialog::setPickedBox(const QString& field, PickListDialog* picker)
{
    m_pickedBox = m_boxes.value(field);
    m_picker = picker;
    m_pickedBox->installEventFilter(this);
}

void RecordDialog::choosePicked()
{
    if (!m_picker || !m_pickedBox)
        return;
    if (const std::optional<QString> chosen = m_picker->pickValue())
        m_pickedBox->setText(*chosen);
}

bool RecordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pickedBox && event->type() == QEvent::MouseButtonRelease)
        choosePicked();
    return QDialog::eventFilter(watched, event);
}

void RecordDialog::addRecord(const QHash<QString, QString>& preset)
{
    m_state.AddingRecord = true;
    m_preset = preset;
    Prompter::current().execDialog(*this);
    m_preset.clear();
    m_state.AddingRecord = false;
}

void RecordDialog::editCurrent()
{
    if (!m_table.isOpen() || m_table.recNo() == 0)
        return;
    m_state.AddingRecord = false;
    Prompter::current().execDialog(*this);
}

void RecordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_filled) {
        fill();
        for (auto preset = m_preset.cbegin(); preset != m_preset.cend(); ++preset) {
            if (QLineEdit* box = m_boxes.value(preset.key()))
                box->setText(preset.value());
        }
        m_preset.clear();
        m_filled = true;
    }
}

void RecordDialog::done(int result)
{
    m_filled = false;
    QDialog::done(result);
}

bool RecordDialog::write(QString* error)
{
    m_table.setFiltered(false);
    const bool adding = m_state.AddingRecord;
    if (adding) {
        if (!m_table.append() || !m_table.post()) {
            *error = m_table.errorString();
            return false;
        }
        // A second save after a failure edits this record rather than adding another.
        m_state.AddingRecord = false;
    }
    if (!m_table.edit()) {
        *error = m_table.errorString();
        return false;
    }
    if (!writeFields(m_table) || !m_table.post()) {
        *error = m_table.errorString();
        m_table.cancel();
        return false;
    }
    stored(adding);
    return true;
}

bool RecordDialog::datesValid()
{
    for (const auto& [field, caption] : std::as_const(m_dateCaptions)) {
        QLineEdit* date = m_boxes.value(field);
        const QString refusal = DateRefusal(date, caption);
        if (!refusal.isEmpty()) {
            Prompter::current().inform(refusal, windowTitle(), PromptIcon::Warning, this);
            date->setFocus();
            return false;
        }
    }
    return true;
}

void RecordDialog::save()
{
    // Nothing is stored while a date box holds something that is not a date.
    if (!datesValid())
        return;
    QString error;
    const bool ok = write(&error);
    if (!ok)
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
    // The list puts its filter back in force and shows the record, whatever happened.
    emit saved();
    if (ok)
        accept();
}

void RecordDialog::showCard()
{
    if (!m_preview)
        return;
    m_preview->setPicture(DrawCard(cardContent()));
    Prompter::current().execDialog(*m_preview);
}
