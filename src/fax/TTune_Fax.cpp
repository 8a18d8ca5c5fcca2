// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TTune_Fax.h"

#include "fax/FaxMachine.h"
#include "platform/ini/IniFile.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Edits the settings for sending and receiving faxes. The constructor builds the boxes, reads
// section FAX into a Boxes, connects each box to its field of m_settings and then fills, so stored
// values are in force before the dialog is shown. From then on an edit goes straight into
// m_settings, while only save writes the ini file. shown and fill carry the boxes' contents to and
// from a Boxes, which is how showEvent takes the snapshot that undo restores.
const QString kSection = QStringLiteral("FAX");

// The init strings are kept for a modem; the SIP line does not use them.
const QString kModemOnly =
    QStringLiteral("Строка для факс-модема. На линии SIP она не действует: факс идёт по звуку "
                   "вызова.");

// Makes a folder end in a separator. Either kind counts as one already there: "in" becomes "in/",
// while "in/" and "in\" stay as they are.
QString WithSlash(QString folder)
{
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder;
}

} // namespace

TTune_Fax::TTune_Fax(const QString& iniFile, const QString& inFolder, const QString& outFolder,
                     FaxSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TTune_Fax"));
    setWindowTitle(QStringLiteral("Fax"));
    setModal(true);

    auto* toolbar = new QToolBar(this);
    // The connects below pick the buttons by position, so these entries must keep their order.
    // Closing accepts the dialog: edits stay in force but are not written.
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"ToolButton1", "window-close", "Закрыть"},
                                 {"ToolButton88", "document-save", "Сохранить"},
                                 {"ToolButton2", "edit-undo", "Отменить изменения"}});
    connect(buttons[0], &QToolButton::clicked, this, &QDialog::accept);
    connect(buttons[1], &QToolButton::clicked, this, &TTune_Fax::save);
    connect(buttons[2], &QToolButton::clicked, this, &TTune_Fax::undo);

    // Makes a named line edit with a length limit. It starts as a child of the dialog and passes
    // to the group box when addRow puts it in that box's form.
    const auto box = [this](const char* name, int longest) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(longest);
        return edit;
    };
    auto* send = new QGroupBox(QStringLiteral("Send Fax"), this);
    auto* sendForm = new QFormLayout(send);
    sendForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_stationId = box("sfStationID", 20);
    m_modemInit = box("sfModemInit", 255);
    m_connectedInit = box("sfATX3D", 255);
    m_header = box("sfHeader", 255);
    m_attempts = box("sfDialAttempts", 3);
    m_retryWait = box("sfRetryWait", 3);
    // The pattern also allows an empty box, and it limits typing only: setText, which fill uses,
    // is not checked by it. That is why each reader of these boxes tests whether the text converts
    // to a number.
    for (QLineEdit* digits : {m_attempts, m_retryWait})
        digits->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), digits));
    m_modemInit->setToolTip(kModemOnly);
    m_connectedInit->setToolTip(kModemOnly);
    m_enhancedText =
        new QCheckBox(QStringLiteral("Use Enhanced Text for Fax Headers and Cover Page"), send);
    m_enhancedText->setObjectName(QStringLiteral("sfEnhText"));
    auto* headerFont = new QPushButton(QStringLiteral("Header Font"), send);
    auto* coverFont = new QPushButton(QStringLiteral("Cover Font"), send);
    for (const auto& [button, font] :
         {std::pair{headerFont, &m_headerFont}, std::pair{coverFont, &m_coverFont}}) {
        // A lambda cannot portably capture a structured binding in C++17, so the pointer is copied
        // to a plain variable. It points at a member of the dialog, which outlives the button.
        QFont* chosen = font;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            // The font shown first is the current one, and it stays when the prompt returns none.
            if (const std::optional<QFont> picked = Prompter::current().font(*chosen, this))
                *chosen = *picked;
        });
    }
    sendForm->addRow(QStringLiteral("Station &ID:"), m_stationId);
    sendForm->addRow(QStringLiteral("&Modem initialization string:"), m_modemInit);
    sendForm->addRow(QStringLiteral("Передача факса при установленном соединении"),
                     m_connectedInit);
    sendForm->addRow(QStringLiteral("Fax &header:"), m_header);
    sendForm->addRow(QStringLiteral("Dial a&ttempts:"), m_attempts);
    sendForm->addRow(QStringLiteral("Retry &wait:"), m_retryWait);
    sendForm->addRow(m_enhancedText);
    auto* fonts = new QHBoxLayout;
    fonts->addWidget(headerFont);
    fonts->addWidget(coverFont);
    fonts->addStretch(1);
    sendForm->addRow(fonts);

    auto* receive = new QGroupBox(QStringLiteral("Recieve Fax"), this);
    auto* receiveForm = new QFormLayout(receive);
    receiveForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_receiveInit = box("rfModemInit", 255);
    m_receiveInit->setToolTip(kModemOnly);
    receiveForm->addRow(QStringLiteral("&Modem initialization string:"), m_receiveInit);
    auto* names = new QGroupBox(QStringLiteral("&Name style"), receive);
    names->setObjectName(QStringLiteral("rfNameStyle"));
    auto* namesLayout = new QVBoxLayout(names);
    m_nameStyle = new QButtonGroup(this);
    // Received faxes are TIFF files, which every image viewer opens.
    const QStringList styles{QStringLiteral("count (faxnnnn.tif)"),
                             QStringLiteral("month/day (mmddnnnn.tif)")};
    for (int i = 0; i < styles.size(); ++i) {
        auto* radio = new QRadioButton(styles.at(i), names);
        // The id is the index in styles. It is the number kept in rfNameStyle and in
        // m_settings.nameStyle, so the order of styles must not change.
        m_nameStyle->addButton(radio, i);
        namesLayout->addWidget(radio);
    }
    receiveForm->addRow(names);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(send);
    layout->addWidget(receive);
    setMinimumWidth(600);

    const IniFile ini(m_iniFile);
    // A default-constructed FaxSettings supplies the fallback for keys the ini file lacks.
    const FaxSettings defaults;
    Boxes stored;
    stored.stationId = ini.readString(kSection, QStringLiteral("sfStationID"), defaults.stationId);
    stored.modemInit = ini.readString(kSection, QStringLiteral("sfModemInit"), defaults.modemInit);
    stored.connectedInit =
        ini.readString(kSection, QStringLiteral("sfATX3D"), defaults.connectedInit);
    stored.header = ini.readString(kSection, QStringLiteral("sfHeader"), defaults.header);
    // The two numbers are read as text, because a Boxes holds what the boxes show, which need not
    // be a number.
    stored.attempts = ini.readString(kSection, QStringLiteral("sfDialAttempts"),
                                     QString::number(defaults.dialAttempts));
    stored.retryWait = ini.readString(kSection, QStringLiteral("sfRetryWait"),
                                      QString::number(defaults.retryWait));
    stored.enhancedText = ini.readBool(kSection, QStringLiteral("sfEnhText"), false);
    stored.receiveInit =
        ini.readString(kSection, QStringLiteral("rfModemInit"), defaults.receiveInit);
    // Brought into the range of the two button ids, so that fill finds a button: a stored 5
    // selects style 1.
    stored.nameStyle =
        std::clamp(ini.readInteger(kSection, QStringLiteral("rfNameStyle"), 0), 0, 1);
    // The folders have no boxes in this dialog, so they are read once here and neither save nor
    // undo deals with them. The constructor's arguments serve when the keys are missing.
    m_outFolder = WithSlash(ini.readString(kSection, QStringLiteral("sfDirectory"), outFolder));
    m_inFolder = WithSlash(ini.readString(kSection, QStringLiteral("rfDirectory"), inFolder));

    // Every change is in force at once; the numbers only while their boxes hold one.
    connect(m_stationId, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.stationId = text; });
    connect(m_modemInit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.modemInit = text; });
    connect(m_connectedInit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.connectedInit = text; });
    connect(m_header, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.header = text; });
    connect(m_receiveInit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.receiveInit = text; });
    // An emptied box does not convert, so the last number stays in force while the user retypes:
    // going from "3" through "" to "5" leaves 3 until the 5 is typed.
    connect(m_attempts, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok)
            m_settings.dialAttempts = value;
    });
    connect(m_retryWait, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok)
            m_settings.retryWait = value;
    });
    connect(m_enhancedText, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.enhancedText = on; });
    connect(m_nameStyle, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change of style toggles the old button off and the new one on; only the new one's id
        // is wanted.
        if (on)
            m_settings.nameStyle = id;
    });
    // Comes after the connects and after all the boxes exist, since it writes to each of them.
    fill(stored);
    // Lets undo work before the first showEvent, which replaces this snapshot.
    m_remembered = stored;
}

