// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString DecodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1251(bytes);
}

QString FromCp1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder(bytes);
}

QByteArray ToCp1251(QStringView text) {
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}
