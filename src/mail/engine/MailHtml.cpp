// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailHtml.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace {

// Read without loading anything it names.
class UnloadedDocument : public QTextDocument {
public:
    // Qt asks here for the pictures and style sheets the HTML names. The base class could read
    // local files for them; the empty answer means the document does without.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The outermost tables nested deeper than `most`; the walk keeps its own list, so that no depth
// of nesting runs out of stack.
QList<QTextTable*> TablesTooDeep(QTextDocument& document, int most)
{
    QList<QTextTable*> found;
    // Each frame goes with the number of tables around it, itself included. Frames that are not
    // tables pass their parent's number on unchanged.
    QList<std::pair<QTextFrame*, int>> pending{{document.rootFrame(), 0}};
    while (!pending.isEmpty()) {
        const auto [frame, depth] = pending.takeLast();
        for (QTextFrame* child : frame->childFrames()) {
            auto* table = qobject_cast<QTextTable*>(child);
            const int inner = table ? depth + 1 : depth;
            // With `most` at 1, a table in the body counts 1 and is walked into, and a table in
            // one of its cells counts 2 and is found. A found table's children are not queued, so
            // no table in the result lies inside another, and removing one leaves the other
            // pointers valid.
            if (table && inner > most)
                found << table;
            else
                pending.append({child, inner});
        }
    }
    return found;
}

void FlattenTablesTooDeep(QTextDocument& document)
{
    QList<QTextTable*> tables = TablesTooDeep(document, kMostNestedTables);
    // From the end, so that the positions of those still to come stay as they are.
    std::sort(tables.begin(), tables.end(), [](const QTextTable* a, const QTextTable* b) {
        return a->firstPosition() > b->firstPosition();
    });
    for (QTextTable* table : std::as_const(tables)) {
        QTextCursor cursor(&document);
        // firstPosition() and lastPosition() lie within the table's border characters. One step
        // further out on each side selects the table itself, so that it is removed and not just
        // emptied.
        cursor.setPosition(table->firstPosition() - 1);
        cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
        // Taken before the removal, which deletes the table. The words of tables nested inside
        // come along; the formatting does not.
        const QString words = cursor.selection().toPlainText();
        cursor.removeSelectedText();
        cursor.insertText(words);
    }
}

qreal Bounded(qreal length)
{
    // NaN has no order that clamp() could use, so it becomes 0, and so does infinity. Finite
    // values keep their sign: twice the limit becomes the limit, minus twice the limit becomes
    // minus the limit.
    return std::isfinite(length) ? std::clamp(length, -kLongestHtmlLength, kLongestHtmlLength) : 0;
}

QVariant BoundedLength(const QTextLength& length)
{
    // The type (fixed, percentage or variable) is kept; only the number is held.
    return QVariant::fromValue(QTextLength(length.type(), Bounded(length.rawValue())));
}

// Holds every length of a format to kLongestHtmlLength: the real numbers (margins, paddings,
// spacings, indents, line heights, point sizes, letter spacing, picture sizes), the lengths
// (widths and heights, the columns of a table) and the whole numbers that count pixels or
// indents. True when something changed.
bool BoundLengths(QTextFormat* format)
{
    bool changed = false;
    // A copy, so that setProperty() below does not disturb the map being walked.
    const QMap<int, QVariant> properties = format->properties();
    for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
        const QVariant& value = property.value();
        QVariant bounded = value;
        const QMetaType type = value.metaType();
        if (type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) {
            bounded = Bounded(value.toReal());
        } else if (type == QMetaType::fromType<int>()) {
            const int key = property.key();
            // Other whole numbers in a format are enum values, flags or counts such as column
            // spans, which must not be treated as lengths.
            if (key == QTextFormat::FontPixelSize || key == QTextFormat::BlockIndent ||
                key == QTextFormat::ListIndent)
                bounded = int(Bounded(value.toInt()));
        } else if (type == QMetaType::fromType<QTextLength>()) {
            bounded = BoundedLength(value.value<QTextLength>());
        } else if (type == QMetaType::fromType<QVariantList>()) {
            // A table's column widths are stored as one list. It is put back whole, with entries
            // of other types as they were.
            QVariantList lengths = value.toList();
            for (QVariant& length : lengths)
                if (length.metaType() == QMetaType::fromType<QTextLength>())
                    length = BoundedLength(length.value<QTextLength>());
            bounded = lengths;
        }
        // Values within the limit compare equal and are not set again. ShownHtml() relies on this
        // to tell that a text needs no change.
        if (bounded != value) {
            format->setProperty(property.key(), bounded);
            changed = true;
        }
    }
    return changed;
}

