// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WarningSound.h"

#include <QApplication>
#include <QFile>

#include <canberra.h>

namespace {

// One context for the run: opening the sound server for every reminder would cost more than
// the sound.
ca_context* soundContext()
{
    static ca_context* context = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "MyDvorlin", CA_PROP_APPLICATION_ID,
                                "org.mydvorlin.MyDvorlin", nullptr);
        return made;
    }();
    return context;
}

void playEvent(const char* eventId)
{
    ca_context* context = soundContext();
    if (context && ca_context_play(context, 0, CA_PROP_EVENT_ID, eventId, CA_PROP_EVENT_DESCRIPTION,
                                   "Напоминание", nullptr) == CA_SUCCESS)
        return;
    QApplication::beep();
}

} // namespace

void PlayWarningSound()
{
    playEvent("dialog-warning");
}

void PlayMessageSound()
{
    playEvent("message-new-instant");
}

bool PlaySoundFile(const QString& path, QString* error)
{
    ca_context* context = soundContext();
    const int result = context ? ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME,
                                                 QFile::encodeName(path).constData(),
                                                 CA_PROP_EVENT_DESCRIPTION, "Напоминание", nullptr)
                               : CA_ERROR_NOTAVAILABLE;
    if (result == CA_SUCCESS)
        return true;
    if (error)
        *error = QStringLiteral("Звук «%1» не проигрывается: %2")
                     .arg(path, QString::fromUtf8(ca_strerror(result)));
    return false;
}
