// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "companion/DialogueEngine.h"
#include "ui/PageFrame.h"

#include <QDateTime>

class Services;
struct DataPaths;
class QCheckBox;
class QLineEdit;
class QTextEdit;

// Fills the reply's {ВРЕМЯ}, {ДАТА}, {ДЕНЬ} and {ГОД} with the moment given, in Russian.
QString FillReplyPlaceholders(QString reply, const QDateTime& now);

// The "Диалог" page: the conversation with the companion. A line typed into EditSpeak and sent
// with Enter gets its reply from the word tables, shown below it and spoken when asked.
class DialoguePage : public PageFrame {
    Q_OBJECT
public:
    explicit DialoguePage(QWidget* parent = nullptr);

    // Reads the word tables; false with the reason when they cannot be read. Replies are spoken
    // through the speech service.
    bool attach(const DataPaths& paths, Services& services, QString* error);

    QTextEdit* conversation() const { return m_conversation; }
    QLineEdit* input() const { return m_input; }
    QCheckBox* speakBox() const { return m_speak; }
    const DialogueEngine& engine() const { return m_engine; }

    // The line in EditSpeak is sent (what Enter does).
    void ask();

private:
    void appendLine(const QString& text);

    Services* m_services = nullptr;
    DialogueEngine m_engine;
    QTextEdit* m_conversation = nullptr;
    QLineEdit* m_input = nullptr;
    QCheckBox* m_speak = nullptr;
};
