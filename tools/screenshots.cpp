// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a picture of every sub-page of the main window, so that the program can be looked at
// without a display:  screenshots SHIPPED_DATA_FOLDER OUTPUT_FOLDER
// The program runs on a fresh copy of its shipped data in a temporary folder.
#include "app/TMyDvorlin.h"
#include "core/AppState.h"
#include "messenger/IcqPage.h"
#include "messenger/IcqWindows.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/TasksPage.h"
#include "platform/paths/DataPaths.h"
#include "telephony/DeviceSelection.h"
#include "telephony/MessageInfo.h"
#include "telephony/engine/WaveFile.h"

#include "app/SkinCatalog.h"
#include "ui/IconTheme.h"
#include "ui/Russian.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Every sub-page and every dialog the pages own, as PNG files in the folder.
int savePictures(TMyDvorlin& window, const QString& folder)
{
    QDir().mkpath(folder);
    int saved = 0;
    for (int top = 0; top < window.topPages()->count(); ++top) {
        window.topPages()->setCurrentIndex(top);
        QTabWidget* pages = window.subPages(top);
        for (int sub = 0; sub < pages->count(); ++sub) {
            pages->setCurrentIndex(sub);
            QApplication::processEvents();
            window.idle();
            const QString file = QStringLiteral("%1/page-%2-%3.png").arg(folder).arg(top).arg(sub);
            if (window.grab().save(file)) {
                std::printf("%s  %s / %s\n", file.toUtf8().constData(),
                            window.topPages()->tabText(top).toUtf8().constData(),
                            pages->tabText(sub).toUtf8().constData());
                ++saved;
            }
        }
    }
    // The record dialogs are made when first needed: made here so that they are pictured too.
    for (auto* page : window.findChildren<DiaryPage*>())
        page->editor();
    for (auto* page : window.findChildren<TasksPage*>())
        page->editor();
    for (auto* page : window.findChildren<ContactsPage*>())
        page->editor();
    // The line's device selection is made when asked for: made here, with a sample account.
    AppState& state = window.state();
    SipAccount sample;
    sample.name = QStringLiteral("Дом");
    sample.registrar = QStringLiteral("sip.example.ru");
    sample.user = QStringLiteral("201");
    sample.displayName = QStringLiteral("Квартира");
    sample.password = QStringLiteral("пароль");
    QString error;
    SaveSipAccounts(state.paths.IniFile, state.secrets, {sample}, &error);
    auto* devices = new DeviceSelection(state.paths.IniFile, state.secrets, sample.name,
                                        QStringLiteral("Дом: зарегистрирована"), &window);
    // The dialogs the pages own.
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        dialog->show();
        QApplication::processEvents();
        const QString file = QStringLiteral("%1/dialog-%2.png").arg(folder, dialog->objectName());
        if (dialog->grab().save(file)) {
            std::printf("%s  %s\n", file.toUtf8().constData(),
                        dialog->windowTitle().toUtf8().constData());
            ++saved;
        }
        dialog->hide();
    }
    delete devices;
    // The messenger's windows, with sample contents.
    for (auto* page : window.findChildren<IcqPage*>()) {
        if (!page->findChildren<TUserInfoForm*>().isEmpty())
            continue; // made for an earlier skin
        auto* info = new TUserInfoForm(QStringLiteral("123456"), page);
        IcqGeneralInfo general;
        general.number = QStringLiteral("123456");
        general.nick = QStringLiteral("Анюта");
        general.country = QStringLiteral("Россия");
        general.timezone = -6;
        info->showGeneral(general);
        new TAutoAwayForm(QStringLiteral("123456"), QStringLiteral("Ушла на обед"), page);
        new TUserRegNewForm(page);
        new TUserRegForm(QStringLiteral("Success! New UIN was granted: \n7654321"), page);
    }
    // Windows of their own the pages keep.
    for (QWidget* other : window.findChildren<QWidget*>()) {
        if (!other->isWindow() || qobject_cast<QDialog*>(other) || qobject_cast<QMenu*>(other) ||
            other->objectName().isEmpty())
            continue;
        other->show();
        QApplication::processEvents();
        const QString file = QStringLiteral("%1/window-%2.png").arg(folder, other->objectName());
        if (other->grab().save(file)) {
            std::printf("%s  %s\n", file.toUtf8().constData(),
                        other->windowTitle().toUtf8().constData());
            ++saved;
        }
        other->hide();
    }
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    UseRussian(app);
    SetUpIconTheme();
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fputs("usage: screenshots SHIPPED_DATA_FOLDER OUTPUT_FOLDER [SKIN|all]\n", stderr);
        return 2;
    }
    QTemporaryDir data;
    CopyMissingFiles(args.at(1), data.path());
    QDir().mkpath(data.filePath(QStringLiteral("tmp")));

    // Two messages on the answering machine, one of them not yet heard.
    const QString messages = data.filePath(QStringLiteral("TEL"));
    QDir().mkpath(messages);
    const struct {
        const char* file;
        const char* number;
        const char* name;
        QDateTime received;
        bool played;
    } calls[] = {
        {"Call20261214183005.wav", "+74951234567", "Иван Петров",
         QDateTime(QDate(2026, 12, 14), QTime(18, 30, 5)), true},
        {"Call20261215093000.wav", "201", "", QDateTime(QDate(2026, 12, 15), QTime(9, 30)), false},
    };
    for (const auto& call : calls) {
        const QString wave = messages + u'/' + QString::fromLatin1(call.file);
        QString error;
        WriteLineWave(wave, std::vector<int16_t>(8000 * 14), true, &error);
        WriteMessageInfo(wave,
                         {QString::fromUtf8(call.number), QString::fromUtf8(call.name),
                          call.received, 14.0, call.played},
                         &error);
    }

    TMyDvorlin window(DataPaths::forFolder(data.path(), data.filePath(QStringLiteral("tmp"))),
                      data.filePath(QStringLiteral("secret.key")));
    window.show();
    QApplication::processEvents();

    // Without a skin named, the look the program starts with; "all" takes the plain look and
    // then every shipped skin, each into a folder of its own.
    QList<std::pair<QString, QString>> looks; // folder, skin's style sheet
    const QString asked = args.size() == 4 ? args.at(3) : QString();
    if (asked.isEmpty() || asked == u"all")
        looks.append({args.at(2), QString()});
    for (const SkinInfo& skin : ListSkins(data.filePath(QStringLiteral("Skins")))) {
        if (asked == u"all" || skin.name.compare(asked, Qt::CaseInsensitive) == 0)
            looks.append({args.at(2) + u'/' + skin.name, LoadSkinStyleSheet(skin)});
    }
    if (looks.isEmpty()) {
        std::fprintf(stderr, "no skin named %s\n", asked.toUtf8().constData());
        return 2;
    }
    int saved = 0;
    for (const auto& [folder, sheet] : std::as_const(looks)) {
        ApplyLook(sheet);
        saved += savePictures(window, folder);
    }
    window.topPages()->setCurrentIndex(0);
    window.close();
    return saved > 0 ? 0 : 1;
}
