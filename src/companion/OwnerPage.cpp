// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/OwnerPage.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "platform/files/FileUtil.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextCodec.h"
#include "ui/prompts/Prompter.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kSection = QStringLiteral("MAIN");

// The fifteen data edits: label, edit name, settings key; the first nine are private, the
// rest the workplace.
const struct {
    const char* label;
    const char* edit;
    const char* key;
} kData[] = {{"Фамилия", "sEdit9", "FAMILY"},       {"Имя", "sEdit10", "NAME"},
             {"Отчество", "sEdit11", "SURNAME"},    {"Адрес", "sEdit12", "HOMEADRES"},
             {"Телефон", "sEdit13", "HOMEPHONE"},   {"Факс", "sEdit14", "HOMEFAX"},
             {"Мобильный", "sEdit15", "HOMEMOBIL"}, {"E-Mail", "sEdit16", "HOMEEMAIL"},
             {"WWW", "sEdit17", "HOMEWWW"},         {"Фирма", "sEdit18", "JOB"},
             {"Адрес", "sEdit19", "JOBADRES"},      {"Телефон", "sEdit20", "JOBPHONE"},
             {"Факс", "sEdit21", "JOBFAX"},         {"E-Mail", "sEdit22", "JOBEMAIL"},
             {"WWW", "sEdit23", "JOBWWW"}};

QLineEdit* passwordEdit(const char* name, QWidget* parent, bool digitsOnly)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    // Blanks never belong to a password: they go as soon as they are typed or pasted.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        if (text.contains(u' ')) {
            QString cleaned = text;
            edit->setText(cleaned.remove(u' '));
        }
    });
    if (digitsOnly)
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

OwnerPage::OwnerPage(QWidget* parent)
    : PageFrame(QStringLiteral("OwnerPage"), parent)
{
    m_save = new QToolButton(toolBar());
    m_save->setObjectName(QStringLiteral("ToolButton66"));
    m_save->setToolTip(QStringLiteral("Сохранить настройки"));
    m_save->setIcon(QIcon::fromTheme(QStringLiteral("document-save")));
    toolBar()->addWidget(m_save);
    connect(m_save, &QToolButton::clicked, this, &OwnerPage::save);

    auto* personal = new QGroupBox(QStringLiteral("Персональные данные"), this);
    auto* grid = new QGridLayout(personal);
    int i = 0;
    for (const auto& row : kData) {
        auto* edit = new QLineEdit(personal);
        edit->setObjectName(QString::fromLatin1(row.edit));
        m_data.insert(QString::fromLatin1(row.key), edit);
        // Private data on the left, the workplace on the right.
        const int column = i < 9 ? 0 : 2;
        const int line = i < 9 ? i : i - 9;
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), personal), line, column);
        grid->addWidget(edit, line, column + 1);
        ++i;
    }

    auto passwords = [this](const QString& caption, QLineEdit* first, QLineEdit* second) {
        auto* group = new QGroupBox(caption, this);
        auto* form = new QFormLayout(group);
        form->addRow(QStringLiteral("Пароль"), first);
        form->addRow(QStringLiteral("Повтор"), second);
        return group;
    };
    m_main1 = passwordEdit("MainPWD1", this, false);
    m_main2 = passwordEdit("MainPWD2", this, false);
    m_phone1 = passwordEdit("PhonePWD1", this, true);
    m_phone2 = passwordEdit("PhonePWD2", this, true);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(passwords(QStringLiteral("Пароль главный"), m_main1, m_main2));
    QGroupBox* phoneGroup = passwords(QStringLiteral("Пароль пульта"), m_phone1, m_phone2);
    // A short code that switches the house is found by trying: the page says so while it is
    // typed.
    m_phoneWarning =
        new QLabel(QStringLiteral("Пароль короче 4 цифр легко подобрать по телефону."), phoneGroup);
    m_phoneWarning->setObjectName(QStringLiteral("PhonePasswordWarning"));
    m_phoneWarning->setWordWrap(true);
    m_phoneWarning->hide();
    static_cast<QFormLayout*>(phoneGroup->layout())->addRow(m_phoneWarning);
    connect(m_phone1, &QLineEdit::textChanged, m_phoneWarning, [this](const QString& text) {
        m_phoneWarning->setVisible(!text.isEmpty() && text.size() < kShortestPhonePassword);
    });
    passwordRow->addWidget(phoneGroup);

    content()->addWidget(personal);
    content()->addLayout(passwordRow);
    content()->addStretch(1);
    // Shown across the foot of the page while the tables are re-enciphered, with the button
    // that stops it.
    m_gauge = MakeGauge(QStringLiteral("GaugeMain"), this);
    m_gauge->setMinimumWidth(0);
    m_gauge->setMaximumWidth(QWIDGETSIZE_MAX);
    m_cancel = new QPushButton(QStringLiteral("Прервать"), this);
    m_cancel->setObjectName(QStringLiteral("RekeyCancel"));
    m_cancel->setToolTip(QStringLiteral("Оставить таблицы под прежним паролем"));
    m_cancel->hide();
    auto* foot = new QHBoxLayout;
    foot->addWidget(m_gauge, 1);
    foot->addWidget(m_cancel);
    content()->addLayout(foot);
}

