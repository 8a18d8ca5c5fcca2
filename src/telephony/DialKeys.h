// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QGridLayout;
class QLineEdit;
class QWidget;

// The twelve keys of a telephone keypad, three to a row from the grid's top left; each puts its
// character at the end of `number`. Their object names are the prefix and "1" … "9", "0",
// "Asterisk", "Pound".
void AddDialKeys(QGridLayout* grid, QLineEdit* number, const char* namePrefix, QWidget* parent);
