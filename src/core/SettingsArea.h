// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// One area of the settings (the modem, the answering machine, the fax, ...): the values in force
// for the run, read from the area's section when it is made and written to it by save(). A
// settings dialog edits the area, the program reads it; nothing reads a dialog's boxes.
//
// The mark is what was in force when the dialog came up: restore() goes back to it, and
// changedSinceMark() tells whether anything changed since.
class SettingsArea : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void mark() = 0;
    virtual void restore() = 0;
    virtual bool changedSinceMark() const = 0;
    // Writes the values in force to the area's section; false, with the reason, when that fails.
    virtual bool save(QString* error) = 0;

signals:
    // A value in force changed (a dialog's edit, restore()).
    void changed();
};

// An area whose values are one plain record that compares with ==.
template <class Values> class SettingsAreaOf : public SettingsArea {
public:
    using SettingsArea::SettingsArea;

    const Values& values() const { return m_values; }
    // Puts the values in force; changed() when they differ from those before.
    void set(const Values& values)
    {
        if (values == m_values)
            return;
        m_values = values;
        emit changed();
    }
    // Changes some of the values in force: `edit` gets a copy to change.
    template <class Edit> void change(Edit edit)
    {
        Values values = m_values;
        edit(values);
        set(values);
    }

    void mark() override { m_marked = m_values; }
    void restore() override { set(m_marked); }
    bool changedSinceMark() const override { return !(m_values == m_marked); }

protected:
    // What the area read, in force from the start (and the first mark).
    void setRead(const Values& values)
    {
        m_values = values;
        m_marked = values;
    }
    // What restore() goes back to. An area whose stored data also changes at once, while its
    // dialog is up (a record removed), keeps the mark in step with it.
    const Values& marked() const { return m_marked; }
    void setMarked(const Values& values) { m_marked = values; }

private:
    Values m_values;
    Values m_marked;
};
