// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TMyDvorlin.h"

#include "organizer/OrganizerTables.h"
#include "platform/prompts/Prompter.h"
#include "shell/core/ConfigTable.h"

#include <QCloseEvent>

TMyDvorlin::TMyDvorlin(const DataPaths& paths, QWidget* parent, const QString& secretKeyFile)
    : QMainWindow(parent)
    , m_state(paths, secretKeyFile)
{
    setObjectName(QStringLiteral("MyDvorlin"));
    setWindowTitle(QStringLiteral("MyDvorlin"));
    startUp();
}

TMyDvorlin::~TMyDvorlin() = default;

void TMyDvorlin::startUp()
{
    QString error;
    m_state.paths.createStartupFolders();
    if (!ConfigTable::EnsureExists(m_state, &error) ||
        !ConfigTable::ReadListFilters(m_state, m_state.MainPassword, &error))
        reportFailure(error);
    if (!OpenOrganizerTables(m_state, &error))
        reportFailure(error);
}

void TMyDvorlin::closeEvent(QCloseEvent* event)
{
    if (!m_state.StartupFailed) {
        QString error;
        if (!ConfigTable::WriteListFilters(m_state, &error))
            reportFailure(error);
    }
    dbf::CloseTable(m_state.TableEvent);
    dbf::CloseTable(m_state.TableTask);
    dbf::CloseTable(m_state.TableCntc);
    event->accept();
}

void TMyDvorlin::reportFailure(const QString& message)
{
    Prompter::current().inform(message, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
}
