// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailSettings.h"

namespace {

const QString kNoMailboxes =
    QStringLiteral("Почтовых ящиков нет: добавьте ящик кнопкой «Новый адрес».");

} // namespace

MailAccount SampleMailAccount()
{
    MailAccount sample;
    sample.hostIn = QStringLiteral("pop.example.ru");
    sample.portIn = QStringLiteral("110");
    sample.userIn = QStringLiteral("имя_пользователя");
    sample.hostOut = QStringLiteral("smtp.example.ru");
    sample.portOut = QStringLiteral("25");
    return sample;
}

MailSettings::MailSettings(const MailAccounts& accounts, QObject* parent)
    : SettingsAreaOf(parent)
    , m_accounts(accounts)
{
    setRead({-1, SampleMailAccount()});
}

void MailSettings::apply(const QStringList& addresses, const MailValues& values)
{
    const bool listChanged = addresses != m_addresses;
    m_addresses = addresses;
    if (!(values == this->values()))
        set(values);
    else if (listChanged)
        emit changed(); // a dialog shows the list again
}

void MailSettings::putInForce(int position, const MailAccount& account)
{
    QStringList addresses = m_addresses;
    if (position < addresses.size())
        addresses[position] = account.email;
    apply(addresses, {position, account});
}

bool MailSettings::read(int position, QString* error)
{
    QStringList addresses;
    if (!m_accounts.addresses(&addresses, error))
        return false;
    bool ok = true;
    if (position >= 0 && position < addresses.size()) {
        apply(addresses, values());
        ok = load(position, error);
    } else {
        MailValues first = values();
        if (!addresses.isEmpty()) {
            first.position = 0;
            first.account.email = addresses.first();
        }
        apply(addresses, first);
    }
    setRead(values());
    return ok;
}

bool MailSettings::load(int position, QString* error)
{
    MailAccount account;
    const bool ok = m_accounts.load(position, true, &account, error);
    if (!ok && account.email.isEmpty() && account.hostIn.isEmpty())
        return false;
    putInForce(position, account);
    return ok;
}

bool MailSettings::reload(QString* error)
{
    const int position = values().position;
    if (position < 0)
        return true;
    MailAccount account;
    error->clear();
    const bool ok = m_accounts.load(position, false, &account, error);
    if (account.email.isEmpty() && !error->isEmpty())
        return false;
    // The filters stay as they came with the mailbox.
    account.filters = values().account.filters;
    putInForce(position, account);
    return ok;
}

bool MailSettings::lists(const QString& email) const
{
    for (const QString& listed : m_addresses)
        if (listed.compare(email, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool MailSettings::append(const QString& email, QString* error)
{
    if (!m_accounts.append(email, error))
        return false;
    // The values shown stay: a following save writes them into the new mailbox.
    MailValues added = values();
    added.position = int(m_addresses.size());
    added.account.email = email;
    apply(m_addresses + QStringList{email}, added);
    return true;
}

bool MailSettings::rename(const QString& email, QString* error)
{
    const int position = values().position;
    if (position < 0)
        return true;
    if (!m_accounts.rename(position, email, error))
        return false;
    if (marked().position == position) {
        MailValues mark = marked();
        mark.account.email = email;
        setMarked(mark);
    }
    MailAccount renamed = values().account;
    renamed.email = email;
    putInForce(position, renamed);
    return true;
}

bool MailSettings::remove(QString* error)
{
    const int position = values().position;
    if (position < 0)
        return true;
    if (!m_accounts.remove(position, error))
        return false;
    QStringList addresses = m_addresses;
    addresses.removeAt(position);
    bool ok = true;
    if (addresses.isEmpty()) {
        // The last mailbox is gone: nothing of it stays in force.
        MailValues none{-1, SampleMailAccount()};
        none.account.longestMessageMb = values().account.longestMessageMb;
        apply(addresses, none);
    } else {
        // The neighbour is listed in its place, and comes in force when it can be read.
        const int next = std::min(position, int(addresses.size()) - 1);
        MailValues neighbour = values();
        neighbour.position = next;
        neighbour.account.email = addresses.at(next);
        apply(addresses, neighbour);
        ok = load(next, error);
    }
    MailValues mark = marked();
    if (mark.position == position)
        mark = values();
    else if (mark.position > position)
        --mark.position;
    setMarked(mark);
    return ok;
}

bool MailSettings::save(QString* error)
{
    if (values().position < 0) {
        *error = kNoMailboxes;
        return false;
    }
    return m_accounts.save(values().position, values().account, error);
}

bool MailSettings::accountFor(const QString& address, MailAccount* account, QString* error)
{
    if (values().account.email.trimmed().compare(address, Qt::CaseInsensitive) == 0) {
        *account = values().account;
        return true;
    }
    QStringList addresses;
    if (!m_accounts.addresses(&addresses, error))
        return false;
    for (int position = 0; position < addresses.size(); ++position)
        if (addresses.at(position).compare(address, Qt::CaseInsensitive) == 0)
            return m_accounts.load(position, false, account, error);
    *error = QStringLiteral("Почтового ящика «%1» нет в настройках E-Mail.").arg(address);
    return false;
}
