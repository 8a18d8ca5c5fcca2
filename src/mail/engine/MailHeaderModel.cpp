// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailHeaderModel.h"

#include <QIcon>
#include <QLocale>

namespace {

// The locale's long time format without its time zone.
QString TimeFormat(const QLocale& locale)
{
    // In Qt's time formats "t" stands for the time zone. "HH:mm:ss t" becomes "HH:mm:ss " here,
    // and the trimming below takes away the space left at the end.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return format.trimmed();
}

} // namespace

QStringList HeaderRowTexts(const MailHeaders& headers, qint64 size)
{
    // Starts with one empty text per column, so whatever is not filled in below stays blank. An
    // entry's place is its MailColumn value, which data() uses as the view's column number.
    QStringList texts(MailColumnCount);
    texts[ColSubject] = headers.subject;
    texts[ColFrom] = headers.from;
    texts[ColSize] = QString::number(size);
    if (headers.date.isValid()) {
        // Formats are looked up once per locale, not once per row.
        static QLocale locale;
        static QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
        static QString timeFormat = TimeFormat(locale);
        // QLocale() is the application's default locale, which may be changed during the run; the
        // kept formats are then looked up again.
        if (locale != QLocale()) {
            locale = QLocale();
            dateFormat = locale.dateFormat(QLocale::ShortFormat);
            timeFormat = TimeFormat(locale);
        }
        // Date and Time both come from the converted value, so they agree: 23:30 UTC on the 1st
        // shows as 02:30 on the 2nd at UTC+3.
        const QDateTime local = headers.date.toLocalTime();
        texts[ColDate] = locale.toString(local.date(), dateFormat);
        texts[ColTime] = locale.toString(local.time(), timeFormat);
    }
    texts[ColTo] = headers.to.join(u'\n');
    texts[ColCc] = headers.cc.join(u'\n');
    texts[ColUidl] = headers.messageId;
    texts[ColType] = headers.contentType;
    texts[ColOrganization] = headers.organization;
    texts[ColReply] = headers.replyTo;
    return texts;
}

MailHeaderModel::MailHeaderModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

int MailHeaderModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows. A valid parent is a cell, and cells of a table have no
    // children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MailHeaderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : MailColumnCount;
}

QVariant MailHeaderModel::data(const QModelIndex& index, int role) const
{
    // A valid index is never negative, so only the upper ends are checked: an index kept from
    // before clear() may point past the rows.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= MailColumnCount)
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts.at(index.column());
    case Qt::DecorationRole:
        if (index.column() == ColSubject) {
            // Looked up once: a theme lookup per row would cost more than the row.
            static const QIcon onServer = QIcon::fromTheme(QStringLiteral("mail-unread"));
            static const QIcon marked = QIcon::fromTheme(QStringLiteral("edit-delete"));
            return row.icon == OnServer ? onServer : marked;
        }
        return {};
    case HeaderIconRole:
        return index.column() == ColSubject ? QVariant(int(row.icon)) : QVariant();
    default:
        return {};
    }
}

QVariant MailHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Looked up by section number, so the order must be that of MailColumn. A column added there
    // needs its caption here and its text in HeaderRowTexts().
    static const QStringList captions{
        QStringLiteral("Subject"),      QStringLiteral("From"), QStringLiteral("Size"),
        QStringLiteral("Date"),         QStringLiteral("Time"), QStringLiteral("To"),
        QStringLiteral("CC"),           QStringLiteral("UIDL"), QStringLiteral("Type"),
        QStringLiteral("Organization"), QStringLiteral("Reply")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= captions.size())
        return {};
    return captions.at(section);
}

void MailHeaderModel::clear()
{
    // A reset makes views drop their selection and current row, so an empty list does not cause
    // one.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void MailHeaderModel::append(const QList<ListedMessage>& messages)
{
    // beginInsertRows() takes the last row inclusively; with no messages it would come before the
    // first.
    if (messages.isEmpty())
        return;
    // With 3 rows present and 2 messages coming, the new rows are 3 to 4.
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(messages.size()) - 1);
    m_rows.reserve(m_rows.size() + messages.size());
    // The texts are made once, here; data() only hands them out. A later change of locale
    // therefore shows in new rows only.
    for (const ListedMessage& message : messages)
        m_rows.append({HeaderRowTexts(message.headers, message.size), OnServer});
    endInsertRows();
}

QString MailHeaderModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= MailColumnCount)
        return {};
    return m_rows.at(row).texts.at(column);
}

HeaderIcon MailHeaderModel::icon(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).icon : OnServer;
}

void MailHeaderModel::setIcon(int row, HeaderIcon icon)
{
    // Setting the icon a row already has emits nothing, so views do not repaint for it.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).icon == icon)
        return;
    m_rows[row].icon = icon;
    const QModelIndex changed = index(row, ColSubject);
    emit dataChanged(changed, changed, {Qt::DecorationRole, HeaderIconRole});
}
