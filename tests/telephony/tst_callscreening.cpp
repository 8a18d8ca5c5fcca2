// SPDX-License-Identifier: GPL-3.0-or-later
// The call filter on its own: which numbers a block-list entry covers in every spelling, which
// numbers are withheld, what decides a caller's treatment first, and the rules' file: read,
// written back, and a damaged one that turns the filter off and is never lost.
#include "telephony/engine/CallScreening.h"

#include "support/TestDataFolder.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Lets the treatment travel in the QVariant behind a QTest data column, as decision_data() stores
// it and decision() fetches it. KnownCallers goes through the same table as a plain int and is
// cast back.
Q_DECLARE_METATYPE(CallerTreatment)

class TestCallScreening : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows for a slot by its name with _data added, so the two names of a pair
    // must change together.
    void patternMatches_data();
    void patternMatches();
    void patternsTheReaderTakes_data();
    void patternsTheReaderTakes();
    void withheldNumbers_data();
    void withheldNumbers();
    void decision_data();
    void decision();
    void manyEntriesDecideAsOne();

    // The tests from here on work with a file. They make a TestDataFolder of their own, so none
    // depends on what another one saved.
    void missingFileIsTheDefaults();
    void savedRulesReadBack();
    void damagedFileTurnsTheFilterOff_data();
    void damagedFileTurnsTheFilterOff();
    void savingKeepsTheDamagedFileAside();
    void blockAddsOnceAndSaves();
    void blockRefusesWhatCannotBeRead_data();
    void blockRefusesWhatCannotBeRead();
};

// A row is one pattern, one number and whether the first must cover the second. Rows that differ
// just in spelling (country code, trunk digit, punctuation, SIP address) guard the comparison by
// digits, and the false rows guard against covering too much.
void TestCallScreening::patternMatches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("covers");
    const QString freephone = u"+7800*"_s;
    QTest::newRow("prefix, same spelling") << freephone << u"+78001234567"_s << true;
    QTest::newRow("prefix, trunk digit") << freephone << u"88001234567"_s << true;
    QTest::newRow("prefix, written out") << freephone << u"8 (800) 123-45-67"_s << true;
    QTest::newRow("prefix, SIP address") << freephone << u"sip:+78001234567@host"_s << true;
    QTest::newRow("prefix, national number alone") << freephone << u"8001234567"_s << true;
    QTest::newRow("prefix, another code") << freephone << u"+74951234567"_s << false;
    // The trunk 8 of the pattern and the +7 of the number have to count as the same lead: 8 800
    // against +7 800.
    QTest::newRow("prefix by trunk, country code") << u"8 800*"_s << u"+7 800 123 45 67"_s << true;
    QTest::newRow("national prefix") << u"800*"_s << u"+78001234567"_s << true;
    // The national number here is 4958001234. It holds 800 after the area code but does not begin
    // with it, so the prefix must not match.
    QTest::newRow("national prefix, other number") << u"800*"_s << u"+74958001234"_s << false;
    QTest::newRow("short prefix, short number") << u"20*"_s << u"201"_s << true;
    // 20 stands inside 4952012345, not at its start, while in the row above it begins the whole
    // short number 201.
    QTest::newRow("short prefix is no national prefix") << u"20*"_s << u"+74952012345"_s << false;
    QTest::newRow("prefix never covers the withheld") << u"8*"_s << u"anonymous"_s << false;

    const QString exact = u"+7 (495) 123-45-67"_s;
    QTest::newRow("exact, same") << exact << u"+7 (495) 123-45-67"_s << true;
    QTest::newRow("exact, digits only") << exact << u"74951234567"_s << true;
    QTest::newRow("exact, trunk digit") << exact << u"8-495-123-45-67"_s << true;
    QTest::newRow("exact, national") << exact << u"4951234567"_s << true;
    QTest::newRow("exact, SIP") << exact << u"sip:+74951234567@pbx;user=phone"_s << true;
    QTest::newRow("exact, neighbour") << exact << u"+74951234568"_s << false;
    // One digit longer than the entry: the number begins with the entry's digits, which is enough
    // for a pattern with a star and not for this one.
    QTest::newRow("exact is not a prefix") << exact << u"+749512345670"_s << false;
    QTest::newRow("exact short") << u"201"_s << u"sip:201@pbx.local"_s << true;
    // The number ends in 201. Comparing numbers by their last digits would wrongly block it.
    QTest::newRow("exact short is not an end") << u"201"_s << u"+74951234201"_s << false;

    // A pattern without digits must cover nothing. Were the star alone taken as a prefix of no
    // digits, it would begin any number and block every caller.
    QTest::newRow("no digits, prefix") << u"abc*"_s << u"+78001234567"_s << false;
    QTest::newRow("no digits, star alone") << u"*"_s << u"+78001234567"_s << false;
    // The number is the very text of the pattern and still is not covered, as there are no digits
    // to compare.
    QTest::newRow("no digits, exact") << u"спам"_s << u"спам"_s << false;
    QTest::newRow("no digits, empty") << u""_s << u""_s << false;
}

