// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/NewFaxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {

// A store of a few faxes is a few hundred bytes; anything much larger is not ours.
constexpr qint64 kLargestStore = 4 * 1024 * 1024;

} // namespace

NewFaxes::NewFaxes(QString storeFile)
    : m_store(std::move(storeFile))
{}

QString NewFaxes::key(const QString& file)
{
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

bool NewFaxes::load(QString* error)
{
    m_faxes.clear();
    QFile file(m_store);
    if (!file.exists())
        return true;
    const auto unreadable = [&](const QString& why) {
        *error = QStringLiteral("Список новых факсов «%1» не читается (%2): факсы, принятые "
                                "раньше, не отмечены как новые.")
                     .arg(m_store, why);
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    if (file.size() > kLargestStore)
        return unreadable(QStringLiteral("файл слишком велик"));
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return unreadable(parsed.error != QJsonParseError::NoError ? parsed.errorString()
                                                                   : QStringLiteral("не JSON"));
    const QDir base = QFileInfo(m_store).absoluteDir();
    for (const QJsonValue& value : document.object().value(QStringLiteral("faxes")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("file")).toString();
        if (name.isEmpty())
            continue;
        NewFax fax;
        fax.file = key(base.absoluteFilePath(name));
        fax.received =
            QDateTime::fromString(entry.value(QStringLiteral("received")).toString(), Qt::ISODate);
        fax.from = entry.value(QStringLiteral("from")).toString();
        if (QFileInfo(fax.file).isFile() && !contains(fax.file))
            m_faxes.append(fax);
    }
    std::stable_sort(m_faxes.begin(), m_faxes.end(),
                     [](const NewFax& a, const NewFax& b) { return a.received > b.received; });
    return true;
}

bool NewFaxes::contains(const QString& file) const
{
    const QString wanted = key(file);
    return std::any_of(m_faxes.cbegin(), m_faxes.cend(),
                       [&wanted](const NewFax& fax) { return fax.file == wanted; });
}

bool NewFaxes::add(const NewFax& fax, QString* error)
{
    NewFax added = fax;
    added.file = key(fax.file);
    m_faxes.removeIf([&added](const NewFax& each) { return each.file == added.file; });
    m_faxes.prepend(added);
    return save(error);
}

bool NewFaxes::seen(const QString& file, QString* error)
{
    const QString wanted = key(file);
    if (m_faxes.removeIf([&wanted](const NewFax& fax) { return fax.file == wanted; }) == 0)
        return false;
    save(error);
    return true;
}

bool NewFaxes::prune(QString* error)
{
    if (m_faxes.removeIf([](const NewFax& fax) { return !QFileInfo(fax.file).isFile(); }) == 0)
        return false;
    save(error);
    return true;
}

bool NewFaxes::save(QString* error) const
{
    const QFileInfo where(m_store);
    const QDir base = where.absoluteDir();
    QJsonArray faxes;
    for (const NewFax& fax : m_faxes)
        faxes.append(QJsonObject{{QStringLiteral("file"), base.relativeFilePath(fax.file)},
                                 {QStringLiteral("received"), fax.received.toString(Qt::ISODate)},
                                 {QStringLiteral("from"), fax.from}});
    // QSaveFile writes a temporary file beside the store, flushes it to the disk and renames
    // it over the store at commit.
    QSaveFile file(m_store);
    if (QDir().mkpath(base.path()) && file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("faxes"), faxes}}).toJson());
        if (file.commit())
            return true;
    }
    if (error)
        *error = QStringLiteral("Список новых факсов «%1» не записан: %2")
                     .arg(m_store, file.errorString());
    return false;
}