// Takes the numbers as raw text, so that undo can bring back exactly what stood in the box, even
// an empty one.
TTune_Fax::Boxes TTune_Fax::shown() const
{
    Boxes boxes;
    boxes.stationId = m_stationId->text();
    boxes.modemInit = m_modemInit->text();
    boxes.connectedInit = m_connectedInit->text();
    boxes.header = m_header->text();
    boxes.attempts = m_attempts->text();
    boxes.retryWait = m_retryWait->text();
    boxes.enhancedText = m_enhancedText->isChecked();
    boxes.receiveInit = m_receiveInit->text();
    boxes.nameStyle = m_nameStyle->checkedId();
    return boxes;
}

// Puts a set of values into the boxes and into m_settings. The signals alone would not do: a new
// box is empty, so storing an empty header in it sends no textChanged, and m_settings would keep
// the header it came with.
void TTune_Fax::fill(const Boxes& boxes)
{
    m_stationId->setText(boxes.stationId);
    m_modemInit->setText(boxes.modemInit);
    m_connectedInit->setText(boxes.connectedInit);
    m_header->setText(boxes.header);
    m_attempts->setText(boxes.attempts);
    m_retryWait->setText(boxes.retryWait);
    m_enhancedText->setChecked(boxes.enhancedText);
    m_receiveInit->setText(boxes.receiveInit);
    // With no button of that id, the style shown stays as it is.
    if (QAbstractButton* style = m_nameStyle->button(boxes.nameStyle))
        style->setChecked(true);
    // A box whose text did not change still brings its value in force.
    m_settings.stationId = boxes.stationId;
    m_settings.modemInit = boxes.modemInit;
    m_settings.connectedInit = boxes.connectedInit;
    m_settings.header = boxes.header;
    m_settings.receiveInit = boxes.receiveInit;
    m_settings.enhancedText = boxes.enhancedText;
    // checkedId is -1 when no style is checked, and a snapshot from shown can carry that; it is
    // taken as style 0.
    m_settings.nameStyle = std::max(0, boxes.nameStyle);
    bool ok = false;
    // The initializer runs before the condition, so ok tells of this very conversion. Text that is
    // not a number leaves the value in m_settings.
    if (const int attempts = boxes.attempts.trimmed().toInt(&ok); ok)
        m_settings.dialAttempts = attempts;
    if (const int wait = boxes.retryWait.trimmed().toInt(&ok); ok)
        m_settings.retryWait = wait;
}

