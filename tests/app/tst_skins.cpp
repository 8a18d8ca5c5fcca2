// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SkinCatalog.h"
#include "app/TInfoStart.h"
#include "app/TInputPWD.h"
#include "support/TestDataFolder.h"
#include "ui/IconTheme.h"
#include "ui/ToolButtons.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Every shipped skin, and the plain look, keeps toolbars legible: icons stand out from the
// toolbar's background, and a pressed (checked) button looks pressed.
class TestSkins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpIconTheme(); }
    void cleanup() { qApp->setStyleSheet(QString()); }
    void iconsStandOutFromTheToolbar_data() { looks(); }
    void iconsStandOutFromTheToolbar();
    void checkedButtonsLookPressed_data() { looks(); }
    void checkedButtonsLookPressed();
    void splashLooksTheSameUnderEverySkin_data() { looks(); }
    void splashLooksTheSameUnderEverySkin();
    void theSavedSkinIsWornFromTheStart();
    void passwordPromptSaysWhatToType();

private:
    static void looks();
    static void applyLook(const QString& sheet);
};

void TestSkins::looks()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << QString();
    const QList<SkinInfo> skins = ListSkins(QStringLiteral(SHIPPED_SKINS));
    QVERIFY(skins.size() >= 3);
    for (const SkinInfo& skin : skins) {
        QString error;
        const QString sheet = LoadSkinStyleSheet(skin, &error);
        QVERIFY2(!sheet.isEmpty(), qPrintable(error));
        QTest::newRow(skin.name.toUtf8().constData()) << sheet;
    }
}

void TestSkins::applyLook(const QString& sheet)
{
    ApplyLook(sheet);
}

void TestSkins::iconsStandOutFromTheToolbar()
{
    QFETCH(QString, sheet);
    applyLook(sheet);
    QToolBar bar;
    const QList<QToolButton*> buttons = AddToolButtons(
        &bar, {{"SaveButton", "document-save", ""}, {"Print", "document-print", ""}});
    bar.resize(200, 40);
    bar.ensurePolished();
    const QImage picture = bar.grab().toImage();
    const QColor background = picture.pixelColor(picture.width() - 10, picture.height() / 2);
    for (QToolButton* button : buttons) {
        const QRect icon(button->geometry().center() - QPoint(8, 8), QSize(16, 16));
        int inked = 0;
        double strongest = 1;
        for (int y = icon.top(); y <= icon.bottom(); ++y) {
            for (int x = icon.left(); x <= icon.right(); ++x) {
                const double contrast = ContrastRatio(picture.pixelColor(x, y), background);
                strongest = std::max(strongest, contrast);
                if (contrast >= 3.0)
                    ++inked;
            }
        }
        QVERIFY2(strongest >= 4.5 && inked >= 20,
                 qPrintable(QStringLiteral("%1: contrast %2, %3 pixels")
                                .arg(button->objectName())
                                .arg(strongest)
                                .arg(inked)));
    }
}

void TestSkins::checkedButtonsLookPressed()
{
    QFETCH(QString, sheet);
    applyLook(sheet);
    QToolBar bar;
    QAction* bold =
        bar.addAction(QIcon::fromTheme(QStringLiteral("format-text-bold")), QStringLiteral("Ж"));
    bold->setCheckable(true);
    bar.resize(120, 40);
    bar.ensurePolished();
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(bold));
    QVERIFY(button);
    const QImage unchecked = bar.grab().toImage(); // laid out by now
    // A point of the button away from its icon.
    const QPoint edge = button->geometry().topLeft() + QPoint(3, button->height() / 2);
    const QColor off = unchecked.pixelColor(edge);
    bold->setChecked(true);
    const QColor on = bar.grab().toImage().pixelColor(edge);
    QVERIFY2(ContrastRatio(on, off) >= 1.25,
             qPrintable(QStringLiteral("%1 against %2").arg(on.name(), off.name())));
}

void TestSkins::splashLooksTheSameUnderEverySkin()
{
    QFETCH(QString, sheet);
    auto linkArea = [] {
        TInfoStart splash(QStringLiteral("https://example.org"));
        splash.ensurePolished();
        return splash.grab().toImage().copy(QRect(0, 250, 350, 32));
    };
    applyLook(QString());
    const QImage plain = linkArea();
    applyLook(sheet);
    QCOMPARE(linkArea(), plain);
}

void TestSkins::theSavedSkinIsWornFromTheStart()
{
    const QString skins = QStringLiteral(SHIPPED_SKINS);
    TestDataFolder folder;
    const QString ini = folder.filePath(QStringLiteral("dvorlin.ini"));
    QString retro;
    for (const SkinInfo& skin : ListSkins(skins)) {
        if (skin.name == u"Retro")
            retro = LoadSkinStyleSheet(skin);
    }
    QVERIFY(!retro.isEmpty());
    // No settings yet: Retro, the engine on.
    QCOMPARE(SavedSkinStyleSheet(skins, ini), retro);
    folder.write(QStringLiteral("dvorlin.ini"), "[SKINS]\nNAME=Graphite\nCHECK=1\n");
    QVERIFY(SavedSkinStyleSheet(skins, ini).contains(QStringLiteral("Graphite")));
    folder.write(QStringLiteral("dvorlin.ini"), "[SKINS]\nNAME=Graphite\nCHECK=0\n");
    QCOMPARE(SavedSkinStyleSheet(skins, ini), QString());
    folder.write(QStringLiteral("dvorlin.ini"), "[SKINS]\nNAME=Nowhere\n");
    QCOMPARE(SavedSkinStyleSheet(skins, ini), QString());
}

void TestSkins::passwordPromptSaysWhatToType()
{
    TInputPWD prompt;
    auto* label = prompt.findChild<QLabel*>(QStringLiteral("PasswordLabel"));
    QVERIFY(label);
    QVERIFY(label->text().contains(QStringLiteral("пароль")));
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Password"));
}

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