void TestCallScreening::patternMatches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, number);
    QFETCH(bool, covers);
    // The screen the line asks, holding the one entry.
    CallScreen screen;
    // The entry is put straight into the rules, past IsBlockPattern() and the file reader, so the
    // screen itself has to cope with patterns those two refuse.
    ScreeningRules rules;
    rules.blocked << BlockedEntry{pattern, u"запись"_s};
    screen.setRules(rules);
    QCOMPARE(screen.blockedBy(number).has_value(), covers);
}

// The patterns are pasted unescaped into a JSON string by the test, so a new row must not hold a
// double quote or a backslash, or the file would be refused for the wrong reason.
void TestCallScreening::patternsTheReaderTakes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("valid");
    QTest::newRow("number") << u"+7 (495) 123-45-67"_s << true;
    QTest::newRow("prefix") << u"+7800*"_s << true;
    // The star is followed by a space here; it counts as the last character once the spaces around
    // are dropped.
    QTest::newRow("prefix, spaces around") << u"  8 800 * "_s << true;
    QTest::newRow("short") << u"201"_s << true;
    QTest::newRow("star inside") << u"+7*800"_s << false;
    QTest::newRow("two stars") << u"7800**"_s << false;
    QTest::newRow("star first") << u"*100#"_s << false;
    QTest::newRow("no digits") << u"abc"_s << false;
    QTest::newRow("star alone") << u"*"_s << false;
    QTest::newRow("empty") << u""_s << false;
}

void TestCallScreening::patternsTheReaderTakes()
{
    QFETCH(QString, pattern);
    QFETCH(bool, valid);
    QString why;
    QCOMPARE(IsBlockPattern(pattern, &why), valid);
    // The reason is filled in exactly when the pattern is refused: a good pattern must leave it
    // empty, a bad one must not.
    QCOMPARE(why.isEmpty(), valid);
    // The reader takes exactly what the check takes.
    const QByteArray file = R"({"blocked":[{"pattern":")" + pattern.toUtf8() + R"(","note":"n"}]})";
    ScreeningRules rules;
    QString reason;
    QCOMPARE(ReadScreeningRules(file, &rules, &reason), valid);
}

// A number is withheld when it is blank, when the user part of its address is empty, or when it is
// one of the known words, in either case of letters. The word must be the whole user part:
// anonymous2 is a name like any other.
void TestCallScreening::withheldNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("withheld");
    QTest::newRow("none") << u""_s << true;
    QTest::newRow("blank") << u"  "_s << true;
    QTest::newRow("anonymous") << u"anonymous"_s << true;
    QTest::newRow("anonymous address") << u"sip:anonymous@host"_s << true;
    QTest::newRow("Unknown") << u"Unknown"_s << true;
    QTest::newRow("restricted") << u"restricted"_s << true;
    QTest::newRow("empty user part") << u"sip:@host"_s << true;
    // No digits does not mean withheld: a caller with a name in the address has shown who is
    // calling.
    QTest::newRow("a name") << u"sip:alice@host"_s << false;
    QTest::newRow("a number") << u"123"_s << false;
    QTest::newRow("a word inside a name") << u"anonymous2"_s << false;
}