// Holds the lengths of everything in the document: frames and tables, table cells, lists,
// paragraphs and the text in them. True when something changed.
bool BoundDocumentLengths(QTextDocument& document)
{
    // Setting a character format can split or join the fragments the walk below is iterating over.
    // Each change therefore holds its own copy of the format and waits.
    std::vector<std::function<void()>> changes;
    QList<QTextFrame*> frames{document.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        frames << frame->childFrames();
        QTextFrameFormat format = frame->frameFormat();
        if (BoundLengths(&format)) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                changes.push_back([table, format] { table->setFormat(format.toTableFormat()); });
            else
                changes.push_back([frame, format] { frame->setFrameFormat(format); });
        }
    }
    // A cell with three paragraphs is met three times in the walk over the blocks, and a list once
    // for each item. These sets let each be handled once.
    std::set<std::tuple<QTextTable*, int, int>> cells;
    std::set<QTextList*> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor at(block);
        if (QTextTable* table = at.currentTable()) {
            QTextTableCell cell = table->cellAt(at);
            QTextCharFormat format = cell.format();
            // The insertion comes first, so a cell already seen is not checked again.
            if (cells.insert({table, cell.row(), cell.column()}).second && BoundLengths(&format))
                changes.push_back([table, row = cell.row(), column = cell.column(), format] {
                    table->cellAt(row, column).setFormat(format);
                });
        }
        if (QTextList* list = block.textList(); list && lists.insert(list).second) {
            QTextListFormat format = list->format();
            if (BoundLengths(&format))
                changes.push_back([list, format] { list->setFormat(format); });
        }
        QTextBlockFormat blockFormat = block.blockFormat();
        // The block is found again by its position, which still holds when the changes run, since
        // none of them adds or removes text.
        if (BoundLengths(&blockFormat))
            changes.push_back([&document, position = block.position(), blockFormat] {
                QTextCursor(document.findBlock(position)).setBlockFormat(blockFormat);
            });
        // The paragraph's own character format is separate from those of its fragments. An empty
        // paragraph has no fragment, so its font size is reached only here.
        QTextCharFormat blockCharFormat = block.charFormat();
        if (BoundLengths(&blockCharFormat))
            changes.push_back([&document, position = block.position(), blockCharFormat] {
                QTextCursor(document.findBlock(position)).setBlockCharFormat(blockCharFormat);
            });
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            QTextCharFormat format = fragment.charFormat();
            // The format is the fragment's complete one, so setting it over the same range loses
            // no other property. A fragment at 10 of length 5 is selected from 10 to 15.
            if (BoundLengths(&format))
                changes.push_back([&document, start = fragment.position(),
                                   end = fragment.position() + fragment.length(), format] {
                    QTextCursor cursor(&document);
                    cursor.setPosition(start);
                    cursor.setPosition(end, QTextCursor::KeepAnchor);
                    cursor.setCharFormat(format);
                });
        }
    }
    // Formats change nothing's place: what was found is changed once the walk is over.
    for (const std::function<void()>& change : changes)
        change();
    return !changes.empty();
}

} // namespace

QString ShownHtml(const QString& text)
{
    UnloadedDocument document;
    document.setHtml(text);
    const bool deep = !TablesTooDeep(document, kMostNestedTables).isEmpty();
    // Flattening moves text and deletes tables, so it must come before the lengths are held: that
    // step collects positions and table pointers of its own.
    if (deep)
        FlattenTablesTooDeep(document);
    const bool bounded = BoundDocumentLengths(document);
    // A text that needed nothing is returned exactly as it came; toHtml() would write the whole of
    // it anew in Qt's own form.
    return deep || bounded ? document.toHtml() : text;
}
