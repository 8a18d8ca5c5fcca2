// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailAccounts.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailModule.h"
#include "mail/engine/Pop3Client.h"
#include "mail/engine/SmtpClient.h"
#include "platform/dbf/TableLayer.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QUrl>

namespace {

// Keeps a mailbox in two places: its record in a DBF table, and its security choices and the
// message size limit in the settings file. The table operations share the one table object in
// AppState; each opens it, works and closes it again, also after a failure, so they must not be
// nested. Loading joins both places and unwraps the passwords, while saving, renaming and removing
// write to both, one step after the other, and stop at the first failure. Sending does not touch
// the table: it turns an account already loaded into an SMTP job.
const QString kEmail = QStringLiteral("EMAIL");
const QString kPasswordIn = QStringLiteral("PASSWORDIN");
const QString kPasswordOut = QStringLiteral("PASSWORDOU");

// The fields Save writes, with the account member each comes from.
const QList<std::pair<QString, QString MailAccount::*>>& SavedFields()
{
    // load() and save() both walk this list, so an entry added here is read and written alike.
    // PASSWORDOU has ten characters, the most a DBF field name can hold.
    static const QList<std::pair<QString, QString MailAccount::*>> fields{
        {QStringLiteral("EMAIL"), &MailAccount::email},
        {QStringLiteral("NMAIL"), &MailAccount::owner},
        {QStringLiteral("HOSTIN"), &MailAccount::hostIn},
        {QStringLiteral("PORTIN"), &MailAccount::portIn},
        {QStringLiteral("USERIDIN"), &MailAccount::userIn},
        {QStringLiteral("PASSWORDIN"), &MailAccount::passwordIn},
        {QStringLiteral("HOSTOUT"), &MailAccount::hostOut},
        {QStringLiteral("PORTOUT"), &MailAccount::portOut},
        {QStringLiteral("USERIDOUT"), &MailAccount::userOut},
        {QStringLiteral("PASSWORDOU"), &MailAccount::passwordOut},
    };
    return fields;
}

// Decides which values pass through unwrap() in load() and wrap() in save(). A new secret field
// has to be named here too, or it would be stored as plain text.
bool IsPassword(const QString& field)
{
    return field == kPasswordIn || field == kPasswordOut;
}

// The program's own mail settings, beside the table.
const QString kSection = QStringLiteral("MAIL");
const QString kLongestKey = QStringLiteral("MAXMESSAGEMB");

// The key of a mailbox's choice: the address as the table compares it, with nothing left in it
// that the settings file reads as its own syntax.
QString SecurityKey(const QString& direction, const QString& email)
{
    // Trimming and lower case give "BOX" and "box" the same key, and an equals sign becomes %3D.
    // Reading, writing and moving all build the key here; a change of its form would orphan the
    // choices already stored.
    return direction + u':' +
           QString::fromLatin1(QUrl::toPercentEncoding(email.trimmed().toLower(), "@.+-_"));
}

MailSecurity StoredSecurity(const IniFile& ini, const QString& direction, const QString& email,
                            const QString& port, quint16 implicitTlsPort)
{
    // A missing entry and a text that is no known choice are treated alike: both fall through to
    // the default for the port.
    if (const auto stored =
            MailSecurityFromKey(ini.readString(kSection, SecurityKey(direction, email))))
        return *stored;
    // The port is text as typed: "995" is passed on as 995, while blank or non-numeric text
    // becomes 0.
    return DefaultMailSecurity(quint16(port.trimmed().toUInt()), implicitTlsPort);
}

} // namespace

void SendThroughAccount(SmtpClient& smtp, const MailAccount& account, const QString& from,
                        const QStringList& to, const QByteArray& message,
                        std::function<void(bool sent, const QString& error)> done)
{
    QString error;
    const std::optional<quint16> port = ParseMailPort(account.portOut, &error);
    if (!port) {
        // Queued, so that `done` is not called from inside this function even for a bad port. With
        // smtp as the context object, Qt drops the call if smtp is destroyed first.
        QMetaObject::invokeMethod(
            &smtp, [done, error] { done(false, error); }, Qt::QueuedConnection);
        return;
    }
    SmtpJob job;
    job.host = account.hostOut.trimmed();
    job.port = *port;
    job.security = account.securityOut;
    // Host and user name lose stray blanks, but the password goes as it is, since a blank may
    // belong to it.
    job.user = account.userOut.trimmed();
    job.password = account.passwordOut;
    job.from = from;
    job.recipients = to;
    job.message = message;
    // The callback refers to smtp for the error text, so the client must live until the job has
    // ended.
    smtp.send(job, [&smtp, done](bool sent) { done(sent, sent ? QString() : smtp.errorString()); });
}

