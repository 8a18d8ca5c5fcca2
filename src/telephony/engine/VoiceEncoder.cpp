// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/VoiceEncoder.h"

#include "platform/audio/SoundPipeline.h"

#include <QFile>

namespace {

// A message is a few minutes at most: a pipeline that has not ended by then never will.
constexpr GstClockTime kLongestEncoding = 120 * GST_SECOND;

// Makes a path one quoted value in the pipeline description, so spaces in it do not split it.
// Backslashes are doubled first: the other way round, those put before quotes would be doubled
// too. The path a"b\c becomes "a\"b\\c".
QString Quoted(const QString& path)
{
    QString escaped = path;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

bool EncodeVoiceAsOpus(const QString& wave, const QString& ogg, QString* error)
{
    if (!initGStreamer(error))
        return false;
    // Looked up before the pipeline is parsed, so that a missing element is reported by its own
    // name.
    for (const char* element : {"opusenc", "oggmux", "wavparse"}) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) {
            *error =
                QStringLiteral("Нет кодировщика звука «%1».").arg(QString::fromLatin1(element));
            return false;
        }
        // The lookup returns a reference that the caller owns.
        gst_object_unref(factory);
    }
    // Speech at a telephone's rate needs little: 16 kbit/s keeps it clear.
    const QString description =
        QStringLiteral("filesrc location=%1 ! wavparse ! audioconvert ! audioresample ! "
                       "opusenc bitrate=16000 ! oggmux ! filesink location=%2")
            .arg(Quoted(wave), Quoted(ogg));
    std::unique_ptr<SoundPipeline> pipeline = SoundPipeline::parse(description, error);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline->element, GST_STATE_PLAYING);
    // Other messages are discarded while waiting; null means that the 120 seconds ran out.
    GstMessage* message = gst_bus_timed_pop_filtered(
        pipeline->bus, kLongestEncoding, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = false;
    if (!message) {
        *error = QStringLiteral("Сообщение не удалось сжать: кодирование не закончилось.");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        *error = QStringLiteral("Сообщение не удалось сжать: %1").arg(takeMessageError(message));
    } else {
        ok = true;
    }
    if (message)
        gst_message_unref(message);
    // The pipeline object goes before the file it was writing is removed.
    pipeline.reset();
    // After an error or a timeout no partial file stays; the earlier returns leave `ogg`
    // untouched.
    if (!ok)
        QFile::remove(ogg);
    return ok;
}
