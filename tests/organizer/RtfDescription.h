// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

// A document as lines a test can compare: one per paragraph, with its alignment, its list
// mark, and its runs of text with the format each shows (bold, italic, underline, strike-out,
// size in points, font, colour).
inline QStringList DescribeDocument(const QTextDocument& document)
{
    // These two stand in for a fragment that sets no family or size of its own, so inherited text
    // is still described in full.
    const QString defaultFamily = document.defaultFont().family();
    const double defaultSize = document.defaultFont().pointSizeF();
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const Qt::Alignment alignment = block.blockFormat().alignment();
        // The flags are tested in turn, and whatever is neither centred, right nor justified
        // counts as left, so a paragraph with no alignment set gives "L".
        QString line = (alignment & Qt::AlignHCenter)   ? QStringLiteral("C")
                       : (alignment & Qt::AlignRight)   ? QStringLiteral("R")
                       : (alignment & Qt::AlignJustify) ? QStringLiteral("J")
                                                        : QStringLiteral("L");
        // The mark shows the kind of list and not the item's number: the third item of a decimal
        // list also reads " 1.", and every other style reads " *".
        if (const QTextList* list = block.textList()) {
            const auto style = list->format().style();
            line += style == QTextListFormat::ListDecimal ? QStringLiteral(" 1.")
                                                          : QStringLiteral(" *");
        }
        QStringList runs;
        QString lastAttributes;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QStringList attributes;
            // Weights above Medium (500) count as bold, so DemiBold at 600 is marked as well as
            // Bold at 700.
            if (format.fontWeight() > QFont::Medium)
                attributes << QStringLiteral("b");
            if (format.fontItalic())
                attributes << QStringLiteral("i");
            if (format.fontUnderline())
                attributes << QStringLiteral("u");
            if (format.fontStrikeOut())
                attributes << QStringLiteral("s");
            // fontPointSize() gives 0 when the property is absent, hence the check before it is
            // used.
            const double size = format.hasProperty(QTextFormat::FontPointSize)
                                    ? format.fontPointSize()
                                    : defaultSize;
            attributes << QString::number(size);
            const QStringList families = format.fontFamilies().toStringList();
            attributes << (families.isEmpty() ? defaultFamily : families.first());
            // Text with no colour and text set to black are described alike; other colours are
            // added as #rrggbb.
            if (format.foreground().style() != Qt::NoBrush &&
                format.foreground().color() != QColor(Qt::black))
                attributes << format.foreground().color().name();
            const QString described = attributes.join(u' ');
            const QString text = it.fragment().text();
            // Neighbouring fragments can differ in properties not described here. They are joined
            // so that the result doesn't depend on such splits: "cd" after «ab» 12 Arial gives
            // «abcd» 12 Arial.
            if (!runs.isEmpty() && described == lastAttributes) {
                runs.last().insert(runs.last().indexOf(u'»'), text);
                continue;
            }
            runs << QStringLiteral("«%1» %2").arg(text, described);
            lastAttributes = described;
        }
        // An empty paragraph still yields a line, holding just its alignment and list mark.
        if (!runs.isEmpty())
            line += u' ' + runs.join(QStringLiteral(" + "));
        lines << line;
    }
    return lines;
}