void TestCallScreening::withheldNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, withheld);
    QCOMPARE(IsWithheldNumber(number), withheld);
}

// The rows fix the order of the decision: a withheld number is settled by its own rule, then the
// block list is looked at, then the contacts. Most rows set up two rules that disagree, so that
// the treatment shows which one won.
void TestCallScreening::decision_data()
{
    QTest::addColumn<int>("known");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<CallerTreatment>("withheldAs");
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("contactCategory"); // null: no contact has the number
    QTest::addColumn<CallerTreatment>("treatment");

    const int all = int(KnownCallers::AllContacts);
    const int chosen = int(KnownCallers::ChosenCategories);
    const int nobody = int(KnownCallers::Nobody);
    const auto unknown = CallerTreatment::Unknown;
    const auto known = CallerTreatment::Known;
    const auto blocked = CallerTreatment::Blocked;
    const QString caller = u"+7 495 111-22-33"_s;
    // A default QString is null, which the test's finder takes for no contact at all. A contact
    // without a category needs a string that is empty but not null.
    const QString none;

    QTest::newRow("a contact rings through")
        << all << QStringList() << unknown << QStringList() << caller << u"Семья"_s << known;
    QTest::newRow("not a contact")
        << all << QStringList() << unknown << QStringList() << caller << none << unknown;
    // The entry is the caller's number with the trunk digit, so the block must win over the
    // contact even when the two are spelled differently.
    QTest::newRow("blocked number beats a contact")
        << all << QStringList() << unknown << QStringList{u"84951112233"_s} << caller << u"Семья"_s
        << blocked;
    QTest::newRow("blocked prefix beats a chosen category")
        << chosen << QStringList{u"Семья"_s} << unknown << QStringList{u"+7495*"_s} << caller
        << u"Семья"_s << blocked;
    // Neither entry fits: one differs in the last digit, 34 against 33, the other in the area
    // code. The contact has no category, which does not matter while all contacts are known.
    QTest::newRow("another's block entry")
        << all << QStringList() << unknown << QStringList{u"+7 495 111-22-34"_s, u"+7800*"_s}
        << caller << u""_s << known;
    QTest::newRow("nobody known") << nobody << QStringList() << unknown << QStringList() << caller
                                  << u"Семья"_s << unknown;
    // Both sides carry stray spaces and differ in case, so both have to be trimmed and folded
    // before they are compared.
    QTest::newRow("category, trimmed and any case")
        << chosen << QStringList{u"Работа"_s, u" семья "_s} << unknown << QStringList() << caller
        << u"СЕМЬЯ  "_s << known;
    QTest::newRow("category not chosen") << chosen << QStringList{u"Работа"_s} << unknown
                                         << QStringList() << caller << u"Семья"_s << unknown;
    // Blank names in the chosen list would equal the contact's missing category after trimming.
    // They must be passed over, or every contact without a category would ring through.
    QTest::newRow("no category is none chosen") << chosen << QStringList{u""_s, u"  "_s} << unknown
                                                << QStringList() << caller << u""_s << unknown;
    // The finder would offer a contact of a known category, and still the caller stays unknown:
    // contacts have no say over a withheld number.
    QTest::newRow("withheld as unknown") << all << QStringList() << unknown << QStringList{u"8*"_s}
                                         << u"anonymous"_s << u"Семья"_s << unknown;
    // The rule for withheld numbers holds by itself: they ring through although nobody in the
    // contact list does.
    QTest::newRow("withheld as known") << nobody << QStringList() << known << QStringList()
                                       << u"sip:anonymous@host"_s << none << known;
    QTest::newRow("withheld blocked")
        << all << QStringList() << blocked << QStringList() << u""_s << u"Семья"_s << blocked;
}

