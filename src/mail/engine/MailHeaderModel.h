// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailboxSession.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The columns of the header list.
enum MailColumn {
    ColSubject,
    ColFrom,
    ColSize,
    ColDate,
    ColTime,
    ColTo,
    ColCc,
    ColUidl,
    ColType,
    ColOrganization,
    ColReply,
    MailColumnCount
};

// The icon of a header row, also kept in its data under HeaderIconRole (column "Subject").
enum HeaderIcon { OnServer = 0, MarkedForDeletion = 1 };
constexpr int HeaderIconRole = Qt::UserRole;

// The column texts of one header row.
QStringList HeaderRowTexts(const MailHeaders& headers, qint64 size);

// The header list's rows, one per message on the server in message-number order (row + 1 is the
// message number), filled as the listing brings them; read-only for the view.
class MailHeaderModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MailHeaderModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void clear();
    // Adds the rows at the end, each with the icon "on the server".
    void append(const QList<ListedMessage>& messages);
    QString text(int row, int column) const;
    HeaderIcon icon(int row) const;
    void setIcon(int row, HeaderIcon icon);

private:
    struct Row {
        QStringList texts;
        HeaderIcon icon = OnServer;
    };
    QList<Row> m_rows;
};
