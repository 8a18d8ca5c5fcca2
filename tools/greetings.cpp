// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the answering machine's shipped sounds: its two greetings spoken by the speech engine
// and its beep, all in the line's format, so that a fresh installation answers calls before
// anyone has recorded anything.
//
//   greetings FOLDER

#include "companion/engine/SpeechOutput.h"
#include "telephony/engine/WaveFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kLineRate = 8000;

std::vector<int16_t> beep()
{
    // 0.4 s at 1 kHz, faded in and out over 10 ms so that it does not click.
    constexpr int kLength = kLineRate * 4 / 10;
    constexpr int kFade = kLineRate / 100;
    std::vector<int16_t> samples(kLength);
    for (int i = 0; i < kLength; ++i) {
        const double fade = std::min({1.0, double(i) / kFade, double(kLength - 1 - i) / kFade});
        samples[i] = static_cast<int16_t>(
            std::lround(12000 * fade * std::sin(2 * M_PI * 1000 * i / kLineRate)));
    }
    return samples;
}

bool write(const QString& path, const std::vector<int16_t>& samples)
{
    QString error;
    if (WriteLineWave(path, samples, true, &error))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: greetings FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    SpeechOutput speech(SpeechOutput::Sink::Capture);
    const int russian = speech.VoiceOfLanguage(QStringLiteral("ru"));
    if (russian < 0 || !speech.SelectSpeechEngine(russian)) {
        std::fprintf(stderr, "greetings: the speech engine has no Russian voice\n");
        return 1;
    }
    const struct {
        const char* file;
        const char* text;
    } spoken[] = {
        {"RecGreet.wav",
         "Здравствуйте! Сейчас вам никто не ответит. После сигнала оставьте, пожалуйста, "
         "ваше сообщение."},
        {"greeting.wav", "Здравствуйте! Нажмите кнопку один, чтобы оставить нам сообщение, "
                         "или кнопку два, чтобы отправить факс."},
    };
    for (const auto& greeting : spoken) {
        if (!speech.Speak(QString::fromUtf8(greeting.text)))
            return 1;
        const QList<short> captured = speech.takeCaptured();
        std::vector<int16_t> samples(captured.begin(), captured.end());
        if (!write(folder.filePath(QString::fromLatin1(greeting.file)),
                   ToLineRate(samples, SpeechOutput::capturedRate())))
            return 1;
    }
    return write(folder.filePath(QStringLiteral("beep.wav")), beep()) ? 0 : 1;
}