// Builds a screen from the row, gives it a finder that counts its calls, and checks the whole
// verdict: treatment, withheld flag, rings, note and contact name have to agree with one another.
void TestCallScreening::decision()
{
    QFETCH(int, known);
    QFETCH(QStringList, categories);
    QFETCH(CallerTreatment, withheldAs);
    QFETCH(QStringList, blocked);
    QFETCH(QString, number);
    QFETCH(QString, contactCategory);
    QFETCH(CallerTreatment, treatment);

    ScreeningRules rules;
    rules.known = KnownCallers(known);
    rules.knownCategories = categories;
    // Differs from the default of six, so the 3 found in the verdict can have come just from these
    // rules.
    rules.knownRings = 3;
    rules.withheld = withheldAs;
    // The note is made from the pattern, so the note in the verdict tells which entry decided.
    for (const QString& pattern : std::as_const(blocked))
        rules.blocked << BlockedEntry{pattern, u"за "_s + pattern};
    CallScreen screen;
    screen.setRules(rules);

    int asked = 0;
    const ContactFinder contacts = [&](const QString&) -> std::optional<ScreenedContact> {
        ++asked;
        if (contactCategory.isNull())
            return std::nullopt;
        return ScreenedContact{u"Иван Петров"_s, contactCategory};
    };
    const ScreeningVerdict verdict = screen.decide(number, contacts);
    QCOMPARE(verdict.treatment, treatment);
    // One decision looks the number up at most once. No lookup at all is fine too, for a caller
    // whose treatment does not depend on the contacts.
    QVERIFY(asked <= 1);
    const bool withheld = IsWithheldNumber(number);
    QCOMPARE(verdict.withheld, withheld);
    // Rings are counted for known callers; for the other treatments the field must be 0, not the
    // value in the rules.
    QCOMPARE(verdict.rings, treatment == CallerTreatment::Known ? 3 : 0);
    // A withheld caller may be blocked with no entry behind it, so a note is expected just when a
    // number was found in the list.
    if (treatment == CallerTreatment::Blocked && !withheld) {
        const std::optional<BlockedEntry> entry = screen.blockedBy(number);
        QVERIFY(entry);
        QCOMPARE(verdict.note, entry->note);
    }
    // The name of a contact who is let through, or who is merely not chosen, is told.
    if (treatment != CallerTreatment::Blocked && !withheld && !contactCategory.isNull())
        QCOMPARE(verdict.contactName, u"Иван Петров"_s);
    // No contacts to ask: nobody is known, and nothing breaks.
    if (!withheld && treatment != CallerTreatment::Blocked)
        QCOMPARE(screen.decide(number, ContactFinder()).treatment, CallerTreatment::Unknown);
}

void TestCallScreening::manyEntriesDecideAsOne()
{
    // The first entry covering a number tells; an exact number beats a prefix written before it.
    ScreeningRules rules;
    // Gives +74951000000 to +74951000999; the entry for i = 7 is +74951000007.
    for (int i = 0; i < 1000; ++i)
        rules.blocked << BlockedEntry{u"+7495%1"_s.arg(1000000 + i), u"номер %1"_s.arg(i)};
    // The prefix stands before an exact number it covers, and the last entry repeats number 7 in
    // another spelling; the checks below depend on this order.
    rules.blocked << BlockedEntry{u"+7800*"_s, u"бесплатные"_s}
                  << BlockedEntry{u"8 800 555-35-35"_s, u"реклама"_s}
                  << BlockedEntry{u"+7 495 100-00-07"_s, u"повтор"_s};
    CallScreen screen;
    screen.setRules(rules);
    QCOMPARE(screen.blockedBy(u"84951000007"_s)->note, u"номер 7"_s);
    // Both the prefix and the exact entry cover this number. With the last digit changed to 6, in
    // the next check, the prefix is what remains.
    QCOMPARE(screen.blockedBy(u"+78005553535"_s)->note, u"реклама"_s);
    QCOMPARE(screen.blockedBy(u"+78005553536"_s)->note, u"бесплатные"_s);
    // This would be the number for i = 1000, one past the last entry.
    QVERIFY(!screen.blockedBy(u"+74951001000"_s));
    // New rules replace the old ones entirely.
    screen.setRules(ScreeningRules::Off());
    QVERIFY(!screen.blockedBy(u"84951000007"_s));
}

