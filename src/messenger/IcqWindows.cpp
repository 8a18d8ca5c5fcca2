// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqWindows.h"

#include "messenger/IcqDirectory.h"
#include "ui/prompts/Prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A window of its own over the page, gone when closed.
void MakeWindow(QWidget* window, const QString& caption, bool deleteOnClose = true)
{
    window->setWindowFlag(Qt::Window);
    window->setWindowTitle(caption);
    window->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
}

QTextEdit* Memo(QWidget* parent, const QString& text)
{
    auto* memo = new QTextEdit(parent);
    memo->setReadOnly(true);
    memo->setPlainText(text);
    return memo;
}

QTreeWidget* NameValueList(const QString& name, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Значение")});
    list->setRootIsDecorated(false);
    return list;
}

// Fills a list with the entries "name=value" that have both sides.
void FillEntries(QTreeWidget* list, const QStringList& entries)
{
    list->clear();
    for (const QString& text : entries)
        if (const auto entry = IcqEntry(text))
            new QTreeWidgetItem(list, {entry->first, entry->second});
}

} // namespace

QGroupBox* IcqGroupBox(const QString& caption, QWidget* inside, QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(box);
    inside->setParent(box);
    layout->addWidget(inside);
    return box;
}

TAutoAwayForm::TAutoAwayForm(const QString& number, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    MakeWindow(this, number + QStringLiteral(": away-message"));
    setObjectName(QStringLiteral("TAutoAwayForm"));
    m_memo = Memo(this, text);
    (new QVBoxLayout(this))->addWidget(m_memo);
    resize(320, 160);
}

QString TAutoAwayForm::text() const
{
    return m_memo->toPlainText();
}

TUserInfoForm::TUserInfoForm(const QString& number, QWidget* parent)
    : QWidget(parent)
    , m_number(number)
{
    MakeWindow(this, QStringLiteral("Info about ") + number);
    setObjectName(QStringLiteral("TUserInfoForm"));
    auto* tabs = new QTabWidget(this);

    auto* general = new QWidget(tabs);
    auto* generalLayout = new QHBoxLayout(general);
    generalLayout->addWidget(
        group(QStringLiteral("Main"),
              {QStringLiteral("UIN:"), QStringLiteral("NickName:"), QStringLiteral("First name:"),
               QStringLiteral("Last name:"), QStringLiteral("Email:")}));
    generalLayout->addWidget(
        group(QStringLiteral("Living"),
              {QStringLiteral("Street:"), QStringLiteral("City:"), QStringLiteral("Contry:"),
               QStringLiteral("Zip:"), QStringLiteral("Timezone:")}));
    QWidget* other = group(QStringLiteral("Other"),
                           {QStringLiteral("Age:"), QStringLiteral("Gender:"),
                            QStringLiteral("Homepage:"), QStringLiteral("Date of birth:"),
                            QStringLiteral("Cellular:"), QStringLiteral("Language1:"),
                            QStringLiteral("Language2:"), QStringLiteral("Language3:")});
    m_update = new QPushButton(QStringLiteral("&Update"), other);
    static_cast<QFormLayout*>(other->layout())->addRow(m_update);
    generalLayout->addWidget(other);
    tabs->addTab(general, QStringLiteral("General"));

    auto* work = new QWidget(tabs);
    (new QVBoxLayout(work))
        ->addWidget(
            group(QStringLiteral("Work Info"),
                  {QStringLiteral("City:"), QStringLiteral("State:"), QStringLiteral("Phone:"),
                   QStringLiteral("Fax:"), QStringLiteral("Address:"), QStringLiteral("Zip:"),
                   QStringLiteral("Country:"), QStringLiteral("Company:"),
                   QStringLiteral("Department:"), QStringLiteral("Position:"),
                   QStringLiteral("Occupation:"), QStringLiteral("Homepage:")}));
    tabs->addTab(work, QStringLiteral("Work"));

    auto* past = new QWidget(tabs);
    auto* pastLayout = new QVBoxLayout(past);
    m_pasts = NameValueList(QStringLiteral("Pasts"), past);
    m_affiliations = NameValueList(QStringLiteral("Affiliations"), past);
    pastLayout->addWidget(IcqGroupBox(QStringLiteral("Pasts"), m_pasts, past));
    pastLayout->addWidget(IcqGroupBox(QStringLiteral("Affiliations"), m_affiliations, past));
    tabs->addTab(past, QStringLiteral("Past"));

    auto* about = new QWidget(tabs);
    auto* aboutLayout = new QVBoxLayout(about);
    m_about = Memo(about, {});
    m_about->setObjectName(QStringLiteral("About"));
    m_interests = NameValueList(QStringLiteral("Interests"), about);
    aboutLayout->addWidget(IcqGroupBox(QStringLiteral("About"), m_about, about));
    aboutLayout->addWidget(IcqGroupBox(QStringLiteral("Interests"), m_interests, about));
    tabs->addTab(about, QStringLiteral("About"));

    (new QVBoxLayout(this))->addWidget(tabs);
    resize(780, 360);
    set(QStringLiteral("Main"), QStringLiteral("UIN:"), number);
    connect(m_update, &QPushButton::clicked, this, [this] { emit updateRequested(m_number); });
}