void TTune_Fax::showEvent(QShowEvent* event)
{
    // Taken at each showing, so undo goes back to the state at this opening, not to the ini file.
    m_remembered = shown();
    QDialog::showEvent(event);
}

bool TTune_Fax::save()
{
    IniFile ini(m_iniFile);
    QString error;
    // Writes what the boxes show, not m_settings: for an emptied attempts box the empty text is
    // written, while dialAttempts still has its last number. The chain stops at the first write
    // that fails, which leaves that write's reason in error.
    const bool ok =
        ini.writeString(kSection, QStringLiteral("sfStationID"), m_stationId->text(), &error) &&
        ini.writeString(kSection, QStringLiteral("sfModemInit"), m_modemInit->text(), &error) &&
        ini.writeString(kSection, QStringLiteral("sfATX3D"), m_connectedInit->text(), &error) &&
        ini.writeString(kSection, QStringLiteral("sfHeader"), m_header->text(), &error) &&
        ini.writeString(kSection, QStringLiteral("sfDialAttempts"), m_attempts->text().trimmed(),
                        &error) &&
        ini.writeString(kSection, QStringLiteral("sfRetryWait"), m_retryWait->text().trimmed(),
                        &error) &&
        ini.writeBool(kSection, QStringLiteral("sfEnhText"), m_enhancedText->isChecked(), &error) &&
        ini.writeString(kSection, QStringLiteral("rfModemInit"), m_receiveInit->text(), &error) &&
        ini.writeInteger(kSection, QStringLiteral("rfNameStyle"), m_nameStyle->checkedId(), &error);
    if (!ok) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        // The dialog stays open, and the edits remain both in the boxes and in force.
        return false;
    }
    accept();
    return true;
}

void TTune_Fax::undo()
{
    // Since edits were in force as they were made, closing alone would not take them back; fill
    // returns both the boxes and m_settings to the snapshot.
    fill(m_remembered);
    reject();
}
