// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what the program finds on the disk at start-up after a crash, a kill or a
// power cut: any bytes as a message left while it was recorded (TEL/….wav.part) with what was
// known of the call beside it (….wav.part.txt), and as a fax whose reception was broken off
// (FAX/IN/faxNNNN.tif with its ".receiving" mark), recovered as the start-up recovers them; and
// the same bytes as a journal made whole by RecordingJournal::Recover.
//
// Input: a byte of flags (below), two bytes (little endian) giving the length of the message
// part, two the length of its side file, the message bytes, the side file's bytes, then the fax
// bytes.
//
// Checked, with abort() on a breach: afterwards no remnant is left half-done where it was. A
// message is either a playable wave (8000 Hz mono 16-bit PCM whose frames are the samples on the
// disk, those the remnant held) with its side file saying "interrupted", or the remnant is in
// "damaged/" byte for byte, never deleted; a fax is kept under an "-incomplete" name with its
// first page whole, or is in "damaged/" byte for byte. What was there before stays as it was,
// and a second recovery finds nothing more to do.
#include "fax/FaxMachine.h"
#include "telephony/MessageInfo.h"
#include "telephony/engine/RecordingJournal.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <sndfile.h>
#include <tiffio.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Flags : std::uint8_t {
    SideFile = 0x01,        // the remnant has its side file
    NoRemnant = 0x02,       // only the side file is there, its wave is not
    MessageThere = 0x04,    // a message of the name the remnant would take is already there
    DamagedThere = 0x08,    // "damaged/" already holds remnants of the same names
    FaxRemnant = 0x10,      // a fax file in FAX/IN
    FaxWhole = 0x20,        // without its ".receiving" mark: a fax received whole
    IncompleteThere = 0x40, // a fax kept incomplete under the name the remnant would take
};

const QString kPart = QStringLiteral("Call20261216070600.wav.part");
const QString kSide = QStringLiteral("Call20261216070600.wav.part.txt");
const QString kFax = QStringLiteral("fax0001.tif");

void QuietTiff(const char*, const char*, va_list) {}

[[noreturn]] void Breach(const char* what)
{
    std::fprintf(stderr, "fuzz_recovery: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what)
{
    if (!holds)
        Breach(what);
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Breach("the fixture cannot be written");
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `root` by its relative path, with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(base.relativeFilePath(path), Read(path));
    }
    return files;
}

// The relative paths of `after` with names ending in `ending` that hold `bytes` and were not in
// `before`.
QStringList NewFilesHolding(const QMap<QString, QByteArray>& before,
                            const QMap<QString, QByteArray>& after, const QByteArray& bytes,
                            const QString& ending)
{
    QStringList found;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && it.key().endsWith(ending) && it.value() == bytes)
            found << it.key();
    return found;
}

// A wave as the line records it: 8000 Hz mono 16-bit PCM with a 44-byte header, its frames all
// the samples after the header, and those samples the first of `remnant`'s.
void CheckPlayable(const QString& path, const QByteArray& remnant)
{
    const QByteArray bytes = Read(path);
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    Check(sound != nullptr, "a recovered message is no sound file");
    Check(info.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16) && info.samplerate == 8000 &&
              info.channels == 1,
          "a recovered message is not 8000 Hz mono 16-bit PCM");
    const qint64 samples = (remnant.size() - RecordingJournal::kHeaderBytes) / 2;
    Check(info.frames == samples && bytes.size() == RecordingJournal::kHeaderBytes + 2 * samples,
          "a recovered message's frames are not the samples on the disk");
    std::vector<short> read(size_t(samples) + 1);
    Check(sf_readf_short(sound, read.data(), samples + 1) == samples,
          "a recovered message does not read to its end");
    sf_close(sound);
    Check(std::memcmp(read.data(), remnant.constData() + RecordingJournal::kHeaderBytes,
                      size_t(samples) * 2) == 0,
          "a recovered message's samples are not those the remnant held");
}

// Whether the bytes begin as the journal writes a recording, whatever its two lengths say.
bool LooksLikeJournal(const QByteArray& bytes)
{
    static const unsigned char format[32] = {
        'W',  'A',  'V', 'E', 'f',  'm',  't', ' ', 16, 0, 0,  0, 1,   0,   1,   0,
        0x40, 0x1f, 0,   0,   0x80, 0x3e, 0,   0,   2,  0, 16, 0, 'd', 'a', 't', 'a'};
    return bytes.size() >= RecordingJournal::kHeaderBytes && bytes.startsWith("RIFF") &&
           std::memcmp(bytes.constData() + 8, format, sizeof format) == 0;
}

