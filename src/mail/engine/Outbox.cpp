// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/Outbox.h"

#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

// Keeps outgoing mail in a folder as pairs of files, a message and an INI description that share
// an id. Adding writes the message first and its description second, while listing goes by the
// descriptions and skips one without a message. A failed attempt updates the counters and the next
// time in the description, which the query for due mail then compares with the present. Nothing is
// cached between calls: the files are the only state besides the folder name.
const QString kSection = QStringLiteral("MAIL");

} // namespace

Outbox::Outbox(QString folder)
    : m_folder(std::move(folder))
{
    // path() joins folder and id without a separator, so the folder has to end with a slash.
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

QString Outbox::path(const QString& id, const char* suffix) const
{
    return m_folder + id + QString::fromLatin1(suffix);
}

int Outbox::minutesAfter(int attempts)
{
    static const int waits[] = {1, 5, 15, 60};
    // The clamp keeps the index within the table: 1 gives 1 minute, 3 gives 15, 4 and above give
    // 60, and 0 is treated as 1.
    return waits[std::clamp(attempts, 1, 4) - 1];
}

std::optional<QString> Outbox::add(const QByteArray& message, const QString& account,
                                   const QString& from, const QStringList& to, QString* error)
{
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("Не удаётся создать папку «%1».").arg(m_folder);
        return std::nullopt;
    }
    // Names sort by the moment they came, and never meet.
    const QString id =
        Clock::current().now().toUTC().toString(QStringLiteral("yyyyMMddHHmmsszzz")) + u'-' +
        QUuid::createUuid().toString(QUuid::Id128).left(8);
    QSaveFile file(path(id, ".eml"));
    // QSaveFile writes to a temporary file and puts it under the final name on commit(), so a
    // failed write leaves no partial message under this id.
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size() ||
        !file.commit()) {
        *error = QStringLiteral("Письмо не записано в «%1»: %2").arg(m_folder, file.errorString());
        return std::nullopt;
    }
    IniFile ini(path(id, ".ini"));
    // The chain stops at the first failed write, whose reason is then in error. The recipients are
    // joined with commas, as entries() splits them, and the next time is set to the epoch so that
    // a new mail is due at once.
    const bool described =
        ini.writeString(kSection, QStringLiteral("ACCOUNT"), account, error) &&
        ini.writeString(kSection, QStringLiteral("FROM"), from, error) &&
        ini.writeString(kSection, QStringLiteral("TO"), to.join(u','), error) &&
        ini.writeInteger(kSection, QStringLiteral("ATTEMPTS"), 0, error) &&
        ini.writeString(kSection, QStringLiteral("NEXT"),
                        QDateTime::fromSecsSinceEpoch(0).toString(Qt::ISODate), error);
    if (!described) {
        // Both files go, so a mail reported as not kept does not turn up in a later listing.
        QFile::remove(path(id, ".eml"));
        QFile::remove(path(id, ".ini"));
        return std::nullopt;
    }
    return id;
}

QList<Outbox::Entry> Outbox::entries() const
{
    QList<Entry> list;
    const QDir dir(m_folder);
    // Sorting by name gives the order of arrival, because an id starts with a UTC time of fixed
    // width down to the millisecond.
    for (const QString& name : dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        Entry entry;
        entry.id = name.chopped(4);
        if (!QFileInfo::exists(path(entry.id, ".eml")))
            continue;
        const IniFile ini(path(entry.id, ".ini"));
        entry.account = ini.readString(kSection, QStringLiteral("ACCOUNT"));
        entry.from = ini.readString(kSection, QStringLiteral("FROM"));
        entry.to = ini.readString(kSection, QStringLiteral("TO")).split(u',', Qt::SkipEmptyParts);
        if (entry.to.isEmpty())
            continue; // not a description this outbox wrote
        entry.attempts = ini.readInteger(kSection, QStringLiteral("ATTEMPTS"), 0);
        entry.next =
            QDateTime::fromString(ini.readString(kSection, QStringLiteral("NEXT")), Qt::ISODate);
        entry.told = ini.readBool(kSection, QStringLiteral("TOLD"), false);
        entry.lastError = ini.readString(kSection, QStringLiteral("ERROR"));
        list << entry;
    }
    return list;
}

QList<Outbox::Entry> Outbox::due(const QDateTime& now) const
{
    QList<Entry> list;
    for (const Entry& entry : entries())
        if (!entry.next.isValid() || entry.next <= now)
            list << entry;
    return list;
}

QByteArray Outbox::message(const QString& id) const
{
    QFile file(path(id, ".eml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Outbox::sent(const QString& id)
{
    // The description first: a mail half removed is never listed again.
    const bool described = QFile::remove(path(id, ".ini"));
    // The message file is removed even if removing the description failed; true means that both
    // are gone.
    return QFile::remove(path(id, ".eml")) && described;
}

bool Outbox::failed(const QString& id, const QDateTime& now, const QString& why)
{
    IniFile ini(path(id, ".ini"));
    const int attempts = ini.readInteger(kSection, QStringLiteral("ATTEMPTS"), 0) + 1;
    const bool told = ini.readBool(kSection, QStringLiteral("TOLD"), false);
    // The first three failures return false, the fourth returns true and stores TOLD, and later
    // ones return false because that flag is read back from the file.
    const bool tell = !told && attempts >= kAttemptsBeforeTelling;
    ini.writeInteger(kSection, QStringLiteral("ATTEMPTS"), attempts);
    ini.writeString(kSection, QStringLiteral("NEXT"),
                    now.addSecs(qint64(minutesAfter(attempts)) * 60).toString(Qt::ISODate));
    ini.writeString(kSection, QStringLiteral("ERROR"), why.simplified());
    if (tell)
        ini.writeBool(kSection, QStringLiteral("TOLD"), true);
    return tell;
}
