// SPDX-License-Identifier: GPL-3.0-or-later
// The settings of every area and every settings dialog of a running window: a value edited is
// in force at once and unsaved, cancel puts back what was in force when the dialog came up,
// save writes the area's section, and each change is told.
#include "app/TMyDvorlin.h"
#include "companion/engine/SpeechSettings.h"
#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "fax/engine/FaxSettings.h"
#include "homecontrol/engine/GuardSettings.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadSettings.h"
#include "ipcall/engine/VoipSettings.h"
#include "mail/MailSettings.h"
#include "messenger/engine/IcqSettings.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "telephony/engine/CallScreening.h"
#include "telephony/engine/LineSettings.h"
#include "ui/IconTheme.h"
#include "ui/SettingsDialog.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One area: how it is made on a data folder, one edit of it, and where that value is seen: in
// force (the area) and stored (its section, read by nobody but this test).
struct Area {
    std::function<std::unique_ptr<SettingsArea>(AppState&)> make;
    std::function<void(SettingsArea&)> edit;
    std::function<QVariant(SettingsArea&)> inForce;
    std::function<QVariant(AppState&)> stored;
};

template <class Kind> Kind& As(SettingsArea& area)
{
    return dynamic_cast<Kind&>(area);
}

QVariant IniValue(AppState& app, const QString& section, const QString& key)
{
    return IniFile(app.paths.IniFile).readString(section, key, u"(none)"_s);
}

// An area made on the settings file alone.
template <class Kind> std::unique_ptr<SettingsArea> OnIniFile(AppState& app)
{
    return std::make_unique<Kind>(app.paths.IniFile);
}

// An area of the settings file, one of its values (`field` of its values) and that value's key;
// the value in force is compared as the text it is stored as.
template <class Kind, class Field, class Value>
Area FileArea(std::function<std::unique_ptr<SettingsArea>(AppState&)> make, Field field,
              Value edited, const QString& section, const QString& key)
{
    return {make,
            [field, edited](SettingsArea& area) {
                As<Kind>(area).change([&](auto& values) { field(values) = edited; });
            },
            [field](SettingsArea& area) {
                auto values = As<Kind>(area).values();
                return QVariant(QVariant(field(values)).toString());
            },
            [section, key](AppState& app) {
                return IniValue(app, section, key);
            }};
}

// One mailbox, saved as the mail settings save it, unless the account table has one already.
void HaveMailbox(AppState& app)
{
    MailAccounts accounts(app);
    QStringList addresses;
    QString error;
    QVERIFY2(ConfigTable::EnsureExists(app, &error) && accounts.addresses(&addresses, &error),
             qPrintable(error));
    if (!addresses.isEmpty())
        return;
    MailAccount account = SampleMailAccount();
    account.email = u"owner@test"_s;
    account.hostIn = u"pop.before.ru"_s;
    account.passwordIn = u"secret"_s;
    QVERIFY2(accounts.append(account.email, &error) && accounts.save(0, account, &error),
             qPrintable(error));
}

// The mail settings over a data folder with one mailbox, its first in force; `field` is the
// value edited, shown as text.
Area MailArea(std::function<QString(const MailAccount&)> field,
              std::function<void(MailAccount&)> edit, std::function<QVariant(AppState&)> stored)
{
    return {[](AppState& app) -> std::unique_ptr<SettingsArea> {
                HaveMailbox(app);
                auto settings = std::make_unique<MailSettings>(MailAccounts(app));
                QString error;
                [&] {
                    QVERIFY2(settings->read(0, &error), qPrintable(error));
                }();
                return settings;
            },
            [edit](SettingsArea& area) {
                As<MailSettings>(area).change([&](MailValues& values) { edit(values.account); });
            },
            [field](SettingsArea& area) {
                return QVariant(field(As<MailSettings>(area).values().account));
            },
            stored};
}

QString CallFilterFile(const DataPaths& paths)
{
    return paths.AppFolder + u"callfilter.json"_s;
}

