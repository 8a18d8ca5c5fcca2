// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QTextDocument;

// Rich-text files (RTF) to and from QTextDocument: text in any Windows code page or as
// Unicode escapes, fonts, sizes, colours, bold, italic, underline, strike-out, paragraph
// alignment and indents, bullet and numbered paragraphs (both the older "\pn" form and list
// tables), tabs and line breaks. Pictures, objects, headers and other destinations a notebook
// does not show are skipped.
namespace rtf {

// Whether the bytes start as an RTF file does.
bool IsRtf(QByteArrayView data);

// Replaces the document's content. Damaged RTF (unbalanced braces, cut escapes, absurd
// values) loads as far as it can be understood; bytes that are not RTF at all load as plain
// text (UTF-8, or Windows-1251 when they are not valid UTF-8).
void Read(QByteArrayView data, QTextDocument* document);

// The document as RTF that WordPad, Word and LibreOffice open: text in Windows-1251 as
// "\'hh" escapes, every other character as "\uN".
QByteArray Write(const QTextDocument& document);

} // namespace rtf
