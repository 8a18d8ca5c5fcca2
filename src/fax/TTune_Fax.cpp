// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TTune_Fax.h"

#include "fax/engine/FaxSettings.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The init strings are kept for a modem; the SIP line does not use them.
const QString kModemOnly =
    QStringLiteral("Строка для факс-модема. На линии SIP она не действует: факс идёт по звуку "
                   "вызова.");

} // namespace

// Builds the sending and receiving groups and ties each control to one field of FaxSettings. The
// order matters: the controls are created first, showValues then fills them, and the handlers are
// connected last. From then on an edit goes through m_settings.change as it is made, with no
// separate step to apply it, while showValues carries values from the settings back to the
// controls. Member pointers let one loop serve several controls of the same type.
TTune_Fax::TTune_Fax(FaxSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {"ToolButton1", "ToolButton2", "ToolButton88"}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TTune_Fax"));
    setWindowTitle(QStringLiteral("Fax"));

    // Boxes start as children of the dialog and move to their group when added to its form. The
    // length limit holds for text set by code as well as for typing.
    const auto box = [this](const char* name, int longest) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(longest);
        return edit;
    };
    auto* send = new QGroupBox(QStringLiteral("Send Fax"), this);
    auto* sendForm = new QFormLayout(send);
    // Lets the boxes widen with the dialog; the default policy depends on the platform's style.
    sendForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_stationId = box("sfStationID", 20);
    m_modemInit = box("sfModemInit", 255);
    m_connectedInit = box("sfATX3D", 255);
    m_header = box("sfHeader", 255);
    m_attempts = box("sfDialAttempts", 3);
    m_retryWait = box("sfRetryWait", 3);
    // Digits only, with the limit of 3 characters, keeps typed numbers within 0 to 999. The
    // pattern also accepts an empty box, so the handlers below must cope with one.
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
    for (const auto& [button, font] : {std::pair{headerFont, &FaxValues::headerFont},
                                       std::pair{coverFont, &FaxValues::coverFont}}) {
        // Copied out of the structured binding, which a C++17 lambda cannot capture. It says which
        // of the two fonts the button reads and writes.
        const auto chosen = font;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            // The dialog offers the font in force; when none is picked, nothing is changed.
            if (const std::optional<QFont> picked =
                    Prompter::current().font(m_settings.values().*chosen, this))
                m_settings.change([&](FaxValues& values) { values.*chosen = *picked; });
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
    // The index becomes the button's id and is stored as nameStyle: 0 for the count, 1 for month
    // and day. The order of the captions is therefore part of the settings' meaning.
    for (int i = 0; i < styles.size(); ++i) {
        auto* radio = new QRadioButton(styles.at(i), names);
        m_nameStyle->addButton(radio, i);
        namesLayout->addWidget(radio);
    }
    receiveForm->addRow(names);

    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    layout->addWidget(send);
    layout->addWidget(receive);
    setMinimumWidth(600);
    // Must follow the creation of the last control and precede the connections, so that merely
    // opening the dialog does not count as an edit.
    showValues();

    // Every change is in force at once; the numbers only while their boxes hold one.
    for (const auto& [edit, field] : {std::pair{m_stationId, &FaxValues::stationId},
                                      std::pair{m_modemInit, &FaxValues::modemInit},
                                      std::pair{m_connectedInit, &FaxValues::connectedInit},
                                      std::pair{m_header, &FaxValues::header},
                                      std::pair{m_receiveInit, &FaxValues::receiveInit}}) {
        const auto text = field;
        // textChanged fires for setText too, not just for typing, so a text that showValues
        // replaces later also passes through here.
        connect(edit, &QLineEdit::textChanged, this, [this, text](const QString& typed) {
            m_settings.change([&](FaxValues& values) { values.*text = typed; });
        });
    }
    for (const auto& [edit, field] : {std::pair{m_attempts, &FaxValues::dialAttempts},
                                      std::pair{m_retryWait, &FaxValues::retryWait}}) {
        const auto number = field;
        connect(edit, &QLineEdit::textChanged, this, [this, number](const QString& typed) {
            bool ok = false;
            const int value = typed.trimmed().toInt(&ok);
            // An empty box fails to parse and leaves the last number in force. Deleting "12" one
            // character at a time stores 1 on the way, and 1 is what remains once the box is
            // empty.
            if (ok)
                m_settings.change([&](FaxValues& values) { values.*number = value; });
        });
    }
    connect(m_enhancedText, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](FaxValues& values) { values.enhancedText = on; });
    });
    connect(m_nameStyle, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // Changing the style signals both the button released and the one pressed; only the
        // pressed one's id is stored.
        if (on)
            m_settings.change([id](FaxValues& values) { values.nameStyle = id; });
    });
}

// Can run again after the connections are made, so it has to leave alone a number box that already
// agrees with the settings.
void TTune_Fax::showValues()
{
    const FaxValues& values = m_settings.values();
    ShowText(m_stationId, values.stationId);
    ShowText(m_modemInit, values.modemInit);
    ShowText(m_connectedInit, values.connectedInit);
    ShowText(m_header, values.header);
    // Also a box that holds no number (whose number before stayed in force) shows it.
    for (const auto& [edit, number] :
         {std::pair{m_attempts, values.dialAttempts}, std::pair{m_retryWait, values.retryWait}}) {
        bool ok = false;
        // Compares numbers, not text: "05" stays as typed when the value is 5, and the cursor does
        // not jump. The test of ok must come second, since toInt sets it, and it matters when the
        // value is 0: an empty box also parses as 0, and only !ok makes it show "0".
        if (edit->text().trimmed().toInt(&ok) != number || !ok)
            edit->setText(QString::number(number));
    }
    ShowChecked(m_enhancedText, values.enhancedText);
    ShowText(m_receiveInit, values.receiveInit);
    ShowChoice(m_nameStyle, values.nameStyle);
}