void TestCallScreening::missingFileIsTheDefaults()
{
    TestDataFolder folder;
    const QString path = folder.filePath(u"callfilter.json"_s);
    CallFilterSettings settings(path);
    QCOMPARE(settings.values(), ScreeningRules());
    QVERIFY(settings.loadWarning().isEmpty());
    // Looking for the rules must not create the file; it comes into being with the first save.
    QVERIFY(!QFile::exists(path));
    // The defaults let contacts through after six rings.
    const ScreeningVerdict verdict = settings.screen().decide(u"201"_s, [](const QString&) {
        return ScreenedContact{u"Анна"_s, u""_s};
    });
    QCOMPARE(verdict.treatment, CallerTreatment::Known);
    QCOMPARE(verdict.rings, 6);
}

void TestCallScreening::savedRulesReadBack()
{
    TestDataFolder folder;
    const QString path = folder.filePath(u"callfilter.json"_s);
    ScreeningRules rules;
    rules.known = KnownCallers::ChosenCategories;
    rules.knownCategories = QStringList{u"Семья"_s, u"Друзья"_s};
    // 99 is the top of the range: the reader refuses 100, as a row of the damaged files shows.
    rules.knownRings = 99;
    rules.withheld = CallerTreatment::Blocked;
    rules.blockAction = BlockAction::FixedWave;
    // The quotes inside the note have to be escaped in the JSON, and the Cyrillic text has to
    // survive the trip to the file and back.
    rules.blocked << BlockedEntry{u"+7800*"_s, u"«рассылки» \"кавычки\""_s}
                  << BlockedEntry{u"8 (495) 123-45-67"_s, u""_s};
    {
        // The block ends the life of these settings before the file is read again, so what comes
        // back can be from the disk alone.
        CallFilterSettings settings(path);
        QSignalSpy changed(&settings, &SettingsArea::changed);
        settings.set(rules);
        QCOMPARE(changed.count(), 1);
        // In force before it is saved.
        QVERIFY(settings.screen().blockedBy(u"88001234567"_s));
        QString error;
        QVERIFY2(settings.save(&error), qPrintable(error));
    }
    CallFilterSettings again(path);
    QVERIFY2(again.loadWarning().isEmpty(), qPrintable(again.loadWarning()));
    QCOMPARE(again.values(), rules);
    // The number is matched by its digits, but the pattern comes back as it was typed, brackets
    // and dashes included.
    QCOMPARE(again.screen().blockedBy(u"+74951234567"_s)->pattern, u"8 (495) 123-45-67"_s);
    // Nine saves, one for each pair of choices, with the block action flipped before each of them.
    // A fresh object reads each file, so a choice written under one word and read under another
    // would show.
    for (const KnownCallers known :
         {KnownCallers::Nobody, KnownCallers::AllContacts, KnownCallers::ChosenCategories}) {
        for (const CallerTreatment withheld :
             {CallerTreatment::Unknown, CallerTreatment::Known, CallerTreatment::Blocked}) {
            again.change([&](ScreeningRules& r) {
                r.known = known;
                r.withheld = withheld;
                r.blockAction = r.blockAction == BlockAction::Decline ? BlockAction::FixedWave
                                                                      : BlockAction::Decline;
            });
            QString error;
            QVERIFY2(again.save(&error), qPrintable(error));
            QCOMPARE(CallFilterSettings(path).values(), again.values());
        }
    }
}

