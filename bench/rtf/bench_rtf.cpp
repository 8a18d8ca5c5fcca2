// SPDX-License-Identifier: GPL-3.0-or-later
// A notebook of about 2 MB of RTF, loaded and saved, in pairs with Qt's own HTML reading and
// writing of the same content in the same run:
//   rtf::Read + rtf::Write   vs   QTextDocument::setHtml + toHtml      target: median ratio <= 2
#include "organizer/engine/Rtf.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

// Paragraphs of Russian text with bold, italic, coloured and resized words, some bulleted,
// centred or right-aligned, until the RTF is about 2 MB.
void BuildNotebook(QTextDocument* document)
{
    QTextCursor cursor(document);
    const QStringList words = {
        QStringLiteral("купить"),      QStringLiteral("молоко"),  QStringLiteral("позвонить"),
        QStringLiteral("врачу"),       QStringLiteral("в"),       QStringLiteral("среду"),
        QStringLiteral("отвезти"),     QStringLiteral("машину"),  QStringLiteral("на"),
        QStringLiteral("сервис"),      QStringLiteral("заметки"), QStringLiteral("про"),
        QStringLiteral("дачу"),        QStringLiteral("и"),       QStringLiteral("сад"),
        QStringLiteral("rendez-vous"), QStringLiteral("€"),       QStringLiteral("№5"),
    };
    int word = 0;
    for (int paragraph = 0; paragraph < 3900; ++paragraph) {
        if (paragraph > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextBlockFormat block;
        block.setAlignment(paragraph % 7 == 0    ? Qt::AlignHCenter
                           : paragraph % 11 == 0 ? Qt::AlignRight
                                                 : Qt::AlignLeft);
        cursor.setBlockFormat(block);
        if (paragraph % 5 == 1 || paragraph % 5 == 2) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDisc);
            cursor.createList(list);
        }
        for (int run = 0; run < 8; ++run) {
            QTextCharFormat format;
            format.setFontWeight(run % 3 == 1 ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run % 4 == 2);
            format.setFontUnderline(run == 5);
            if (run == 6)
                format.setForeground(QColor(200, 0, 30));
            if (run == 7)
                format.setFontPointSize(12);
            QString text;
            for (int i = 0; i < 3; ++i)
                text += words.at(word++ % words.size()) + QLatin1Char(' ');
            cursor.insertText(text, format);
        }
    }
}

void RtfVsHtml(benchmark::State& state)
{
    QTextDocument source;
    BuildNotebook(&source);
    const QByteArray rtf = rtf::Write(source);
    const QString html = source.toHtml();
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                QTextDocument document;
                rtf::Read(rtf, &document);
                benchmark::DoNotOptimize(rtf::Write(document));
            },
            [&] {
                QTextDocument document;
                document.setHtml(html);
                benchmark::DoNotOptimize(document.toHtml());
            });
    }
    ReportPairs(state, pairs, 2.0);
    state.counters["rtf_kb"] = double(rtf.size()) / 1024;
}

} // namespace

BENCHMARK(RtfVsHtml)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QGuiApplication>(argc, argv);
}
