// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/EditBoxes.h"

#include "organizer/FieldRules.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

// Makes the boxes for dates, amounts, notes, priority and readiness, and converts between what
// they show and the values behind them. The date functions share this format and work on a masked
// line edit; DateText() tells a blank box from a partly filled one, and both DateBox and
// DateRefusal() rely on it. Clicks are handled by two helpers: DateBox overrides the mouse press,
// while PartSelector watches the line edit inside a Qt date or time box.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

class DateBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class goes first because it puts the cursor where the click fell; done
        // afterwards, it would undo the move to the first place.
        QLineEdit::mousePressEvent(event);
        // In a blank mask the cursor would stay where the click fell, and the digits typed
        // would then fill the places from there on.
        if (event->button() == Qt::LeftButton && DateText(this).isEmpty())
            setCursorPosition(0);
    }
};

// The selector is a child of the box it serves, so it lives exactly as long and nobody has to keep
// a pointer to it.
class PartSelector : public QObject {
public:
    PartSelector(QDateTimeEdit* box, QLineEdit* text)
        : QObject(box)
        , m_box(box)
        , m_text(text)
    {
        text->installEventFilter(this);
    }

protected:
    // Acts on the release, when the press has already moved the cursor into the clicked part;
    // setting that same part again selects its text. Returning false lets the line edit handle the
    // event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A drag that selected text keeps its selection.
        if (watched == m_text && event->type() == QEvent::MouseButtonRelease &&
            !m_text->hasSelectedText())
            m_box->setSelectedSection(m_box->currentSection());
        return false;
    }

private:
    QDateTimeEdit* m_box;
    QLineEdit* m_text;
};

} // namespace

QLineEdit* MakeDateBox(const QString& objectName, QWidget* parent)
{
    auto* box = new DateBox(parent);
    box->setObjectName(objectName);
    box->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    box->setInputMask(QStringLiteral("99.99.9999;_"));
    return box;
}

void ShowDate(QLineEdit* box, const QDate& date)
{
    box->setText(date.isValid() ? date.toString(kDateFormat) : QString());
}

QDate DateShown(const QLineEdit* box)
{
    // Parsing checks the calendar as well as the form, so "31.02.2024" gives an invalid date.
    return QDate::fromString(box->text(), kDateFormat);
}

QString DateText(const QLineEdit* box)
{
    // An empty masked box reads as its separators alone.
    const QString text = box->text();
    return text == QStringLiteral("..") ? QString() : text;
}

QString DateRefusal(const QLineEdit* box, const QString& caption)
{
    const QString text = DateText(box);
    if (text.isEmpty() || DateShown(box).isValid())
        return {};
    // The displayed text keeps the mask's blanks, so a missing year is quoted as "05.03.____",
    // where text() would give only "05.03.".
    return DateRefusalText(caption, box->displayText());
}

void SelectPartOnClick(QDateTimeEdit* box)
{
    if (auto* text = box->findChild<QLineEdit*>())
        new PartSelector(box, text);
}

QLineEdit* MakeAmountBox(const QString& objectName, int fieldWidth, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setMaxLength(fieldWidth);
    box->setAlignment(Qt::AlignRight);
    // The whole part gets what the width leaves after the point and two decimals.
    const int whole = std::max(1, fieldWidth - 3);
    // For a width of 10 this takes 7 digits, a point or comma and 2 decimals, 10 characters in
    // all. An empty box passes, and so does ",5".
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}([.,]\\d{0,2})?").arg(whole)), box));
    return box;
}

// Only the separator changes: "12,5" becomes "12.5", an empty box stays empty, and no zeros are
// added.
QString AmountText(const QLineEdit* box)
{
    QString text = box->text().trimmed();
    text.replace(u',', u'.');
    return text;
}

QPlainTextEdit* MakeNotesBox(QWidget* parent)
{
    auto* notes = new QPlainTextEdit(parent);
    notes->setObjectName(QStringLiteral("NOTE"));
    notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->setLineWrapMode(QPlainTextEdit::NoWrap);
    return notes;
}

QComboBox* MakePriorityBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("IMPORTANT"));
    box->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                   QStringLiteral("4"), QStringLiteral("5")});
    // Qt selects the first item when items are added to an empty box; without this a new record
    // would appear to have priority 1.
    box->setCurrentIndex(-1);
    return box;
}

QSpinBox* MakeReadinessBox(QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QStringLiteral("PREPARE"));
    box->setRange(0, 100);
    return box;
}

void ShowPriority(QComboBox* box, const QString& stored)
{
    const QString priority = stored.trimmed();
    // "3" is found at index 2. For a text such as "7" findText() gives -1, the same index that
    // clears the choice.
    box->setCurrentIndex(priority.isEmpty() ? -1 : box->findText(priority));
}
