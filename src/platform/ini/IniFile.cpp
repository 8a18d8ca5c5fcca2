// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini/IniFile.h"

#include "platform/text/TextCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = DecodeText(file.readAll());
    file.close();
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final newline leaves one empty piece behind that is not a line of the file.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The section name when the line is a section header.
std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = TrimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return TrimBlanks(trimmed.mid(1, close - 1));
}

struct KeyLine {
    QString key;
    QString value;
};

// The key and value when the line is a key line; comment lines and garbage are not.
std::optional<KeyLine> keyLine(const QString& line)
{
    const QString trimmed = TrimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return std::nullopt;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals <= 0)
        return std::nullopt;
    return KeyLine{TrimBlanks(trimmed.left(equals)), TrimBlanks(trimmed.mid(equals + 1))};
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section and its first matching key lie in the file.
struct Location {
    qsizetype sectionLine = -1; // the header line, -1 when the section is missing
    qsizetype keyLine = -1;     // the first line holding the key, -1 when missing
    qsizetype lastKeyLine = -1; // the last key line of the section, to insert after
    QString value;
};

Location locate(const QStringList& lines, const QString& section, const QString& key)
{
    Location where;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines.at(i))) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(*name, section);
            if (inSection) {
                where.sectionLine = i;
                where.lastKeyLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = keyLine(lines.at(i))) {
            where.lastKeyLine = i;
            if (where.keyLine < 0 && !key.isEmpty() && sameName(entry->key, key)) {
                where.keyLine = i;
                where.value = entry->value;
            }
        }
    }
    return where;
}

std::optional<int> parseInteger(const QString& text)
{
    bool ok = false;
    int value = 0;
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(u"0x", Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Whether the file can hold the name as it is: the reader trims blanks round a section's name
// inside its brackets and round a key before its '=', a ']' ends a section's name, an '=' a key's,
// and a line that starts with '[' or ';' is a section header or a comment, not a key.
bool storableSection(const QString& name)
{
    return !holdsLineBreak(name) && !name.contains(u']') && TrimBlanks(name) == name;
}

bool storableKey(const QString& name)
{
    return !name.isEmpty() && !holdsLineBreak(name) && !name.contains(u'=') &&
           !name.startsWith(u'[') && !name.startsWith(u';') && TrimBlanks(name) == name;
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const Location where = locate(readLines(m_path), section, key);
    return where.keyLine < 0 ? defaultValue : where.value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const Location where = locate(readLines(m_path), section, key);
    if (where.keyLine < 0)
        return defaultValue;
    return parseInteger(where.value).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const Location where = locate(readLines(m_path), section, key);
    if (where.keyLine < 0 || where.value.isEmpty())
        return defaultValue;
    const auto number = parseInteger(where.value);
    return !number || *number != 0;
}

bool IniFile::sectionExists(const QString& section) const
{
    return locate(readLines(m_path), section, {}).sectionLine >= 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value,
                          QString* error)
{
    // Such a name would be read back as another key or section, or as none.
    if (!storableSection(section) || !storableKey(key)) {
        if (error)
            *error = QStringLiteral("Параметр «%1» раздела «%2» нельзя записать в файл настроек: "
                                    "в его имени есть знаки, которые этот файл читает иначе.")
                         .arg(key, section);
        return false;
    }
    // A line break inside a value would end the line and let the rest pass for other keys.
    QString flat = value;
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');

    QStringList lines = readLines(m_path);
    const Location where = locate(lines, section, key);
    if (where.keyLine >= 0) {
        const QString existingKey = keyLine(lines.at(where.keyLine))->key;
        lines[where.keyLine] = existingKey + u'=' + flat;
    } else if (where.sectionLine >= 0) {
        lines.insert(where.lastKeyLine + 1, key + u'=' + flat);
    } else {
        if (!lines.isEmpty() && !TrimBlanks(lines.constLast()).isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(key + u'=' + flat);
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value, QString* error)
{
    return writeString(section, key, QString::number(value), error);
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value, QString* error)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), error);
}
