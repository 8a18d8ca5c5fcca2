// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the sound card's players and recorders and the radio: GStreamer set up once, and one
// running pipeline with its bus.

#include "platform/audio/SoundCard.h"

#include <QFile>
#include <QString>

#include <gst/gst.h>

#include <memory>
#include <mutex>

// A pipeline that starts may need this long to open its device and read the file's head.
inline constexpr GstClockTime kStartTimeout = 3 * GST_SECOND;
// The last buffers of a recording reach us within this time after the end is asked for.
inline constexpr GstClockTime kDrainTimeout = 1 * GST_SECOND;
inline constexpr int kPollMs = 50;

inline bool initGStreamer(QString* error)
{
    static bool ready = false;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        GError* gerror = nullptr;
        ready = gst_init_check(nullptr, nullptr, &gerror);
        if (!ready) {
            failure = QString::fromUtf8(gerror ? gerror->message : "");
            g_clear_error(&gerror);
        }
    });
    if (!ready)
        *error = QStringLiteral("Звуковая система не запускается: %1").arg(failure);
    return ready;
}

inline QString takeMessageError(GstMessage* message)
{
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    // GStreamer's own texts are English; the usual ones are said in Russian.
    QString text = QString::fromUtf8(gerror ? gerror->message : "");
    if (gerror && gerror->domain == GST_STREAM_ERROR &&
        (gerror->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
         gerror->code == GST_STREAM_ERROR_WRONG_TYPE || gerror->code == GST_STREAM_ERROR_DECODE ||
         gerror->code == GST_STREAM_ERROR_DEMUX || gerror->code == GST_STREAM_ERROR_FORMAT))
        text = QStringLiteral("это не звуковой файл или он повреждён");
    else if (gerror && gerror->domain == GST_RESOURCE_ERROR &&
             (gerror->code == GST_RESOURCE_ERROR_NOT_FOUND ||
              gerror->code == GST_RESOURCE_ERROR_OPEN_READ))
        text = QStringLiteral("файл не открывается");
    g_clear_error(&gerror);
    return text;
}

// One running GStreamer pipeline; stopped and released with this object.
struct SoundPipeline {
    GstElement* element = nullptr;
    GstBus* bus = nullptr;
    GstElement* source = nullptr; // the element sound is pushed into, when there is one

    ~SoundPipeline()
    {
        if (source)
            gst_object_unref(source);
        if (element) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        }
        if (bus)
            gst_object_unref(bus);
    }

    static std::unique_ptr<SoundPipeline> parse(const QString& description, QString* error)
    {
        if (!initGStreamer(error))
            return nullptr;
        GError* gerror = nullptr;
        GstElement* element = gst_parse_launch(description.toUtf8().constData(), &gerror);
        if (gerror) {
            *error = QStringLiteral("Звуковое устройство недоступно: %1")
                         .arg(QString::fromUtf8(gerror->message));
            g_clear_error(&gerror);
            if (element)
                gst_object_unref(element);
            return nullptr;
        }
        auto pipeline = std::make_unique<SoundPipeline>();
        pipeline->element = element;
        pipeline->bus = gst_element_get_bus(element);
        return pipeline;
    }

    // A pipeline that decodes a sound file to the output in use. The path is set as a property,
    // never put into the description, so no name can change what the pipeline is.
    static std::unique_ptr<SoundPipeline> playFile(const QString& path, QString* error)
    {
        auto pipeline = parse(
            QStringLiteral("filesrc name=file ! decodebin ! audioconvert ! audioresample ! ") +
                SoundDevices::current().sink,
            error);
        if (!pipeline)
            return nullptr;
        GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline->element), "file");
        g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
        gst_object_unref(file);
        return pipeline;
    }

    // The error the pipeline posted, or `otherwise` when it posted none.
    QString takeError(const QString& otherwise)
    {
        GstMessage* message =
            gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR));
        if (!message)
            return otherwise;
        const QString text = takeMessageError(message);
        gst_message_unref(message);
        return text;
    }

    // Waits until the end of the stream has gone through, or it failed.
    void drain()
    {
        if (GstMessage* message = gst_bus_timed_pop_filtered(
                bus, kDrainTimeout,
                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
            gst_message_unref(message);
    }

    // Starts it and waits until it runs or fails.
    bool start(QString* error)
    {
        if (gst_element_set_state(element, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE &&
            gst_element_get_state(element, nullptr, nullptr, kStartTimeout) !=
                GST_STATE_CHANGE_FAILURE)
            return true;
        // The element that failed posts its error from its own thread: it may come a moment
        // after the state change has said so.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 500 * GST_MSECOND, GST_MESSAGE_ERROR);
        *error = message ? takeMessageError(message)
                         : QStringLiteral("звуковое устройство не открылось");
        if (message)
            gst_message_unref(message);
        return false;
    }
};