// What the program keeps its settings in: the settings file, the configuration table, the
// mail account table and the call filter's rules.
QMap<QString, QByteArray> SettingsFiles(const DataPaths& paths)
{
    QMap<QString, QByteArray> files;
    for (const QString& path :
         {paths.IniFile, paths.CfgTable, paths.MailCfgTable, CallFilterFile(paths)}) {
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

} // namespace

Q_DECLARE_METATYPE(Area)

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpIconTheme(); }
    void anAreaHoldsRestoresAndSaves_data();
    void anAreaHoldsRestoresAndSaves();
    void everySettingsDialogFromTheWindow_data();
    void everySettingsDialogFromTheWindow();
};

void TestSettings::anAreaHoldsRestoresAndSaves_data()
{
    QTest::addColumn<Area>("area");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");

    QTest::newRow("modem: dial prefix")
        << FileArea<ModemSettings>(
               OnIniFile<ModemSettings>,
               [](ModemValues & values) -> auto& { return values.dialPrefix; }, u"ATDP"_s,
               u"MODEM"_s, u"sfDialPrefix"_s)
        << QVariant(u"ATDT"_s) << QVariant(u"ATDP"_s);
    const auto phone = [](AppState& app) -> std::unique_ptr<SettingsArea> {
        return std::make_unique<PhoneSettings>(app.paths.IniFile, app.paths.TelFolder);
    };
    QTest::newRow("answering machine: message length")
        << FileArea<PhoneSettings>(
               phone, [](PhoneValues & values) -> auto& { return values.maxSeconds; }, 90,
               u"PHONE"_s, u"MAXRECORD"_s)
        << QVariant(u"30"_s) << QVariant(u"90"_s);
    QTest::newRow("answering machine: forwarding")
        << FileArea<PhoneSettings>(
               phone, [](PhoneValues & values) -> auto& { return values.forwarding.address; },
               u"ivan@example.ru"_s, u"FORWARD"_s, u"ADDRESS"_s)
        << QVariant(QString()) << QVariant(u"ivan@example.ru"_s);
    QTest::newRow("fax: station identifier")
        << FileArea<FaxSettings>(
               [](AppState& app) -> std::unique_ptr<SettingsArea> {
                   return std::make_unique<FaxSettings>(app.paths.IniFile, app.paths.FaxInFolder,
                                                        app.paths.FaxOutFolder);
               },
               [](FaxValues & values) -> auto& { return values.stationId; }, u"+7 495 000"_s,
               u"FAX"_s, u"sfStationID"_s)
        << QVariant(u"APro SENDFAX"_s) << QVariant(u"+7 495 000"_s);
    QTest::newRow("fax conversion: width")
        << FileArea<ConvertSettings>(
               OnIniFile<ConvertSettings>,
               [](ConvertValues & values) -> auto& { return values.width; }, 1, u"FAX"_s,
               u"cfWidth"_s)
        << QVariant(u"0"_s) << QVariant(u"1"_s);
    QTest::newRow("speech: speed")
        << FileArea<SpeechSettings>(
               OnIniFile<SpeechSettings>,
               [](SpeechValues & values) -> auto& { return values.speed; }, 120, u"SS1"_s,
               u"SPEED"_s)
        << QVariant(u"75"_s) << QVariant(u"120"_s);
    QTest::newRow("reminders: sound system")
        << FileArea<SpeechSettings>(
               OnIniFile<SpeechSettings>,
               [](SpeechValues & values) -> auto& { return values.soundSystem; }, 2, u"SOUND"_s,
               u"SYSTEM"_s)
        << QVariant(u"0"_s) << QVariant(u"2"_s);
    QTest::newRow("control pad: label of key 5")
        << FileArea<PadSettings>(
               OnIniFile<PadSettings>, [](PadValues & values) -> auto& { return values.labels[4]; },
               u"Полить цветы"_s, u"PULT"_s, u"Pad5Edit"_s)
        << QVariant(u"Покормить рыбок"_s) << QVariant(u"Полить цветы"_s);
    QTest::newRow("pad outputs: broker")
        << FileArea<OutputSettings>(
               [](AppState& app) -> std::unique_ptr<SettingsArea> {
                   return std::make_unique<OutputSettings>(app.paths.IniFile, &app.secrets);
               },
               [](OutputValues & values) -> auto& { return values.broker.host; }, u"broker.home"_s,
               u"MQTT"_s, u"HOST"_s)
        << QVariant(QString()) << QVariant(u"broker.home"_s);
    QTest::newRow("camera guard: gap between mails")
        << FileArea<GuardSettings>(
               OnIniFile<GuardSettings>,
               [](GuardValues & values) -> auto& { return values.gapSeconds; }, 300, u"GUARD"_s,
               u"GAP"_s)
        << QVariant(u"60"_s) << QVariant(u"300"_s);
    QTest::newRow("camera guard: mask")
        << Area{OnIniFile<GuardSettings>,
                [](SettingsArea& area) {
                    As<GuardSettings>(area).change(
                        [](GuardValues& values) { values.mask = {QRect(0, 0, 250, 1000)}; });
                },
                [](SettingsArea& area) {
                    return QVariant(MaskText(As<GuardSettings>(area).values().mask));
                },
                [](AppState& app) {
                    return IniValue(app, u"GUARD"_s, u"MASK"_s);
                }}
        << QVariant(QString()) << QVariant(u"0,0,250,1000"_s);
    QTest::newRow("IP phone: SIP port")
        << FileArea<VoipSettings>(
               OnIniFile<VoipSettings>, [](VoipValues & values) -> auto& { return values.sipPort; },
               5070, u"VOIP"_s, u"SipPort"_s)
        << QVariant(u"5062"_s) << QVariant(u"5070"_s);
    QTest::newRow("ICQ: number")
        << Area{[](AppState& app) {
                    QString error;
                    [&] {
                        QVERIFY2(ConfigTable::EnsureExists(app, &error), qPrintable(error));
                    }();
                    auto settings = std::make_unique<IcqSettings>(app);
                    [&] {
                        QVERIFY2(settings->read(&error), qPrintable(error));
                    }();
                    return settings;
                },
                [](SettingsArea& area) {
                    As<IcqSettings>(area).change([](IcqValues& values) { values.uin = u"777"_s; });
                },
                [](SettingsArea& area) { return QVariant(As<IcqSettings>(area).values().uin); },
                [](AppState& app) {
                    QString value, error;
                    return QVariant(ConfigTable::ReadText(app, u"ICQUIN"_s, &value, &error)
                                        ? value
                                        : u"(none)"_s);
                }}
        << QVariant(QString()) << QVariant(u"777"_s);
    QTest::newRow("mail: incoming server")
        << MailArea([](const MailAccount& account) { return account.hostIn; },
                    [](MailAccount& account) { account.hostIn = u"pop.after.ru"_s; },
                    [](AppState& app) {
                        MailAccount account;
                        QString error;
                        return QVariant(MailAccounts(app).load(0, false, &account, &error)
                                            ? account.hostIn
                                            : u"(none)"_s);
                    })
        << QVariant(u"pop.before.ru"_s) << QVariant(u"pop.after.ru"_s);
    QTest::newRow("mail: security of the incoming server")
        << MailArea([](const MailAccount& account) { return MailSecurityKey(account.securityIn); },
                    [](MailAccount& account) { account.securityIn = MailSecurity::None; },
                    [](AppState& app) { return IniValue(app, u"MAIL"_s, u"IN:owner@test"_s); })
        << QVariant(u"STARTTLS"_s) << QVariant(u"NONE"_s);
    QTest::newRow("call filter: rings for known callers")
        << Area{[](AppState& app) -> std::unique_ptr<SettingsArea> {
                    return std::make_unique<CallFilterSettings>(CallFilterFile(app.paths));
                },
                [](SettingsArea& area) {
                    As<CallFilterSettings>(area).change(
                        [](ScreeningRules& rules) { rules.knownRings = 9; });
                },
                [](SettingsArea& area) {
                    return QVariant(As<CallFilterSettings>(area).values().knownRings);
                },
                [](AppState& app) {
                    QFile file(CallFilterFile(app.paths));
                    if (!file.open(QIODevice::ReadOnly))
                        return QVariant(u"(none)"_s);
                    return QJsonDocument::fromJson(file.readAll())
                        .object()
                        .value(u"knownRings"_s)
                        .toVariant();
                }}
        << QVariant(6) << QVariant(9);
}

