// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/VoipPage.h"

#include "ui/ToolButtons.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A panel a picture is drawn in by the video engine: a window of its own.
QWidget* VideoPanel(const QString& caption, const QString& name, QWidget* parent, QWidget** panel)
{
    // The group owns the panel and is itself owned by the parent, so nothing here needs deleting.
    // The caller gets two pointers: the group is returned for the layout, the bare panel goes out
    // through `panel` for the page to keep.
    auto* group = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(group);
    *panel = new QWidget(group);
    (*panel)->setObjectName(name);
    (*panel)->setAttribute(Qt::WA_NativeWindow);
    (*panel)->setMinimumSize(176, 144);
    (*panel)->setAutoFillBackground(true);
    // Black fills the panel while no picture is drawn in it. This needs the auto-fill set above,
    // as without it a plain child widget doesn't paint its Window colour.
    QPalette palette = (*panel)->palette();
    palette.setColor(QPalette::Window, Qt::black);
    (*panel)->setPalette(palette);
    layout->addWidget(*panel);
    return group;
}

// Names a code by its place in the list. A code outside the list, negative ones included, is shown
// as its number: among the three directions 2 gives "Bidirectional" and 7 gives "7".
QString TerminalValue(const QStringList& names, int code)
{
    return names.value(code, QString::number(code));
}

} // namespace

// Only builds the widgets and connects none of the commands. Whoever drives the page reaches the
// actions, the address box and the panels through its getters.
VoipPage::VoipPage(QWidget* parent)
    : PageFrame(QStringLiteral("VoipPage"), parent)
{
    m_connect = AddToolAction(toolBar(), "ConnectIP", "call-start", QStringLiteral("Connect IP"),
                              QStringLiteral("Connect IP adress"));
    m_answer = AddToolAction(toolBar(), "AnswerIP", "call-incoming", QStringLiteral("Answer IP"),
                             QStringLiteral("Answer IP adress"));
    m_disconnect =
        AddToolAction(toolBar(), "DisconnectIP", "call-stop", QStringLiteral("Disconnect IP"),
                      QStringLiteral("Disconnect IP adress"));
    toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The address box sits in the toolbar beside the commands; showControls() locks it together
    // with them.
    m_address = new QLineEdit(toolBar());
    m_address->setObjectName(QStringLiteral("edtAddress"));
    m_address->setToolTip(QStringLiteral("IP - adress"));
    m_address->setMinimumWidth(200);
    toolBar()->addWidget(m_address);
    m_settings =
        addSettingsButton(QStringLiteral("ToolButtonTuneVoIP"), QStringLiteral("Настройка VoIP"));
    m_settings->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_log = new QListWidget(this);
    m_log->setObjectName(QStringLiteral("ListBoxIP"));
    // A line that says why a call failed is read whole in the narrow log.
    m_log->setWordWrap(true);
    // Lays the lines out again when the log is resized, so the wrapped text follows the splitter
    // instead of keeping its first width.
    m_log->setResizeMode(QListView::Adjust);
    m_terminals = new QTreeWidget(this);
    m_terminals->setObjectName(QStringLiteral("TreeViewIP"));
    m_terminals->setHeaderHidden(true);

    auto* pictures = new QWidget(this);
    auto* picturesLayout = new QHBoxLayout(pictures);
    picturesLayout->setContentsMargins(0, 0, 0, 0);
    picturesLayout->addWidget(VideoPanel(QStringLiteral("Preview"), QStringLiteral("PreviewPanel"),
                                         pictures, &m_preview));
    picturesLayout->addWidget(
        VideoPanel(QStringLiteral("Remote"), QStringLiteral("RemotePanel"), pictures, &m_remote));

    // Two nested splitters: the pictures stand over the terminal list, and that pair stands to the
    // right of the log.
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(pictures);
    right->addWidget(m_terminals);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_log);
    split->addWidget(right);
    // Index 1 is the right side. The log keeps a stretch of 0, so extra window width goes to the
    // pictures and terminals.
    split->setStretchFactor(1, 1);
    content()->addWidget(split, 1);
    // Idle with no address until the phone is there.
    showControls(VoipSession::Controls{});
}

// Applies four of the five flags. videoBoxes belongs to the boxes of the settings dialog and has
// no widget on this page.
void VoipPage::showControls(const VoipSession::Controls& controls)
{
    m_connect->setEnabled(controls.connect);
    m_answer->setEnabled(controls.answer);
    m_disconnect->setEnabled(controls.disconnect);
    m_address->setEnabled(controls.address);
}

void VoipPage::appendLog(const QString& line)
{
    m_log->addItem(line);
    while (m_log->count() > kLogLines)
        delete m_log->takeItem(0);
    m_log->scrollToBottom();
}

// A copy of the lines, oldest first, at most kLogLines of them.
QStringList VoipPage::logLines() const
{
    QStringList lines;
    for (int i = 0; i < m_log->count(); ++i)
        lines << m_log->item(i)->text();
    return lines;
}

// Rebuilds the whole tree, one node per terminal with five property lines beneath it. An empty
// list leaves an empty tree.
void VoipPage::showTerminals(const QList<MediaTerminal>& terminals)
{
    // In this list and the four below, the position of a name is the code it stands for. Inserting
    // or reordering names changes what the codes are shown as.
    static const QStringList classes = {
        QStringLiteral("Handset"),    QStringLiteral("Headset"),      QStringLiteral("MediaStream"),
        QStringLiteral("Microphone"), QStringLiteral("SpeakerPhone"), QStringLiteral("Speakers"),
        QStringLiteral("VideoInput"), QStringLiteral("VideoWindow")};
    static const QStringList directions = {QStringLiteral("Capture"), QStringLiteral("Render"),
                                           QStringLiteral("Bidirectional")};
    static const QStringList types = {QStringLiteral("Audio"), QStringLiteral("Video")};
    static const QStringList kinds = {QStringLiteral("Static"), QStringLiteral("Dynamic")};
    static const QStringList states = {QStringLiteral("In use"), QStringLiteral("Not in use")};
    // Deletes the earlier nodes with their lines, so pointers to them must not be kept across a
    // call.
    m_terminals->clear();
    for (const MediaTerminal& terminal : terminals) {
        // Passing the tree as parent both appends the node and hands over its ownership; the lines
        // below go to the node in the same way.
        auto* node = new QTreeWidgetItem(m_terminals, {terminal.name});
        const QStringList lines = {
            QStringLiteral("DeviceClass: ") + TerminalValue(classes, terminal.deviceClass),
            QStringLiteral("MediaDirection: ") + TerminalValue(directions, terminal.direction),
            QStringLiteral("MediaType: ") + TerminalValue(types, terminal.mediaType),
            QStringLiteral("TerminalType: ") + TerminalValue(kinds, terminal.terminalType),
            QStringLiteral("TerminalState: ") + TerminalValue(states, terminal.state)};
        for (const QString& line : lines)
            new QTreeWidgetItem(node, {line});
    }
}
