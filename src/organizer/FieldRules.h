// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace dbf {
struct FieldDef;
}

// What may be stored in the fields of the organizer's tables, whether typed into a record
// dialog or into a cell of a list.

// The reason a text typed as a date ("дд.мм.гггг") is refused, naming the box or column.
QString DateRefusalText(const QString& caption, const QString& typed);

// Why a value typed into a cell of a list cannot be stored in `field` (empty when it can): a
// date that does not exist, a time that is not "чч:мм", a priority other than 1 to 5, a
// readiness other than 0 to 100, an amount the field cannot hold. An accepted `text` is put
// into the form the record dialog would store (a time as "hh:mm", an amount with a point).
// `caption` names the column in the reason.
QString CellRefusal(const dbf::FieldDef& field, const QString& caption, QString& text);
