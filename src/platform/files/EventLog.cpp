// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/EventLog.h"

#include "platform/clock/Clock.h"

#include <QFile>

#include <algorithm>

QString OneLogLine(const QString& text, int longest)
{
    QString line;
    line.reserve(std::min<qsizetype>(text.size(), longest));
    for (const QChar c : text) {
        if (line.size() >= longest)
            break;
        line += (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                 c == QChar::ParagraphSeparator)
                    ? u' '
                    : c;
    }
    return line.trimmed();
}

bool AppendEventLine(const QString& file, const QString& text)
{
    const QString line = OneLogLine(text, 1000);
    QFile log(file);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) &&
        log.write((Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\t' +
                   line + u'\n')
                      .toUtf8()) >= 0)
        return true;
    qWarning("%s", qPrintable(line));
    return false;
}
