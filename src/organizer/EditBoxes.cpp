// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/EditBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
}

QLineEdit* MakeDateBox(const QString& objectName, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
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
    return QDate::fromString(box->text(), kDateFormat);
}

QString DateText(const QLineEdit* box)
{
    // An empty masked box reads as its separators alone.
    const QString text = box->text();
    return text == QStringLiteral("..") ? QString() : text;
}

QLineEdit* MakeAmountBox(const QString& objectName, int fieldWidth, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setMaxLength(fieldWidth);
    box->setAlignment(Qt::AlignRight);
    // The whole part gets what the width leaves after the point and two decimals.
    const int whole = std::max(1, fieldWidth - 3);
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}([.,]\\d{0,2})?").arg(whole)), box));
    return box;
}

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
    box->setCurrentIndex(priority.isEmpty() ? -1 : box->findText(priority));
}