MailAccounts::MailAccounts(AppState& app)
    : m_app(app)
{}

bool MailAccounts::open(QString* error)
{
    return dbf::OpenTable(m_app.TableCfg, m_app.paths.MailCfgTable, m_app.MainPassword,
                          &MailConfigTableLayout(), error);
}

void MailAccounts::close()
{
    dbf::CloseTable(m_app.TableCfg);
}

bool MailAccounts::goTo(int position, QString* error)
{
    dbf::DbfTable& table = m_app.TableCfg;
    // The sign is tested before the cast to unsigned. With three records, positions 0 to 2 pass;
    // position 3 fails and the message calls it number 4, counting from 1 as users do. An empty
    // table has no valid position.
    if (position < 0 || std::uint32_t(position) >= table.recordCount()) {
        *error =
            QStringLiteral("В «mailcfg.dbf» нет почтового ящика под номером %1.").arg(position + 1);
        return false;
    }
    if (!table.setRecNo(std::uint32_t(position) + 1)) {
        *error = table.errorString();
        return false;
    }
    return true;
}

bool MailAccounts::addresses(QStringList* list, QString* error)
{
    // Cleared before opening, so a failure to open leaves an empty list. A failure further on
    // leaves the addresses read so far.
    list->clear();
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    const int field = table.fieldIndex(kEmail);
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (!table.setRecNo(recno)) {
            *error = table.errorString();
            close();
            return false;
        }
        // A blank is added even when the field is missing, so that an index in the list stays
        // equal to the mailbox position.
        list->append(field >= 0 ? table.asString(field).trimmed() : QString());
    }
    close();
    return true;
}

bool MailAccounts::load(int position, bool settle, MailAccount* account, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    if (!goTo(position, error)) {
        close();
        return false;
    }
    const auto text = [&table](const QString& field) {
        // A table without one of the fields still loads; that value is simply blank.
        return table.hasField(field) ? table.asString(field).trimmed() : QString();
    };
    MailAccount read;
    bool unwrapped = true;
    for (const auto& [field, member] : SavedFields()) {
        QString value = text(field);
        QString reason;
        if (IsPassword(field) && !m_app.secrets.unwrap(value, &value, &reason)) {
            // A password that cannot be unwrapped is not given out as it is stored.
            *error = reason;
            value.clear();
            // Only noted, not returned: the loop goes on, so the caller gets the other fields
            // together with the failure.
            unwrapped = false;
        }
        read.*member = value;
    }
    read.filters = text(QStringLiteral("MAILFILTS"));
    // Has to follow the loop, because the keys and the default security are worked out from the
    // address and ports just read.
    readAdditions(&read);
    bool ok = unwrapped;
    const QString pathField = QStringLiteral("PATHMAIL");
    // Only a blank path is filled in; a folder already recorded stays as it is.
    if (settle && table.hasField(pathField) && text(pathField).isEmpty()) {
        if (!table.edit() || !table.setString(pathField, m_app.paths.MailFolder) || !table.post()) {
            *error = table.errorString();
            // Drops the edit begun above, so that no half-made change is pending when the table
            // closes.
            table.cancel();
            ok = false;
        }
    }
    close();
    if (settle && !QDir().mkpath(m_app.paths.MailFolder)) {
        *error = QStringLiteral("Не удалось создать папку «%1».").arg(m_app.paths.MailFolder);
        ok = false;
    }
    *account = read;
    return ok;
}

void MailAccounts::readAdditions(MailAccount* account) const
{
    const IniFile ini(m_app.paths.IniFile);
    account->securityIn = StoredSecurity(ini, QStringLiteral("IN"), account->email, account->portIn,
                                         Pop3Client::kImplicitTlsPort);
    account->securityOut = StoredSecurity(ini, QStringLiteral("OUT"), account->email,
                                          account->portOut, SmtpClient::kImplicitTlsPort);
    // The member's initial 64 serves as the default. Stored numbers are forced into range: 0
    // becomes 1 and 5000 becomes 1024.
    account->longestMessageMb =
        std::clamp(ini.readInteger(kSection, kLongestKey, account->longestMessageMb),
                   kLongestMessageMbMin, kLongestMessageMbMax);
}