// The first page of a fax decodes: a bilevel page of a fax's size whose every row reads.
bool FirstPageWhole(const QString& path)
{
    TIFFSetErrorHandler(QuietTiff);
    TIFFSetWarningHandler(QuietTiff);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    uint32_t width = 0, length = 0;
    uint16_t bits = 1, samples = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    bool whole = width > 0 && length > 0 && width <= 10000 && length <= 10000 && bits == 1 &&
                 samples == 1 && TIFFScanlineSize(tiff) > 0 &&
                 TIFFScanlineSize(tiff) <= tmsize_t((width + 7) / 8);
    std::vector<unsigned char> row(size_t((width + 7) / 8) + 1);
    for (uint32_t y = 0; whole && y < length; ++y)
        whole = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
    TIFFClose(tiff);
    return whole;
}

void CheckMessages(const QString& tel, std::uint8_t flags, const QByteArray& remnant,
                   const QByteArray& side)
{
    const QMap<QString, QByteArray> before = Snapshot(tel);
    const std::optional<MessageInfo> known =
        (flags & SideFile) ? ReadMessageInfo(QDir(tel).filePath(kPart)) : std::nullopt;
    const MessageRecovery found = RecoverInterruptedMessages(tel);
    const QMap<QString, QByteArray> after = Snapshot(tel);

    // Nothing half-done is left where the recording was made.
    Check(!after.contains(kPart) && !after.contains(kSide), "a remnant is left in place");
    // What was there before is as it was, unless it is the remnant itself.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (it.key() != kPart && it.key() != kSide)
            Check(after.value(it.key()) == it.value() && after.contains(it.key()),
                  "recovery changed a file that was there before");

    if (flags & NoRemnant) {
        Check(found.recovered == 0, "a side file alone was recovered as a message");
        if (flags & SideFile) {
            const QStringList aside =
                NewFilesHolding(before, after, side, QStringLiteral(".wav.part.txt"));
            Check(aside.size() == 1 && aside.first().startsWith(QStringLiteral("damaged/")),
                  "a side file without its recording is not kept in damaged/");
        }
        return;
    }

    if (LooksLikeJournal(remnant)) {
        // A side file beside it that cannot be read is kept apart, and said so.
        const QStringList sideAside =
            (flags & SideFile) && !known ? QStringList{QDir(tel).filePath(kSide)} : QStringList();
        Check(found.recovered == 1 && found.movedAside == sideAside,
              "a journal's remnant was not recovered");
        QStringList waves;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()) && it.key().endsWith(QStringLiteral(".wav")))
                waves << it.key();
        Check(waves.size() == 1 && !waves.first().contains(u'/'),
              "a recovered message is not one new wave among the messages");
        const QString wave = QDir(tel).filePath(waves.first());
        CheckPlayable(wave, remnant);
        const std::optional<MessageInfo> info = ReadMessageInfo(wave);
        Check(info.has_value(), "a recovered message has no side file");
        const qint64 samples = (remnant.size() - RecordingJournal::kHeaderBytes) / 2;
        Check(info->interrupted && !info->played, "a recovered message is not marked interrupted");
        Check(std::abs(info->seconds - double(samples) / 8000) <= 0.05,
              "a recovered message's length is not its sound's");
        Check(info->received.isValid(), "a recovered message has no time");
        if (!sideAside.isEmpty()) {
            const QStringList kept =
                NewFilesHolding(before, after, side, QStringLiteral(".wav.part.txt"));
            Check(kept.size() == 1 && kept.first().startsWith(QStringLiteral("damaged/")),
                  "an unreadable side file of a recovered message is not kept in damaged/");
        }
        if (known) {
            Check(info->number == known->number && info->name == known->name,
                  "a recovered message lost its caller");
            Check(!known->received.isValid() || info->received == known->received,
                  "a recovered message lost its time");
        }
    } else {
        Check(found.recovered == 0 && found.movedAside.size() == 1,
              "a remnant that is no journal was not moved aside");
        const QStringList aside =
            NewFilesHolding(before, after, remnant, QStringLiteral(".wav.part"));
        Check(aside.size() == 1 && aside.first().startsWith(QStringLiteral("damaged/")),
              "a remnant that is no journal is not kept in damaged/ as it was");
        if (flags & SideFile) {
            const QStringList sideAside =
                NewFilesHolding(before, after, side, QStringLiteral(".wav.part.txt"));
            bool inDamaged = false;
            for (const QString& path : sideAside)
                inDamaged = inDamaged || path.startsWith(QStringLiteral("damaged/"));
            Check(inDamaged, "the side file of a damaged remnant is not kept in damaged/");
        }
    }
}