bool OwnerPage::attach(AppState& state, QString* error)
{
    m_state = &state;
    if (!m_change) {
        m_change = new MainPasswordChange(state, this);
        connect(m_change, &MainPasswordChange::progress, m_gauge, [this](int percent) {
            m_gauge->setValue(percent);
            // The last table is being copied: what follows is the replacement, never cut short.
            if (percent >= 100)
                m_cancel->setEnabled(false);
        });
        connect(m_change, &MainPasswordChange::finished, this, &OwnerPage::rekeyEnded);
        connect(m_cancel, &QPushButton::clicked, m_change, [this] {
            m_cancel->setEnabled(false);
            m_change->cancel();
        });
    }
    const IniFile ini(state.paths.IniFile);
    for (auto it = m_data.cbegin(); it != m_data.cend(); ++it)
        it.value()->setText(TrimBlanks(ini.readString(kSection, it.key(), QString())));
    // The two passwords are read apart, so that a telephone password that cannot be unwrapped
    // (a key file of another user, a damaged value) leaves the main one readable.
    QString main;
    QString phone;
    ConfigTable::ReadText(state, QStringLiteral("FMAINPWD"), &main, nullptr);
    QString reason;
    m_phoneUnreadable = !ConfigTable::ReadText(state, QStringLiteral("FPHONEPWD"), &phone, &reason);
    m_main1->setText(main);
    m_main2->setText(main);
    m_phone1->setText(phone);
    m_phone2->setText(phone);
    if (m_phoneUnreadable && error)
        *error = QStringLiteral("Сохранённый пароль пульта не удаётся прочитать (%1). Он "
                                "останется прежним, пока на странице \"Имя\" не будет "
                                "сохранён новый.")
                     .arg(reason);
    return !m_phoneUnreadable;
}

QString OwnerPage::phonePassword() const
{
    return m_phone1->text();
}

bool OwnerPage::isSaving() const
{
    return m_change && m_change->isRunning();
}

bool OwnerPage::save()
{
    if (!m_state || isSaving())
        return false;
    Prompter& prompter = Prompter::current();
    if (m_main1->text() != m_main2->text()) {
        prompter.inform(QStringLiteral("Главные пароли не совпадают. Введите снова!"),
                        QStringLiteral("MyDvorlin"), PromptIcon::Warning, this);
        return false;
    }
    if (m_phone1->text() != m_phone2->text()) {
        prompter.inform(QStringLiteral("Телефонные пароли не совпадают. Введите снова!"),
                        QStringLiteral("MyDvorlin"), PromptIcon::Warning, this);
        return false;
    }
    Entries entries;
    entries.mainPassword = m_main1->text();
    entries.phonePassword = m_phone1->text();
    entries.phoneTyped = !m_phone1->text().isEmpty() || !m_phone2->text().isEmpty();
    for (const auto& row : kData) {
        const QString key = QString::fromLatin1(row.key);
        entries.data.append({key, m_data.value(key)->text()});
    }
    const QString main = TrimBlanks(entries.mainPassword);
    if (main == m_state->MainPassword) {
        const bool saved = store(entries);
        emit saveFinished(saved);
        return saved;
    }
    // The gauge shows how far the re-key has come while it runs; the rest of the save waits
    // for its end.
    m_gauge->setValue(0);
    m_gauge->show();
    m_cancel->setEnabled(true);
    m_cancel->show();
    m_save->setEnabled(false);
    QString error;
    if (!m_change->start(main, &error)) {
        rekeyEnded(false, false, error);
        return false;
    }
    m_pending = entries;
    return true;
}

void OwnerPage::rekeyEnded(bool changed, bool cancelled, const QString& error)
{
    if (changed)
        m_gauge->setValue(100);
    m_gauge->hide();
    m_gauge->setValue(0);
    m_cancel->hide();
    m_save->setEnabled(true);
    const Entries entries = std::exchange(m_pending, {});
    if (!changed) {
        // Stopped by the user, the tables stay as they were and nothing else is saved.
        if (!cancelled)
            Prompter::current().inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
        emit saveFinished(false);
        return;
    }
    emit saveFinished(store(entries));
}

bool OwnerPage::store(const Entries& entries)
{
    Prompter& prompter = Prompter::current();
    QString error;
    QList<QPair<QString, QString>> passwords = {{QStringLiteral("FMAINPWD"), entries.mainPassword}};
    // A stored telephone password that could not be read is not overwritten with blanks.
    if (!m_phoneUnreadable || entries.phoneTyped)
        passwords.append({QStringLiteral("FPHONEPWD"), entries.phonePassword});
    if (!ConfigTable::Write(*m_state, passwords, &error)) {
        prompter.inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
        return false;
    }
    if (entries.phoneTyped)
        m_phoneUnreadable = false;
    IniFile ini(m_state->paths.IniFile);
    // In the order of the page: keys missing from the file are appended in that order, and
    // the ones there keep their places.
    for (const auto& [key, text] : entries.data) {
        if (!ini.writeString(kSection, key, text, &error)) {
            prompter.inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
            return false;
        }
    }
    return true;
}
