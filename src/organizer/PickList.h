// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TableLayer.h"

#include <QString>
#include <QStringList>

// A pick list kept in a one-field table (categories of contacts, projects of tasks): its names,
// adding one, removing one. The table is opened for each operation and closed at once.
class PickList {
public:
    PickList(QString path, const dbf::TableLayout& layout, const QString& password);

    // The names, trimmed and sorted alphabetically.
    bool load(QStringList* names, QString* error);

    enum class AddResult { Added, Duplicate, Failed };
    // Adds a name as typed, unless the list already holds it (letter case ignored).
    AddResult add(const QString& name, const QStringList& shown, QString* error);

    // Removes the first record whose trimmed name equals the trimmed entry exactly, then packs
    // the table.
    bool remove(const QString& entry, QString* error);

    void setPassword(const QString& password) { m_password = password; }

private:
    QString m_path;
    const dbf::TableLayout* m_layout;
    QString m_password;
};