QWidget* TUserInfoForm::group(const QString& title, const QStringList& captions)
{
    auto* box = new QGroupBox(title, this);
    auto* form = new QFormLayout(box);
    for (const QString& caption : captions) {
        auto* value = new QLineEdit(box);
        value->setReadOnly(true);
        form->addRow(caption, value);
        m_fields.insert(title + u'/' + caption, value);
    }
    return box;
}

void TUserInfoForm::set(const QString& group, const QString& caption, const QString& value)
{
    if (QLineEdit* field = m_fields.value(group + u'/' + caption)) {
        field->setText(value);
        field->setCursorPosition(0);
    }
}

QString TUserInfoForm::field(const QString& group, const QString& caption) const
{
    const QLineEdit* field = m_fields.value(group + u'/' + caption);
    return field ? field->text() : QString();
}

void TUserInfoForm::showGeneral(const IcqGeneralInfo& info)
{
    const QString main = QStringLiteral("Main");
    const QString living = QStringLiteral("Living");
    set(main, QStringLiteral("UIN:"), info.number);
    set(main, QStringLiteral("NickName:"), info.nick);
    set(main, QStringLiteral("First name:"), info.first);
    set(main, QStringLiteral("Last name:"), info.last);
    set(main, QStringLiteral("Email:"), info.email);
    set(living, QStringLiteral("Street:"), info.street);
    set(living, QStringLiteral("City:"), info.city);
    set(living, QStringLiteral("Contry:"), info.country);
    set(living, QStringLiteral("Zip:"), info.zip);
    set(living, QStringLiteral("Timezone:"), IcqTimezoneText(info.timezone));
    set(QStringLiteral("Other"), QStringLiteral("Cellular:"), info.cellular);
}

void TUserInfoForm::showMore(const IcqMoreInfo& info)
{
    const QString other = QStringLiteral("Other");
    set(other, QStringLiteral("Age:"), QString::number(info.age));
    set(other, QStringLiteral("Gender:"), IcqGenderName(info.gender));
    set(other, QStringLiteral("Homepage:"), info.homepage);
    set(other, QStringLiteral("Date of birth:"),
        QStringLiteral("%1/%2/%3").arg(info.birthYear).arg(info.birthMonth).arg(info.birthDay));
    set(other, QStringLiteral("Language1:"), info.language1);
    set(other, QStringLiteral("Language2:"), info.language2);
    set(other, QStringLiteral("Language3:"), info.language3);
}

void TUserInfoForm::showWork(const IcqWorkInfo& info)
{
    const QString work = QStringLiteral("Work Info");
    const std::pair<const char*, QString> fields[] = {{"City:", info.city},
                                                      {"State:", info.state},
                                                      {"Phone:", info.phone},
                                                      {"Fax:", info.fax},
                                                      {"Address:", info.address},
                                                      {"Zip:", info.zip},
                                                      {"Country:", info.country},
                                                      {"Company:", info.company},
                                                      {"Department:", info.department},
                                                      {"Position:", info.position},
                                                      {"Occupation:", info.occupation},
                                                      {"Homepage:", info.homepage}};
    for (const auto& [caption, value] : fields)
        set(work, QString::fromLatin1(caption), value);
}

void TUserInfoForm::showAbout(const QString& text)
{
    m_about->setPlainText(text);
}

void TUserInfoForm::showInterests(const QStringList& entries)
{
    FillEntries(m_interests, entries);
}

void TUserInfoForm::showBackground(const QStringList& pasts, const QStringList& affiliations)
{
    FillEntries(m_pasts, pasts);
    FillEntries(m_affiliations, affiliations);
}

TUserRegNewForm::TUserRegNewForm(QWidget* parent)
    : QWidget(parent)
{
    MakeWindow(this, QStringLiteral("UserRegNew"));
    setObjectName(QStringLiteral("TUserRegNewForm"));
    auto* form = new QFormLayout(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_retype = new QLineEdit(this);
    m_retype->setEchoMode(QLineEdit::Password);
    m_continue = new QPushButton(QStringLiteral("Continue Registration"), this);
    form->addRow(QStringLiteral("Password of new UIN:"), m_password);
    form->addRow(QStringLiteral("Retype password:"), m_retype);
    form->addRow(m_continue);
    connect(m_continue, &QPushButton::clicked, this, &TUserRegNewForm::continueRegistration);
}

void TUserRegNewForm::continueRegistration()
{
    if (m_password->text() != m_retype->text()) {
        Prompter::current().inform(QStringLiteral("Please check your passwords!"),
                                   QStringLiteral("Error!"), PromptIcon::Error, this);
        return;
    }
    const QString password = m_password->text();
    close();
    emit registrationRequested(password);
}

TUserRegForm::TUserRegForm(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    MakeWindow(this, QStringLiteral("Регистрация в ICQ"));
    setObjectName(QStringLiteral("TUserRegForm"));
    m_memo = Memo(this, text);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(360, 180);
}

QString TUserRegForm::text() const
{
    return m_memo->toPlainText();
}
