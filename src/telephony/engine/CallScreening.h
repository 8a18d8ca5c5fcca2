// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Call screening: who rings through to the owner, who never rings, and who meets the answering
// machine as before. The rules are kept in "callfilter.json" in the data folder.

// How a caller is treated.
enum class CallerTreatment {
    Unknown, // the answering machine as always
    Known,   // rings through: the computer rings, the machine answers only after more rings
    Blocked, // refused before it rings (or answered with a short wave and hung up)
};

// Whose contacts ring through.
enum class KnownCallers {
    Nobody,          // screening of known callers is off: every caller is unknown
    AllContacts,     // every number of the contacts
    ChosenCategories // only contacts of the chosen categories
};

// What a blocked call gets.
enum class BlockAction {
    Decline,   // refused with 603 Decline; it never rings
    FixedWave, // answered with a short fixed wave, then hung up
};

// One entry of the block list: a number (compared as caller naming compares numbers) or a
// prefix ending in "*" ("+7800*"), with a note of the user's.
struct BlockedEntry {
    QString pattern;
    QString note;
    bool operator==(const BlockedEntry&) const = default;
};

struct ScreeningRules {
    KnownCallers known = KnownCallers::AllContacts;
    QStringList knownCategories; // for ChosenCategories
    int knownRings = 6;          // rings before the machine answers a known caller
    // Withheld or anonymous numbers: treated as one of the three.
    CallerTreatment withheld = CallerTreatment::Unknown;
    BlockAction blockAction = BlockAction::Decline;
    QList<BlockedEntry> blocked;

    bool operator==(const ScreeningRules&) const = default;
    // The rules in force when none can be read: every caller is unknown, nobody is blocked.
    static ScreeningRules Off();
};

// A number that tells nothing of the caller: none, "anonymous", "unknown", "restricted" (also
// as the user part of an address).
bool IsWithheldNumber(const QString& number);

// Whether a text can be a block-list pattern: it has digits, and a "*" only at its end; false
// with the reason (for the user) when not.
bool IsBlockPattern(const QString& pattern, QString* why = nullptr);

// Reads the rules from the text of their file; false with the reason when the text is not
// rules (then `rules` is left as it was).
bool ReadScreeningRules(const QByteArray& bytes, ScreeningRules* rules, QString* why);

// What screening decided for one call.
struct ScreeningVerdict {
    CallerTreatment treatment = CallerTreatment::Unknown;
    bool withheld = false;
    QString contactName; // a known caller's name (also for an unknown caller found in contacts)
    QString note;        // a blocked caller's entry note
    int rings = 0;       // a known caller: rings before the machine answers; 0: the line's own
};

// The contact with a number: its name and category, or nothing.
struct ScreenedContact {
    QString name;
    QString category;
};
using ContactFinder = std::function<std::optional<ScreenedContact>(const QString& number)>;

// The rules made ready for deciding at once however long the lists are: the exact numbers by
// their key, the prefixes in order.
class CallScreen {
public:
    void setRules(const ScreeningRules& rules);
    const ScreeningRules& rules() const { return m_rules; }

    // The block-list entry covering the number, if any.
    std::optional<BlockedEntry> blockedBy(const QString& number) const;
    // Decides for a caller; `contacts` is asked at most once.
    ScreeningVerdict decide(const QString& number, const ContactFinder& contacts) const;

private:
    ScreeningRules m_rules;
    QHash<QString, int> m_exact;                     // number key -> entry
    std::vector<std::pair<QString, int>> m_prefixes; // digits of a prefix -> entry
};

// The screening rules as a settings area: read from their file when made, in force for the run,
// written by save(). A file that cannot be read leaves the rules off (every caller as before)
// and says why once in loadWarning(); it is not overwritten until the user saves new rules.
class CallFilterSettings : public SettingsAreaOf<ScreeningRules> {
    Q_OBJECT
public:
    explicit CallFilterSettings(const QString& path, QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    // Why the file could not be read; empty when it was (or was not there).
    const QString& loadWarning() const { return m_loadWarning; }
    bool save(QString* error) override;

    // Blocks a number in one step: the entry is added (unless one covers the number already)
    // and the rules are saved at once; false with the reason.
    bool block(const QString& number, const QString& note, QString* error);

    // The decision for a caller under the rules in force.
    const CallScreen& screen() const { return m_screen; }

private:
    QString m_path;
    QString m_loadWarning;
    CallScreen m_screen;
};