void TestSettings::anAreaHoldsRestoresAndSaves()
{
    QFETCH(Area, area);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    TestDataFolder folder;
    AppState app(folder.paths(), folder.filePath(u"key/secret.key"_s));
    std::unique_ptr<SettingsArea> settings = area.make(app);
    QSignalSpy changed(settings.get(), &SettingsArea::changed);
    QCOMPARE(area.inForce(*settings), before);
    const QVariant storedBefore = area.stored(app);

    // Edited: in force at once and told, not saved.
    settings->mark();
    area.edit(*settings);
    QCOMPARE(area.inForce(*settings), after);
    QCOMPARE(changed.count(), 1);
    QVERIFY(settings->changedSinceMark());
    QCOMPARE(area.stored(app), storedBefore);
    // The same edit again changes nothing, and is not told.
    area.edit(*settings);
    QCOMPARE(changed.count(), 1);

    // Restored: what was in force at the mark, told.
    settings->restore();
    QCOMPARE(area.inForce(*settings), before);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!settings->changedSinceMark());

    // Saved: the section holds it, and the area made again reads it.
    area.edit(*settings);
    QString error;
    QVERIFY2(settings->save(&error), qPrintable(error));
    QCOMPARE(area.stored(app), after);
    settings.reset();
    QCOMPARE(area.inForce(*area.make(app)), after);
}