void CheckFaxes(const QString& in, std::uint8_t flags, const QByteArray& fax)
{
    const QMap<QString, QByteArray> before = Snapshot(in);
    QStringList movedAside;
    const int recovered = RecoverInterruptedFaxes(in, &movedAside);
    const QMap<QString, QByteArray> after = Snapshot(in);

    Check(!after.contains(kFax + QStringLiteral(".receiving")), "a fax's mark is left");
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!it.key().startsWith(kFax))
            Check(after.contains(it.key()) && after.value(it.key()) == it.value(),
                  "fax recovery changed a file that was there before");
    if (!(flags & FaxRemnant)) {
        Check(recovered == 0 && movedAside.isEmpty(), "a mark without a fax was recovered");
        return;
    }
    if (flags & FaxWhole) {
        Check(recovered == 0 && movedAside.isEmpty() && after.value(kFax) == fax,
              "a fax received whole was touched");
        return;
    }
    Check(!after.contains(kFax), "an interrupted fax is left under its name");
    const QStringList moved = NewFilesHolding(before, after, fax, QStringLiteral(".tif"));
    Check(moved.size() == 1, "an interrupted fax is not kept byte for byte");
    if (moved.first().startsWith(QStringLiteral("damaged/"))) {
        Check(recovered == 0 && movedAside.size() == 1, "a damaged fax is not reported");
    } else {
        Check(recovered == 1 && movedAside.isEmpty(), "a kept fax is not counted");
        Check(moved.first().startsWith(QStringLiteral("fax0001-incomplete")) &&
                  moved.first().endsWith(QStringLiteral(".tif")),
              "a kept fax is not named incomplete");
        Check(FirstPageWhole(QDir(in).filePath(moved.first())),
              "a fax kept as incomplete has no whole page");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    if (size < 5)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t rest = size - 5;
    const std::size_t partLength = std::min<std::size_t>(rest, data[1] | (data[2] << 8));
    const std::size_t sideLength =
        std::min<std::size_t>(rest - partLength, data[3] | (data[4] << 8));
    const char* bytes = reinterpret_cast<const char*>(data) + 5;
    const QByteArray remnant(bytes, qsizetype(partLength));
    const QByteArray side(bytes + partLength, qsizetype(sideLength));
    const QByteArray fax(bytes + partLength + sideLength,
                         qsizetype(rest - partLength - sideLength));

    // The data folder's TEL/ and FAX/IN/, in memory when the machine has a folder there: the
    // recovery syncs what it writes, which on a disk costs more than all the rest.
    static const QString place = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                     ? QStringLiteral("/dev/shm/fuzz_recovery-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/fuzz_recovery-XXXXXX");
    QTemporaryDir root(place);
    const QString tel = root.filePath(QStringLiteral("TEL"));
    const QString in = root.filePath(QStringLiteral("FAX/IN"));
    QDir().mkpath(tel);
    QDir().mkpath(in);
    const QDir telDir(tel), inDir(in);
    if (!(flags & NoRemnant))
        Write(telDir.filePath(kPart), remnant);
    if (flags & SideFile)
        Write(telDir.filePath(kSide), side);
    if (flags & MessageThere) {
        Write(telDir.filePath(QStringLiteral("Call20261216070600.wav")), "an earlier message");
        Write(telDir.filePath(QStringLiteral("Call20261216070600.txt")), "number=1\n");
    }
    if (flags & DamagedThere) {
        QDir().mkpath(telDir.filePath(QStringLiteral("damaged")));
        QDir().mkpath(inDir.filePath(QStringLiteral("damaged")));
        Write(telDir.filePath(QStringLiteral("damaged/") + kPart), "an earlier remnant");
        Write(telDir.filePath(QStringLiteral("damaged/") + kSide), "an earlier side file");
        Write(inDir.filePath(QStringLiteral("damaged/") + kFax), "an earlier fax");
    }
    if (flags & FaxRemnant)
        Write(inDir.filePath(kFax), fax);
    if (!(flags & FaxWhole))
        Write(inDir.filePath(kFax + QStringLiteral(".receiving")), QByteArray());
    if (flags & IncompleteThere)
        Write(inDir.filePath(QStringLiteral("fax0001-incomplete.tif")), "an earlier fax");

    CheckMessages(tel, flags, remnant, side);
    CheckFaxes(in, flags, fax);

    // A second start finds nothing more to do.
    const QMap<QString, QByteArray> once = Snapshot(root.path());
    const MessageRecovery again = RecoverInterruptedMessages(tel);
    Check(again.recovered == 0 && again.movedAside.isEmpty(), "a second recovery found messages");
    QStringList aside;
    Check(RecoverInterruptedFaxes(in, &aside) == 0 && aside.isEmpty(),
          "a second recovery found faxes");
    Check(Snapshot(root.path()) == once, "a second recovery changed the folders");

    // The journal's own recovery on the same bytes: made whole, or left exactly as it was.
    const QString journal = root.filePath(QStringLiteral("journal.wav.part"));
    Write(journal, remnant);
    QString error;
    const qint64 samples = RecordingJournal::Recover(journal, &error);
    if (samples < 0) {
        Check(!error.isEmpty(), "a journal refused without a reason");
        Check(Read(journal) == remnant, "a journal refused was changed");
        Check(!LooksLikeJournal(remnant), "a journal's remnant was refused");
    } else {
        Check(LooksLikeJournal(remnant), "bytes that are no journal were made a wave");
        CheckPlayable(journal, remnant);
        const QByteArray whole = Read(journal);
        Check(RecordingJournal::Recover(journal, &error) == samples && Read(journal) == whole,
              "a journal made whole changes when recovered again");
    }
    return 0;
}