// A single fault has to refuse the whole file. Where the rest of it is good, nothing of it may be
// taken over.
void TestCallScreening::damagedFileTurnsTheFilterOff_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("bad JSON") << QByteArray(R"({"known":"contacts",)");
    QTest::newRow("not an object") << QByteArray(R"(["contacts"])");
    QTest::newRow("ring count of the wrong type") << QByteArray(R"({"knownRings":"6"})");
    // 0 and 100 lie just outside the allowed 1 to 99, and 2.5 must be refused rather than rounded.
    QTest::newRow("ring count 0") << QByteArray(R"({"knownRings":0})");
    QTest::newRow("ring count 100") << QByteArray(R"({"knownRings":100})");
    QTest::newRow("ring count not whole") << QByteArray(R"({"knownRings":2.5})");
    QTest::newRow("unknown choice") << QByteArray(R"({"known":"everybody"})");
    QTest::newRow("choice of the wrong type") << QByteArray(R"({"withheld":1})");
    QTest::newRow("categories not a list") << QByteArray(R"({"categories":"Семья"})");
    QTest::newRow("category not text") << QByteArray(R"({"categories":[1]})");
    QTest::newRow("block list not a list") << QByteArray(R"({"blocked":{"pattern":"123"}})");
    // The first entry is good; the second must still spoil the list, since dropping it silently
    // would leave the user with fewer blocks than the file names.
    QTest::newRow("entry without digits")
        << QByteArray(R"({"blocked":[{"pattern":"123"},{"pattern":"abc*","note":"x"}]})");
    QTest::newRow("entry not an object") << QByteArray(R"({"blocked":["123"]})");
    QTest::newRow("pattern a number") << QByteArray(R"({"blocked":[{"pattern":123}]})");
    QTest::newRow("note not text") << QByteArray(R"({"blocked":[{"pattern":"123","note":[]}]})");
    QTest::newRow("star inside") << QByteArray(R"({"blocked":[{"pattern":"7*800"}]})");
    // Valid rules, but far more than any list of numbers takes.
    QByteArray huge = R"({"known":"contacts","blocked":[{"pattern":"123","note":")";
    // The filler goes inside the note, so the JSON stays well formed and the size is the one thing
    // to refuse.
    huge += QByteArray(17 * 1024 * 1024, 'x');
    huge += R"("}]})";
    QTest::newRow("17 MB") << huge;
}

