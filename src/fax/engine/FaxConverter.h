// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fax/engine/FaxImages.h"

#include <QFont>
#include <QString>

#include <functional>
#include <optional>

// What a document is, by its file's extension (compared case-sensitively, as the fax page's
// converter does): ".bmp", ".pcx", ".dcx", ".tif", ".txt"; nothing for anything else.
enum class FaxDocument { Bitmap, Pcx, Dcx, Tiff, Text, EnhancedText };
std::optional<FaxDocument> FaxDocumentOf(const QString& path, bool enhancedText);

// How documents become fax pages: the conversion settings of the fax page.
struct FaxConvertOptions {
    bool highResolution = false; // 196 lines per inch; 98 otherwise
    bool wide = false;           // 2048 pixels per line; 1728 otherwise
    int scaling = 1;             // pictures narrower than half the page: 0 as they are,
                                 // 1 twice as wide, 2 half as high
    bool centered = false;       // pictures narrower than the page: centred, or at the left
    bool smallFont = false;      // plain text: 80 columns in the standard font, or 132 small
    QFont enhancedFont = QFont(QStringLiteral("DejaVu Serif"), 12);
};

// Reports progress (bytes done of bytes in all) and answers whether to go on.
using FaxConvertProgress = std::function<bool(qint64 done, qint64 total)>;

// Turns a document into a fax file (TIFF Class F, G3), written through a temporary file and a
// rename. False with the reason in *error; *aborted is set when the progress said stop.
bool ConvertToFaxFile(const QString& document, FaxDocument kind, const QString& output,
                      const FaxConvertOptions& options, const FaxConvertProgress& progress,
                      QString* error, bool* aborted);

// Reports how many of the pages (or pictures) are done and answers whether to go on; told to
// stop, the work ends early with what it has.
using FaxPageProgress = std::function<bool(qsizetype done, qsizetype count)>;

// Fax pages of pictures or text, as the converter makes them.
QList<FaxPageImage> FaxPagesOfPictures(const QList<QImage>& pictures,
                                       const FaxConvertOptions& options,
                                       const FaxPageProgress& progress = {});
QList<FaxPageImage> FaxPagesOfText(const QString& text, const FaxConvertOptions& options,
                                   bool enhanced, const FaxPageProgress& progress = {});
// Writes fax pages as TIFF Class F through a temporary file and a rename; stopped, it writes
// nothing.
bool WriteFaxFile(const QString& path, const QList<FaxPageImage>& pages, QString* error,
                  const FaxPageProgress& progress = {});