void TestSettings::everySettingsDialogFromTheWindow_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("opens");  // the page's settings button
    QTest::addColumn<QString>("box");    // a box of the dialog, edited as a user does
    QTest::addColumn<QVariant>("value"); // what is typed, chosen or clicked
    QTest::addColumn<QString>("leave");  // by the close, cancel or save button
    QTest::addColumn<bool>("kept");      // in force after the dialog is left
    QTest::addColumn<bool>("written");   // the settings files changed
    QTest::addColumn<bool>("mailbox");   // a mailbox is set up before the window starts

    struct Dialog {
        const char* name;
        const char* page;
        const char* button;
        const char* box;
        QVariant value;
        bool mailbox = false;
    };
    const Dialog dialogs[] = {
        {"modem from the telephone page", "PhonePage", "ToolButtonTuneModem", "sfDialPrefix",
         u"ATDP"_s},
        {"modem from the fax page", "FaxPage", "ToolButton153", "sfDialPrefix", u"ATDP"_s},
        {"answering machine", "PhonePage", "ToolButtonTunePhone", "MaxLengthEdit", u"45"_s},
        {"fax", "FaxPage", "ToolButton141", "sfStationID", u"+7 495"_s},
        {"fax conversion", "FaxPage", "ToolButton149", "cfEnhTextBox", {}},
        {"speech and reminders", "DiaryPage", "ToolButtonTuneEvent", "TalkSpeed", 120},
        {"IP phone", "VoipPage", "ToolButtonTuneVoIP", "SipPortBox", 0},
        {"ICQ", "IcqPage", "ToolButtonTuneICQ", "UinBox", u"777"_s},
        {"mail", "MailPage", "ToolButtonTuneEmail", "HostIn", u"pop.typed.ru"_s, true},
        {"call filter", "PhonePage", "ToolButtonCallFilter", "KnownRings", 9},
        {"pad outputs", "PadPage", "ToolButtonTuneOutputs", "BrokerHost", u"broker.home"_s},
        {"camera guard", "CameraPage", "ToolButtonTuneGuard", "GuardGap", 90},
    };
    for (const Dialog& dialog : dialogs) {
        for (const auto& [leave, kept, written] :
             {std::tuple{"close", true, false}, std::tuple{"cancel", false, false},
              std::tuple{"save", true, true}})
            QTest::addRow("%s, %s", dialog.name, leave)
                << QString::fromLatin1(dialog.page) << QString::fromLatin1(dialog.button)
                << QString::fromLatin1(dialog.box) << dialog.value << QString::fromLatin1(leave)
                << kept << written << dialog.mailbox;
    }
}

