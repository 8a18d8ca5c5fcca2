// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/CallScreening.h"

#include "platform/text/PhoneNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// The numbers of the national plan: what a key keeps of a longer number.
constexpr qsizetype kNationalDigits = 10;
// A rules file larger than this is not read (ten thousand entries take well under a megabyte).
constexpr qint64 kLargestRulesFile = 16 * 1024 * 1024;
// Largest knownRings the reader accepts: 99 passes, while 100 makes it refuse the whole file.
constexpr int kMostRings = 99;

// The words a caller's number is replaced by when it is withheld.
bool IsWithheldWord(QStringView user)
{
    // The whole user part must equal a word, in upper or lower case: "Anonymous" counts as
    // withheld, "anonymous1" does not.
    for (const QStringView word :
         {u"anonymous", u"unknown", u"restricted", u"private", u"withheld", u"unavailable"})
        if (user.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Both the reader and WriteRules take the words from here, so what is saved reads back. Changing a
// word makes existing files that hold the old one unreadable.
const char* KnownName(KnownCallers known)
{
    switch (known) {
    case KnownCallers::Nobody:
        return "nobody";
    case KnownCallers::AllContacts:
        return "contacts";
    case KnownCallers::ChosenCategories:
        return "categories";
    }
    // Reached only with a value outside the enumeration; the word is that of the default in
    // ScreeningRules.
    return "contacts";
}

const char* TreatmentName(CallerTreatment treatment)
{
    switch (treatment) {
    case CallerTreatment::Unknown:
        return "unknown";
    case CallerTreatment::Known:
        return "known";
    case CallerTreatment::Blocked:
        return "blocked";
    }
    return "unknown";
}

// Every action other than FixedWave is written as "decline", so a new action needs its own word
// here and a place in the reader's list of choices.
const char* ActionName(BlockAction action)
{
    return action == BlockAction::FixedWave ? "wave" : "decline";
}

// Reads a choice by its name; false when the value is none of them.
template <class Enum, class Names>
bool ReadChoice(const QJsonValue& value, Enum* choice, std::initializer_list<Enum> choices,
                Names names)
{
    // A key missing from the file is no error: the choice keeps the default it came with. An
    // explicit null is not undefined, so it goes on to the comparison and is refused.
    if (value.isUndefined())
        return true;
    // A value that is not a string gives an empty text here, which equals none of the names, so a
    // number or a list ends in false.
    for (const Enum candidate : choices) {
        if (value.toString() == QLatin1String(names(candidate))) {
            *choice = candidate;
            return true;
        }
    }
    return false;
}

bool IsPrefix(const QString& pattern)
{
    return pattern.trimmed().endsWith(u'*');
}

// The digits a pattern is compared by.
QString PatternDigits(const QString& pattern)
{
    QString text = pattern.trimmed();
    if (text.endsWith(u'*'))
        text.chop(1);
    return PhoneNumberDigits(text);
}

// Whether the digits of a number begin with a prefix. A number of more than ten digits is the
// national number behind a country code or a trunk digit ("+7 800 …", "8 800 …"); the prefix may
// be written with either code, or without one, and meets the number in each spelling.
bool DigitsBeginWith(const QString& digits, const QString& prefix)
{
    // Every text starts with an empty prefix, so without this test such an entry would match all
    // callers.
    if (prefix.isEmpty())
        return false;
    if (digits.startsWith(prefix))
        return true;
    // How many digits stand before the last ten: 1 for "78001234567", 0 for "8001234567". A
    // shorter number gives a negative count and could only match as written, which was tried
    // above.
    const qsizetype code = digits.size() - kNationalDigits;
    if (code < 0)
        return false;
    const QStringView national = QStringView(digits).mid(code);
    // The prefix written without a code: "800" meets "78001234567" because its last ten digits are
    // "8001234567".
    if (code > 0 && national.startsWith(prefix))
        return true;
    // The national number alone ("8001234567") met by a prefix written with the country code or
    // the trunk digit ("+7800*", "8800*"): one digit of the national plan in front.
    if (code == 0)
        return prefix.size() > 1 && (prefix.front() == u'7' || prefix.front() == u'8') &&
               national.startsWith(QStringView(prefix).mid(1));
    // The prefix written with another code of the same length: for "78001234567" the prefix "8800"
    // loses one digit, and "800" meets the national number. It must be longer than the code, or
    // nothing would be left of it and the empty rest would match every number.
    return prefix.size() > code && national.startsWith(QStringView(prefix).mid(code));
}

} // namespace

// All or nothing: the values are gathered in a local copy that reaches the caller's rules only
// after the last check, so one bad entry refuses the whole file. Each refusal sets the reason,
// which CallFilterSettings relies on to notice the failure.
bool ReadScreeningRules(const QByteArray& bytes, ScreeningRules* rules, QString* why)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *why = QStringLiteral("ошибка в позиции %1: %2").arg(parse.offset).arg(parse.errorString());
        return false;
    }
    if (!document.isObject()) {
        *why = QStringLiteral("в файле нет правил");
        return false;
    }
    const QJsonObject root = document.object();
    // Starts from the defaults of ScreeningRules, so the text "{}" is valid and means all
    // contacts, 6 rings and an empty block list.
    ScreeningRules read;
    if (!ReadChoice(
            root.value(QLatin1String("known")), &read.known,
            {KnownCallers::Nobody, KnownCallers::AllContacts, KnownCallers::ChosenCategories},
            KnownName)) {
        *why = QStringLiteral("неизвестный выбор знакомых «%1»")
                   .arg(root.value(QLatin1String("known")).toVariant().toString());
        return false;
    }
    const QJsonValue categories = root.value(QLatin1String("categories"));
    if (!categories.isUndefined()) {
        if (!categories.isArray()) {
            *why = QStringLiteral("категории — не список");
            return false;
        }
        for (const QJsonValue category : categories.toArray()) {
            if (!category.isString()) {
                *why = QStringLiteral("категория — не текст");
                return false;
            }
            read.knownCategories << category.toString().trimmed();
        }
    }
    const QJsonValue rings = root.value(QLatin1String("knownRings"));
    if (!rings.isUndefined()) {
        // Anything that is not a number becomes -1 and fails the range test. The range is tested
        // before the conversion to int, so a huge value is never converted; 6.5 fails because
        // int(6.5) is 6.
        const double count = rings.toDouble(-1);
        if (count < 1 || count > kMostRings || count != int(count)) {
            *why =
                QStringLiteral("число звонков для знакомых — не число от 1 до %1").arg(kMostRings);
            return false;
        }
        read.knownRings = int(count);
    }
    if (!ReadChoice(root.value(QLatin1String("withheld")), &read.withheld,
                    {CallerTreatment::Unknown, CallerTreatment::Known, CallerTreatment::Blocked},
                    TreatmentName)) {
        *why = QStringLiteral("неизвестный выбор для скрытых номеров");
        return false;
    }
    if (!ReadChoice(root.value(QLatin1String("blockAction")), &read.blockAction,
                    {BlockAction::Decline, BlockAction::FixedWave}, ActionName)) {
        *why = QStringLiteral("неизвестный ответ заблокированным");
        return false;
    }
    const QJsonValue blocked = root.value(QLatin1String("blocked"));
    if (!blocked.isUndefined()) {
        if (!blocked.isArray()) {
            *why = QStringLiteral("список заблокированных — не список");
            return false;
        }
        // Counted from 1, as the user counts the entries in the message.
        int position = 0;
        for (const QJsonValue item : blocked.toArray()) {
            ++position;
            const QJsonObject entry = item.toObject();
            const QJsonValue pattern = entry.value(QLatin1String("pattern"));
            const QJsonValue note = entry.value(QLatin1String("note"));
            BlockedEntry readEntry{pattern.toString().trimmed(), note.toString()};
            QString wrong;
            // The types are tested before the pattern, so a reason is added to the message only
            // when the pattern itself is at fault. A missing note is accepted and read as empty.
            if (!item.isObject() || !pattern.isString() ||
                !(note.isString() || note.isUndefined()) ||
                !IsBlockPattern(readEntry.pattern, &wrong)) {
                *why = QStringLiteral("заблокированный номер %1 не читается").arg(position);
                if (!wrong.isEmpty())
                    *why += QStringLiteral(": ") + wrong;
                return false;
            }
            read.blocked << readEntry;
        }
    }
    *rules = read;
    return true;
}