bool MailAccounts::writeAdditions(const MailAccount& account, QString* error) const
{
    IniFile ini(m_app.paths.IniFile);
    // The chain stops at the first failed write, whose reason is then in *error. The choices are
    // written as the key texts that StoredSecurity() reads back.
    return ini.writeString(kSection, SecurityKey(QStringLiteral("IN"), account.email),
                           MailSecurityKey(account.securityIn), error) &&
           ini.writeString(kSection, SecurityKey(QStringLiteral("OUT"), account.email),
                           MailSecurityKey(account.securityOut), error) &&
           ini.writeInteger(kSection, kLongestKey, account.longestMessageMb, error);
}

bool MailAccounts::save(int position, const MailAccount& account, QString* error)
{
    // The settings file comes first, then the current position, then the record; a failure in one
    // keeps the later ones from being written.
    if (!writeAdditions(account, error))
        return false;
    if (!ConfigTable::Write(m_app, {{QStringLiteral("MAILCFGNZ"), QString::number(position)}},
                            error))
        return false;
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    bool ok = goTo(position, error) && table.edit();
    for (const auto& [field, member] : SavedFields()) {
        if (!ok)
            break;
        QString value = account.*member;
        // A password that cannot be wrapped abandons the whole edit, so it is not stored plain and
        // the record keeps its former values. wrap() is given *error for the reason.
        if (IsPassword(field) && !m_app.secrets.wrap(value, &value, error)) {
            table.cancel();
            close();
            return false;
        }
        ok = table.setString(field, value);
    }
    ok = ok && table.post();
    // goTo() has already given its own reason, which must not be replaced. For this to work the
    // caller has to pass in an empty text.
    if (!ok && error->isEmpty())
        *error = table.errorString();
    if (!ok)
        table.cancel();
    close();
    return ok;
}

bool MailAccounts::append(const QString& email, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    const bool ok = table.append() && table.setString(kEmail, email) && table.post();
    if (!ok) {
        *error = table.errorString();
        table.cancel();
    }
    close();
    return ok;
}

bool MailAccounts::rename(int position, const QString& email, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    bool ok = goTo(position, error);
    QString previous;
    if (ok) {
        // Read before the edit overwrites it: the old address is the key under which the security
        // choices are found.
        previous = table.asString(kEmail).trimmed();
        ok = table.edit() && table.setString(kEmail, email) && table.post();
        if (!ok) {
            *error = table.errorString();
            table.cancel();
        }
    }
    close();
    // Done only once the record has been posted, so a rename that fails in the table leaves the
    // choices under the old address.
    if (ok)
        ok = moveAdditions(previous, email, error);
    return ok;
}

bool MailAccounts::remove(int position, QString* error)
{
    if (!open(error))
        return false;
    dbf::DbfTable& table = m_app.TableCfg;
    bool ok = goTo(position, error);
    QString email;
    if (ok) {
        email = table.asString(kEmail).trimmed();
        // Deleting only marks a DBF record; packing takes it out. Later mailboxes then move down
        // by one: after removing position 1, the former position 2 is position 1.
        ok = table.deleteRecord() && table.pack();
        if (!ok)
            *error = table.errorString();
    }
    close();
    // The address may come back as a new mailbox: it starts from the defaults then.
    if (ok)
        ok = moveAdditions(email, QString(), error);
    return ok;
}

bool MailAccounts::moveAdditions(const QString& from, const QString& to, QString* error)
{
    IniFile ini(m_app.paths.IniFile);
    for (const QString& direction : {QStringLiteral("IN"), QStringLiteral("OUT")}) {
        const QString key = SecurityKey(direction, from);
        const QString stored = ini.readString(kSection, key);
        // Nothing stored means nothing to move. Equal keys arise when only the case of the address
        // changes; without this test the choice would be written and then blanked under the same
        // key.
        if (stored.isEmpty() || SecurityKey(direction, to) == key)
            continue;
        // The new entry is written before the old one is blanked, so a failure in between does not
        // lose the choice. With an empty target only the blanking happens, and a blank entry reads
        // as no choice.
        if ((!to.isEmpty() &&
             !ini.writeString(kSection, SecurityKey(direction, to), stored, error)) ||
            !ini.writeString(kSection, key, QString(), error))
            return false;
    }
    return true;
}
