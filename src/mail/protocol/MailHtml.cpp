// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/protocol/MailHtml.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Read without loading anything it names.
class UnloadedDocument : public QTextDocument {
public:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The outermost tables nested deeper than `most`; the walk keeps its own list, so that no depth
// of nesting runs out of stack.
QList<QTextTable*> TablesTooDeep(QTextDocument& document, int most)
{
    QList<QTextTable*> found;
    QList<std::pair<QTextFrame*, int>> pending{{document.rootFrame(), 0}};
    while (!pending.isEmpty()) {
        const auto [frame, depth] = pending.takeLast();
        for (QTextFrame* child : frame->childFrames()) {
            auto* table = qobject_cast<QTextTable*>(child);
            const int inner = table ? depth + 1 : depth;
            if (table && inner > most)
                found << table;
            else
                pending.append({child, inner});
        }
    }
    return found;
}

} // namespace

QString ShownHtml(const QString& text)
{
    UnloadedDocument document;
    document.setHtml(text);
    QList<QTextTable*> tables = TablesTooDeep(document, kMostNestedTables);
    if (tables.isEmpty())
        return text;
    // From the end, so that the positions of those still to come stay as they are.
    std::sort(tables.begin(), tables.end(), [](const QTextTable* a, const QTextTable* b) {
        return a->firstPosition() > b->firstPosition();
    });
    for (QTextTable* table : std::as_const(tables)) {
        QTextCursor cursor(&document);
        cursor.setPosition(table->firstPosition() - 1);
        cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
        const QString words = cursor.selection().toPlainText();
        cursor.removeSelectedText();
        cursor.insertText(words);
    }
    return document.toHtml();
}