namespace {

// Writes every key, even one that equals its default, so a saved file keeps its meaning if the
// defaults change later.
QByteArray WriteRules(const ScreeningRules& rules)
{
    QJsonObject root;
    root.insert(QLatin1String("known"), QLatin1String(KnownName(rules.known)));
    root.insert(QLatin1String("categories"), QJsonArray::fromStringList(rules.knownCategories));
    root.insert(QLatin1String("knownRings"), rules.knownRings);
    root.insert(QLatin1String("withheld"), QLatin1String(TreatmentName(rules.withheld)));
    root.insert(QLatin1String("blockAction"), QLatin1String(ActionName(rules.blockAction)));
    QJsonArray blocked;
    for (const BlockedEntry& entry : rules.blocked)
        blocked.append(QJsonObject{{QLatin1String("pattern"), entry.pattern},
                                   {QLatin1String("note"), entry.note}});
    root.insert(QLatin1String("blocked"), blocked);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

// Only the choice of known callers differs from the defaults, since these already treat withheld
// numbers as unknown and block nobody.
ScreeningRules ScreeningRules::Off()
{
    ScreeningRules rules;
    rules.known = KnownCallers::Nobody;
    return rules;
}

bool IsWithheldNumber(const QString& number)
{
    const QStringView user = PhoneNumberUser(number);
    return user.isEmpty() || IsWithheldWord(user);
}

bool IsBlockPattern(const QString& pattern, QString* why)
{
    const QString text = pattern.trimmed();
    QString reason;
    // The first star must be the last character, so "12**" is refused as well as "1*2". A lone "*"
    // passes here and fails the next test, having no digits.
    if (const qsizetype star = text.indexOf(u'*'); star >= 0 && star != text.size() - 1)
        reason = QStringLiteral("звёздочка «*» может стоять только в конце номера");
    else if (PatternDigits(text).isEmpty())
        reason = QStringLiteral("в номере нет цифр");
    // Written on success too, as an empty text, so no earlier reason stays in the caller's string.
    if (why)
        *why = reason;
    return reason.isEmpty();
}

// Both lookup tables hold positions in m_rules.blocked, so they are rebuilt whenever the rules are
// replaced; changing the list alone would make them point at wrong entries.
void CallScreen::setRules(const ScreeningRules& rules)
{
    m_rules = rules;
    m_exact.clear();
    m_prefixes.clear();
    for (int i = 0; i < rules.blocked.size(); ++i) {
        const QString& pattern = rules.blocked.at(i).pattern;
        if (IsPrefix(pattern)) {
            const QString digits = PatternDigits(pattern);
            if (!digits.isEmpty())
                m_prefixes.emplace_back(digits, i);
        } else if (const QString key = PhoneNumberKey(pattern);
                   !key.isEmpty() && !m_exact.contains(key)) {
            // The first entry of a number is the one that tells.
            m_exact.insert(key, i);
        }
    }
}

std::optional<BlockedEntry> CallScreen::blockedBy(const QString& number) const
{
    if (IsWithheldNumber(number))
        return std::nullopt;
    // Exact numbers go first: an exact entry low in the list gives its note even when a prefix
    // above it covers the number too. Among prefixes, the first in the list wins.
    if (const auto exact = m_exact.constFind(PhoneNumberKey(number)); exact != m_exact.cend())
        return m_rules.blocked.at(*exact);
    const QString digits = PhoneNumberDigits(number);
    for (const auto& [prefix, entry] : m_prefixes)
        if (DigitsBeginWith(digits, prefix))
            return m_rules.blocked.at(entry);
    return std::nullopt;
}

// The order of the steps sets the priority: withheld, then blocked, then contacts. The first two
// return early, so the contacts are not asked for such callers and contactName stays empty.
ScreeningVerdict CallScreen::decide(const QString& number, const ContactFinder& contacts) const
{
    ScreeningVerdict verdict;
    if (IsWithheldNumber(number)) {
        verdict.withheld = true;
        verdict.treatment = m_rules.withheld;
        // Only a known caller gets a ring count; otherwise it stays 0.
        if (verdict.treatment == CallerTreatment::Known)
            verdict.rings = m_rules.knownRings;
        return verdict;
    }
    // A blocked number stays blocked even when a contact has it.
    if (const std::optional<BlockedEntry> entry = blockedBy(number)) {
        verdict.treatment = CallerTreatment::Blocked;
        verdict.note = entry->note;
        return verdict;
    }
    // Calling an empty std::function throws, so a missing finder counts as no contact found.
    const std::optional<ScreenedContact> contact =
        contacts ? contacts(number) : std::optional<ScreenedContact>();
    if (!contact)
        return verdict;
    // Set before the rules are consulted, so the name is there even when the caller stays unknown.
    verdict.contactName = contact->name;
    bool known = false;
    switch (m_rules.known) {
    case KnownCallers::Nobody:
        break;
    case KnownCallers::AllContacts:
        known = true;
        break;
    case KnownCallers::ChosenCategories:
        known = std::any_of(m_rules.knownCategories.cbegin(), m_rules.knownCategories.cend(),
                            [own = contact->category.trimmed()](const QString& category) {
                                const QString chosen = category.trimmed();
                                // A contact without a category has an empty one, which a blank
                                // chosen category would equal; skipping blanks keeps such contacts
                                // from ringing through.
                                return !chosen.isEmpty() &&
                                       chosen.compare(own, Qt::CaseInsensitive) == 0;
                            });
        break;
    }
    if (known) {
        verdict.treatment = CallerTreatment::Known;
        verdict.rings = m_rules.knownRings;
    }
    return verdict;
}

CallFilterSettings::CallFilterSettings(const QString& path, QObject* parent)
    : SettingsAreaOf<ScreeningRules>(parent)
    , m_path(path)
{
    ScreeningRules rules;
    QFile file(path);
    if (file.exists()) {
        QString why;
        // The size is checked before opening, so an oversized file is never loaded into memory.
        if (file.size() > kLargestRulesFile)
            why = QStringLiteral("файл больше %1 МБ").arg(kLargestRulesFile / (1024 * 1024));
        else if (!file.open(QIODevice::ReadOnly))
            why = file.errorString();
        else if (!ReadScreeningRules(file.readAll(), &rules, &why))
            rules = ScreeningRules();
        // A filled reason is the one sign of failure for all three cases above. A file that does
        // not exist leaves it empty, and the defaults apply without a warning.
        if (!why.isEmpty()) {
            m_loadWarning = QStringLiteral("Правила фильтра звонков «%1» не читаются (%2): "
                                           "звонки принимаются без фильтра.")
                                .arg(QFileInfo(path).fileName(), why);
            // The defaults would still let all contacts ring through, so a failed read needs Off()
            // instead.
            rules = ScreeningRules::Off();
        }
    }
    setRead(rules);
    // The connection is made only on the next line, so the screen gets its first rules directly;
    // after that it follows each change.
    m_screen.setRules(rules);
    connect(this, &SettingsArea::changed, this, [this] { m_screen.setRules(values()); });
}

bool CallFilterSettings::save(QString* error)
{
    // A file that could not be read is kept beside, not lost under the new rules.
    if (!m_loadWarning.isEmpty() && QFile::exists(m_path)) {
        const QString aside = m_path + QStringLiteral(".damaged");
        // QFile::rename does not replace an existing file, so an earlier ".damaged" copy has to go
        // first; only the latest one is kept.
        QFile::remove(aside);
        if (!QFile::rename(m_path, aside)) {
            *error = QStringLiteral("Не удалось отложить нечитаемый файл правил «%1».").arg(m_path);
            return false;
        }
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write does
    // not leave half-written rules at m_path.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteRules(values())) < 0 ||
        !file.commit()) {
        *error = QStringLiteral("Правила фильтра звонков не записаны в «%1»: %2")
                     .arg(m_path, file.errorString());
        return false;
    }
    // Cleared only after a successful commit, so later saves do not set the good file aside. If
    // the write fails after the rename, the next save finds nothing at m_path and leaves the
    // ".damaged" copy alone.
    m_loadWarning.clear();
    return true;
}

bool CallFilterSettings::block(const QString& number, const QString& note, QString* error)
{
    const QString pattern = number.trimmed();
    // What is written must read back: a number the reader would refuse is not written.
    QString why;
    // For a withheld number the pattern test is not run and the reason stays empty, which is why
    // the message below has a text of its own for that case.
    if (IsWithheldNumber(pattern) || !IsBlockPattern(pattern, &why)) {
        *error = QStringLiteral("Номер «%1» нельзя заблокировать: %2.")
                     .arg(pattern, why.isEmpty() ? QStringLiteral("в нём нет цифр") : why);
        return false;
    }
    if (!m_screen.blockedBy(pattern))
        change([&](ScreeningRules& rules) { rules.blocked << BlockedEntry{pattern, note}; });
    // Saves even when an entry already covers the number, so calling again after a failed write
    // tries the file once more.
    return save(error);
}