void TestSettings::everySettingsDialogFromTheWindow()
{
    QFETCH(QString, page);
    QFETCH(QString, opens);
    QFETCH(QString, box);
    QFETCH(QVariant, value);
    QFETCH(QString, leave);
    QFETCH(bool, kept);
    QFETCH(bool, written);
    QFETCH(bool, mailbox);
    TestDataFolder folder;
    if (mailbox) {
        AppState app(folder.paths(), folder.filePath(u"key/secret.key"_s));
        HaveMailbox(app);
    }
    ScriptedPrompter prompter;
    TMyDvorlin window(folder.paths(), folder.filePath(u"key/secret.key"_s));
    auto* button = window.findChild<QWidget*>(page)->findChild<QToolButton*>(opens);
    QVERIFY2(button && button->isEnabled(), qPrintable(opens));

    bool changedThere = false;
    bool changedAfter = true;
    const QMap<QString, QByteArray> filesBefore = SettingsFiles(folder.paths());
    QMap<QString, QByteArray> filesThere;
    SettingsDialog* shown = nullptr;
    prompter.answerDialog([&](QDialog& dialog) {
        shown = dynamic_cast<SettingsDialog*>(&dialog);
        if (!shown)
            return int(QDialog::Rejected);
        dialog.show();
        // The same toolbar: close, cancel, save, with the same icons and hints.
        QStringList hints, icons;
        for (QAction* action : shown->toolBar()->actions()) {
            auto* item = qobject_cast<QToolButton*>(shown->toolBar()->widgetForAction(action));
            hints << (item ? item->toolTip() : QString());
            icons << (item ? item->icon().name() : QString());
        }
        [&] {
            QCOMPARE(hints, SettingsDialog::ButtonHints());
            QCOMPARE(icons, (QStringList{u"window-close"_s, u"edit-undo"_s, u"document-save"_s}));
        }();
        QWidget* edited = dialog.findChild<QWidget*>(box);
        if (auto* line = qobject_cast<QLineEdit*>(edited)) {
            line->clear();
            QTest::keyClicks(line, value.toString());
        } else if (auto* spin = qobject_cast<QSpinBox*>(edited)) {
            spin->setValue(value.toInt());
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(edited)) {
            slider->setValue(value.toInt());
        } else if (auto* check = qobject_cast<QAbstractButton*>(edited)) {
            check->click();
        }
        changedThere = shown->changedSinceOpening();
        filesThere = SettingsFiles(folder.paths());
        QToolButton* leaving = leave == u"close"_s    ? shown->closeButton()
                               : leave == u"cancel"_s ? shown->cancelButton()
                                                      : shown->saveButton();
        leaving->click();
        changedAfter = shown->changedSinceOpening();
        return dialog.result();
    });
    button->click();
    QVERIFY2(shown, "no settings dialog came up");
    QVERIFY(!shown->isVisible());
    // In force at once, unsaved while the dialog is up.
    QVERIFY(changedThere);
    QCOMPARE(filesThere, filesBefore);
    QCOMPARE(changedAfter, kept);
    QCOMPARE(SettingsFiles(folder.paths()) != filesBefore, written);
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
