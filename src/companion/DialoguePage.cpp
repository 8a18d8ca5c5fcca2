// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/DialoguePage.h"

#include "companion/DialogueEngine.h"
#include "core/Services.h"
#include "platform/clock/Clock.h"
#include "platform/dbf/TableLayer.h"
#include "platform/paths/DataPaths.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRandomGenerator>
#include <QTextEdit>
#include <QVBoxLayout>

// Shows the conversation and carries each line from the input to the engine and back. attach()
// loads the engine's word tables and keeps the services; ask() then shows the line, gets the
// answer, fills its placeholders and shows it, speaking it if the box is checked. Everything runs
// in one call on the interface thread, so the page waits until the reply is there. Placeholders
// are filled from a single moment passed in, so time and date in one reply agree.
QString FillReplyPlaceholders(QString reply, const QDateTime& now)
{
    if (!reply.contains(u'{'))
        return reply;
    // The locale is fixed so that month and day names are Russian whatever the system's language.
    // QLocale counts days from Monday as 1, just as QDate::dayOfWeek() does.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    reply.replace(QStringLiteral("{ВРЕМЯ}"), now.time().toString(QStringLiteral("HH:mm")));
    reply.replace(QStringLiteral("{ДАТА}"),
                  russian.toString(now.date(), QStringLiteral("d MMMM yyyy")) +
                      QStringLiteral(" года"));
    reply.replace(QStringLiteral("{ДЕНЬ}"), russian.dayName(now.date().dayOfWeek()));
    reply.replace(QStringLiteral("{ГОД}"), QString::number(now.date().year()));
    return reply;
}

DialoguePage::DialoguePage(QWidget* parent)
    : PageFrame(QStringLiteral("DialoguePage"), parent)
{
    auto* companion = new QGroupBox(QStringLiteral("ДВОРЛИН"), this);
    auto* companionLayout = new QVBoxLayout(companion);
    m_conversation = new QTextEdit(companion);
    m_conversation->setObjectName(QStringLiteral("RichEditSpeak"));
    m_conversation->setReadOnly(true);
    m_conversation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_conversation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines wrap at the box's width, so that a reply never goes out of sight.
    m_conversation->setLineWrapMode(QTextEdit::WidgetWidth);
    companionLayout->addWidget(m_conversation, 1);

    auto* person = new QGroupBox(QStringLiteral("ЧЕЛОВЕК"), companion);
    auto* personRow = new QHBoxLayout(person);
    m_input = new QLineEdit(person);
    m_input->setObjectName(QStringLiteral("EditSpeak"));
    m_speak = new QCheckBox(QStringLiteral("Speak"), person);
    m_speak->setObjectName(QStringLiteral("CheckBoxSpeak"));
    personRow->addWidget(m_input, 1);
    personRow->addWidget(m_speak);
    companionLayout->addWidget(person);
    content()->addWidget(companion, 1);
    connect(m_input, &QLineEdit::returnPressed, this, &DialoguePage::ask);

    addStatusBar(QStringLiteral("StatusBarUM"), PageStatusBar::Plain);
}

bool DialoguePage::attach(const DataPaths& paths, Services& services, QString* error)
{
    m_services = &services;
    // The word tables are only read: they are read once, whole, and closed again.
    dbf::DbfTable questions;
    dbf::DbfTable replies;
    // The chain stops at the first failure, so the error comes from that step. The services are
    // stored before it, so a page without its tables can still speak, though it answers every line
    // as not understood.
    return dbf::OpenTable(questions, paths.PingTable, QString(), &DialogueTableLayout(), error) &&
           dbf::OpenTable(replies, paths.PongTable, QString(), &DialogueTableLayout(), error) &&
           m_engine.load(questions, replies, error);
}

void DialoguePage::appendLine(const QString& text)
{
    QTextCursor cursor = m_conversation->textCursor();
    // Moving to the end also drops a selection the user made in the conversation; insertText()
    // would otherwise replace the selected text.
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(Qt::red);
    if (!m_conversation->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
    // textCursor() returns a copy, so the moved cursor must be set back before the view can scroll
    // to the new line.
    m_conversation->setTextCursor(cursor);
    m_conversation->ensureCursorVisible();
}

void DialoguePage::ask()
{
    statusBar()->setPanel(2, QStringLiteral("Думаю.."));
    // Painted at once, because the event loop does not run again until the answer is ready and the
    // panel has been cleared.
    statusBar()->repaint();
    const QString line = m_input->text();
    appendLine(line);
    // bounded(count) gives 0 to count - 1, the index range the engine expects.
    const DialogueEngine::Answer answer = m_engine.answer(
        line, [](int count) { return int(QRandomGenerator::global()->bounded(count)); });
    // A line that was not understood stays for rewording.
    if (answer.understood)
        m_input->clear();
    const QString reply = FillReplyPlaceholders(answer.reply, Clock::current().now());
    appendLine(reply);
    if (m_speak->isChecked() && m_services) {
        // The text spoken is the filled reply, the same as shown. The service is looked up at each
        // use, so it need not be offered yet when attach() runs.
        SpeechService& speech = m_services->get<SpeechService>();
        if (speech.SpeechAvailable())
            speech.Speak(reply);
    }
    statusBar()->setPanel(2, QString());
    m_input->setFocus();
}
