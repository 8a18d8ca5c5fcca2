// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

class QLineEdit;
class QWidget;

// A date box: day, month and year typed into "дд.мм.гггг".
QLineEdit* MakeDateBox(const QString& objectName, QWidget* parent);
void ShowDate(QLineEdit* box, const QDate& date); // an invalid date leaves the box blank
QDate DateShown(const QLineEdit* box);            // invalid when blank or not a real date
QString DateText(const QLineEdit* box);           // as the box shows it; empty when blank

// A box for an amount with up to two decimals that fits a numeric field of this width;
// a comma is taken as the decimal point too.
QLineEdit* MakeAmountBox(const QString& objectName, int fieldWidth, QWidget* parent);
QString AmountText(const QLineEdit* box); // with a decimal point, ready for the table
