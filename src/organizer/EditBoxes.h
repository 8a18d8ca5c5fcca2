// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

// A date box: day, month and year typed into "дд.мм.гггг". A click into it while it is blank
// puts the cursor at its first place, wherever the click fell.
QLineEdit* MakeDateBox(const QString& objectName, QWidget* parent);
void ShowDate(QLineEdit* box, const QDate& date); // an invalid date leaves the box blank
QDate DateShown(const QLineEdit* box);            // invalid when blank or not a real date
QString DateText(const QLineEdit* box);           // as the box shows it; empty when blank
// Why what a date box holds cannot be stored (a day that does not exist, a part left out),
// naming the box by its caption; empty when it holds a date or nothing.
QString DateRefusal(const QLineEdit* box, const QString& caption);

// A click into a time or date box selects the part clicked (hours, minutes, day, ...), so
// that digits typed at once replace it and go on to the next part.
void SelectPartOnClick(QDateTimeEdit* box);

// A box for an amount with up to two decimals that fits a numeric field of this width;
// a comma is taken as the decimal point too.
QLineEdit* MakeAmountBox(const QString& objectName, int fieldWidth, QWidget* parent);
QString AmountText(const QLineEdit* box); // with a decimal point, ready for the table

// The notes of a record: several lines with both scroll bars, named after the NOTE field.
QPlainTextEdit* MakeNotesBox(QWidget* parent);

// The priority ("Важность", items 1 to 5, none chosen at first) and readiness ("Готовность %",
// whole numbers 0 to 100) of tasks and events.
QComboBox* MakePriorityBox(QWidget* parent);
QSpinBox* MakeReadinessBox(QWidget* parent);
// Selects the stored priority digit ("1" is the first item); blank or unknown selects none.
void ShowPriority(QComboBox* box, const QString& stored);
