// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/core/TableLayouts.h"

using dbf::FieldDef;
using dbf::Level;
using dbf::TableLayout;

namespace {

// Character field; the width is the longest text it can hold.
FieldDef text(const char* name, int width)
{
    return {QString::fromLatin1(name), 'C', width, 0};
}

// Numeric field. The width counts the whole number as written, with the decimal point and the
// decimals.
FieldDef number(const char* name, int width, int decimals = 0)
{
    return {QString::fromLatin1(name), 'N', width, decimals};
}

// For types whose width follows from the type itself, such as 'D' for dates and 'M' for memos.
FieldDef typed(const char* name, char type)
{
    return {QString::fromLatin1(name), type, dbf::DefaultWidth(type), 0};
}

// The organizer tables are read whole for the reminder list: a larger read buffer.
constexpr int kOrganizerBuffer = 32768;
// For the configuration tables, pick lists and dialogue tables.
constexpr int kSmallBuffer = 4096;
// Wide enough for a wrapped secret of a long password.
constexpr int kSecretWidth = 254;

} // namespace

// As in the functions below, the layout is built on the first call and lives until the program
// ends, so callers may keep its address. DATE is a number here, not a 'D' field as in the task
// table; eight digits have room for a day such as 20240131.
const TableLayout& EventTableLayout()
{
    static const TableLayout layout{Level::Dbase7,
                                    {number("DATE", 8), text("TIME", 5), text("TEMA", 80),
                                     text("PROJECT", 40), text("CONTACT", 80), text("PLACE", 80),
                                     text("LONG", 5), text("BEEP", 5), text("IMPORTANT", 1),
                                     text("PREPARE", 3), typed("NOTE", 'M')},
                                    kOrganizerBuffer};
    return layout;
}

const TableLayout& TaskTableLayout()
{
    // Width 10 with 2 decimals leaves seven digits before the point, up to 9999999.99; width 12
    // leaves nine.
    static const TableLayout layout{
        Level::Dbase7,
        {text("TEMA", 80), text("PROJECT", 40), typed("DATEBEG", 'D'), typed("DATEEND", 'D'),
         text("IMPORTANT", 1), text("PREPARE", 3), number("PLANTIME", 10, 2),
         number("PLANMONEY", 12, 2), number("FAKTTIME", 10, 2), number("FAKTMONEY", 12, 2),
         text("FIRMA", 50), text("PERSONA", 80), number("ARCHIVE", 1), typed("NOTE", 'M')},
        kOrganizerBuffer};
    return layout;
}

const TableLayout& ContactTableLayout()
{
    // CATEGORY is 40 wide and so holds any NAME of the category table, which is 30. NOTE and FOTO
    // are memo and general fields.
    static const TableLayout layout{
        Level::Dbase7,
        {text("SURNAME", 30),    text("NAME", 20),       text("PATRONYMIC", 20),
         typed("DATEBEG", 'D'),  text("PHONEHOME", 30),  text("FAXHOME", 30),
         text("MOBILEHOME", 30), text("EMAILHOME", 40),  text("URLHOME", 50),
         text("ADRESSHOME", 80), text("FIRMA", 40),      text("PHONEWORK", 30),
         text("FAXWORK", 30),    text("MOBILEWORK", 30), text("EMAILWORK", 40),
         text("URLWORK", 50),    text("ADRESSWORK", 80), text("POSITION", 30),
         text("CATEGORY", 40),   number("ARCHIVE", 1),   typed("NOTE", 'M'),
         typed("FOTO", 'G')},
        kOrganizerBuffer};
    return layout;
}

const TableLayout& CategoryTableLayout()
{
    static const TableLayout layout{Level::Dbase3, {text("NAME", 30)}, kSmallBuffer};
    return layout;
}

const TableLayout& ProjectTableLayout()
{
    // NAME has the same width as PROJECT in the event and task tables, so a project name fits
    // there uncut; widen them together.
    static const TableLayout layout{Level::Dbase3, {text("NAME", 40)}, kSmallBuffer};
    return layout;
}

const TableLayout& ConfigTableLayout()
{
    // ConfigTable::Read fails on a field the file lacks, and EnsureExists applies this layout only
    // to a missing file, so a field added here doesn't reach an existing dvorlin.dbf that way.
    // CNTCFILTB and TASKFILTB hold one digit, 0 to 9.
    static const TableLayout layout{
        Level::Dbase7,
        {text("FMAINPWD", 100), text("FPHONEPWD", kSecretWidth), text("CNTCFILTS", 254),
         text("CNTCFILTA", 1), number("CNTCFILTB", 1), text("TASKFILTS", 254),
         number("TASKFILTB", 1), number("MAILCFGNZ", 10), text("ICQUIN", 20),
         text("ICQPWD", kSecretWidth), text("ICQSERVER", 100), text("ICQPORT", 10)},
        kSmallBuffer};
    return layout;
}

const TableLayout& MailConfigTableLayout()
{
    // PASSWORDIN and PASSWORDOU have the wide secret width and are the names IsSecretField tests
    // for.
    static const TableLayout layout{Level::Dbase7,
                                    {text("EMAIL", 100), text("NMAIL", 100), text("PATHMAIL", 254),
                                     text("HOSTIN", 100), text("PORTIN", 10), text("USERIDIN", 100),
                                     text("PASSWORDIN", kSecretWidth), text("HOSTOUT", 100),
                                     text("PORTOUT", 10), text("USERIDOUT", 100),
                                     text("PASSWORDOU", kSecretWidth), text("MAILFILTS", 254)},
                                    kSmallBuffer};
    return layout;
}

const TableLayout& DialogueTableLayout()
{
    // One layout serves both dialogue tables, so a change here affects questions and replies
    // alike.
    static const TableLayout layout{
        Level::Dbase3, {number("ID", 10), text("WORDS", 100)}, kSmallBuffer};
    return layout;
}
