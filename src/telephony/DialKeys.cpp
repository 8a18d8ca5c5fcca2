// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/DialKeys.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

// Builds the keypad from a table that pairs each caption with the suffix of its object name, and
// ties each key directly to the number box, whose text is the only state.
void AddDialKeys(QGridLayout* grid, QLineEdit* number, const char* namePrefix, QWidget* parent)
{
    const char* keys[12][2] = {{"1", "1"}, {"2", "2"},        {"3", "3"}, {"4", "4"},
                               {"5", "5"}, {"6", "6"},        {"7", "7"}, {"8", "8"},
                               {"9", "9"}, {"*", "Asterisk"}, {"0", "0"}, {"#", "Pound"}};
    for (int i = 0; i < 12; ++i) {
        const QString character = QString::fromLatin1(keys[i][0]);
        auto* key = new QPushButton(character, parent);
        key->setObjectName(QString::fromLatin1(namePrefix) + QString::fromLatin1(keys[i][1]));
        // The number box is the context of the connection, so the captured pointer is not used
        // once the box is destroyed.
        QObject::connect(key, &QPushButton::clicked, number,
                         [number, character] { number->setText(number->text() + character); });
        grid->addWidget(key, i / 3, i % 3);
    }
}
