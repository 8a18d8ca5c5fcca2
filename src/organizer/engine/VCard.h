// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// vCard files as phones, web address books and mail programs write them: 2.1 (folded lines,
// bare parameters such as "CELL", QUOTED-PRINTABLE with soft line breaks, CHARSET=, BASE64
// values that run on to a blank line), 3.0 (RFC 2425/2426: TYPE=a,b, ENCODING=b, escaped text)
// and 4.0 (RFC 6350: quoted parameter values with RFC 6868 escapes, data: URIs).
//
// Reading gives each card's properties in file order with their values decoded: lines unfolded,
// QUOTED-PRINTABLE and base64 undone, text in its character set (the CHARSET parameter, else
// UTF-8 when the bytes are UTF-8, else Windows-1251). Text keeps its vCard escapes until it is
// split: value(), components() and list() take them away.

// The biggest file read, and the most cards taken from one.
constexpr qint64 kMaxVCardFileBytes = 64LL * 1024 * 1024;
constexpr int kMaxCardsInFile = 50000;

struct VCardParameter {
    QString name; // upper-case
    QStringList values;
};

struct VCardProperty {
    QString group; // "item1" of "item1.TEL"; empty when none
    QString name;  // upper-case
    QList<VCardParameter> parameters;
    QString text;      // the value as text, vCard escapes kept
    QByteArray binary; // an inline value's bytes (ENCODING=b, BASE64)
    bool isBinary = false;
    int line = 0; // where the property begins in the file, from 1

    // Every value of the parameter (TYPE gathers 2.1's bare "HOME", "CELL" too), as written.
    QStringList values(const QString& parameter) const;
    // Whether TYPE holds the type, in any letter case.
    bool hasType(const QString& type) const;
    // The text without its escapes.
    QString value() const;
    // A structured value (N, ADR, ORG) in its components, each without escapes.
    QStringList components() const;
    // A list value (CATEGORIES, NICKNAME) in its items, each without escapes.
    QStringList list() const;
};

struct VCard {
    int line = 0;    // of its BEGIN:VCARD
    QString version; // "2.1", "3.0", "4.0"; "3.0" when the card names none
    QList<VCardProperty> properties;

    // The first property of the name (upper-case), or none.
    const VCardProperty* first(const QString& name) const;
};

struct VCardProblem {
    int line = 0;
    QString reason;
};

struct VCardFile {
    QList<VCard> cards;
    // Cards that could not be read, each by the line it begins on; the others are read.
    QList<VCardProblem> skipped;
    // Why the file as a whole cannot be read (cut short, not vCard at all, too big): nothing
    // of it is then taken. Empty when it can.
    QString error;
};

VCardFile ReadVCards(const QByteArray& bytes);

// Escapes a text value: backslash, comma, semicolon and line breaks.
QString EscapeVCardText(const QString& text);
// A structured value of components, each escaped, joined by semicolons.
QString JoinVCardComponents(const QStringList& components);

// Writing: one content line, folded at 75 octets (the continuation begins with a blank), ended by
// CRLF, in UTF-8. `nameAndParameters` is "TEL;TYPE=HOME,VOICE"; the value is already escaped.
QByteArray VCardLine(const QString& nameAndParameters, const QString& value);