void TestCallScreening::damagedFileTurnsTheFilterOff()
{
    QFETCH(QByteArray, content);
    TestDataFolder folder;
    const QString path = folder.write(u"callfilter.json"_s, content);
    CallFilterSettings settings(path);
    // Off() is not the same as the defaults: under the defaults the contact below would be known
    // and ring through.
    QCOMPARE(settings.values(), ScreeningRules::Off());
    QVERIFY(settings.loadWarning().contains(u"callfilter.json"_s));
    // The warning names the file once, however many layers had a hand in wording it.
    QCOMPARE(settings.loadWarning().count(u"callfilter.json"_s), 1);
    // Off: a contact is merely unknown, and nothing is blocked.
    const ScreeningVerdict verdict = settings.screen().decide(u"123"_s, [](const QString&) {
        return ScreenedContact{u"Анна"_s, u""_s};
    });
    QCOMPARE(verdict.treatment, CallerTreatment::Unknown);
    // The file is as it was.
    QCOMPARE(folder.read(u"callfilter.json"_s), content);
    // The reader alone says why and leaves the rules it was given.
    ScreeningRules untouched;
    // A value that is not the default: a reader that reset the rules or filled them halfway before
    // failing would be caught by the comparison.
    untouched.knownRings = 42;
    const ScreeningRules before = untouched;
    QString why;
    // The 17 MB row is left out, because its content is valid rules and its size is what the
    // settings refuse.
    if (content.size() <= 16 * 1024 * 1024) {
        QVERIFY(!ReadScreeningRules(content, &untouched, &why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(untouched, before);
    }
}

void TestCallScreening::savingKeepsTheDamagedFileAside()
{
    TestDataFolder folder;
    // The ring count is the fault. The block entry is good, yet it is not in force after loading,
    // which is why the old bytes are worth keeping.
    const QByteArray damaged = R"({"knownRings":0,"blocked":[{"pattern":"+7800*"}]})";
    const QString path = folder.write(u"callfilter.json"_s, damaged);
    CallFilterSettings settings(path);
    QVERIFY(!settings.loadWarning().isEmpty());
    settings.change([](ScreeningRules& rules) {
        rules.known = KnownCallers::AllContacts;
        rules.blocked << BlockedEntry{u"+7800*"_s, u""_s};
    });
    QString error;
    QVERIFY2(settings.save(&error), qPrintable(error));
    // The first save must put the old bytes aside under the new name before the good rules take
    // the place of the file.
    QCOMPARE(folder.read(u"callfilter.json.damaged"_s), damaged);
    // The warning goes once a good file has been saved.
    QVERIFY(settings.loadWarning().isEmpty());
    CallFilterSettings again(path);
    QVERIFY2(again.loadWarning().isEmpty(), qPrintable(again.loadWarning()));
    QCOMPARE(again.values(), settings.values());
    // A second save writes over the good file and leaves the one kept aside alone.
    settings.change([](ScreeningRules& rules) { rules.knownRings = 2; });
    QVERIFY2(settings.save(&error), qPrintable(error));
    // Had the second save put the file aside again, the good rules of the first save would have
    // overwritten the damaged original here.
    QCOMPARE(folder.read(u"callfilter.json.damaged"_s), damaged);
    QCOMPARE(CallFilterSettings(path).values().knownRings, 2);
}

void TestCallScreening::blockAddsOnceAndSaves()
{
    TestDataFolder folder;
    const QString path = folder.filePath(u"callfilter.json"_s);
    CallFilterSettings settings(path);
    QString error;
    // The spaces around the number are dropped, the spelling inside is kept as given.
    QVERIFY2(settings.block(u" +7 495 111-22-33 "_s, u"звонил ночью"_s, &error), qPrintable(error));
    QCOMPARE(settings.values().blocked,
             (QList<BlockedEntry>{{u"+7 495 111-22-33"_s, u"звонил ночью"_s}}));
    // No finder is passed: a blocked number is decided without contacts.
    QCOMPARE(settings.screen().decide(u"84951112233"_s, ContactFinder()).treatment,
             CallerTreatment::Blocked);
    // Saved at once.
    QCOMPARE(CallFilterSettings(path).values(), settings.values());
    // Another spelling of the same number, or one a prefix covers: nothing new.
    settings.change([](ScreeningRules& rules) { rules.blocked << BlockedEntry{u"8800*"_s, {}}; });
    // A number that is blocked already is a success, not an error; its new note is not taken.
    QVERIFY2(settings.block(u"sip:+74951112233@host"_s, u"снова"_s, &error), qPrintable(error));
    QVERIFY2(settings.block(u"+78001234567"_s, u""_s, &error), qPrintable(error));
    QCOMPARE(settings.values().blocked.size(), 2);
    // The 8800* entry was added by change() with no save() after it. The file has to hold it all
    // the same, so block() saves even when it adds nothing.
    QCOMPARE(CallFilterSettings(path).values(), settings.values());
    QVERIFY2(settings.block(u"201"_s, u""_s, &error), qPrintable(error));
    QCOMPARE(CallFilterSettings(path).values().blocked.size(), 3);
}

// Calls whose number cannot become a block entry: withheld ones, an address without digits, and a
// service code whose star the pattern rules do not allow.
void TestCallScreening::blockRefusesWhatCannotBeRead_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("withheld") << u"anonymous"_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("no digits") << u"sip:alice@host"_s;
    QTest::newRow("star inside") << u"*100#"_s;
}

void TestCallScreening::blockRefusesWhatCannotBeRead()
{
    QFETCH(QString, number);
    TestDataFolder folder;
    const QString path = folder.filePath(u"callfilter.json"_s);
    CallFilterSettings settings(path);
    QString error;
    // A refusal has to give its reason and leave both the rules and the disk as they were.
    QVERIFY(!settings.block(number, u""_s, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(settings.values().blocked.isEmpty());
    QVERIFY(!QFile::exists(path));
}

// The class is declared in this .cpp, so moc's output is included at the end; without it the
// program would not link, and Qt Test finds the slots through that meta-object.
QTEST_MAIN(TestCallScreening)
#include "tst_callscreening.moc"
