// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TTune_Convert.h"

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

// Builds the conversion dialog and ties its controls to the fields of ConvertSettings. Choice
// makes each set of radio buttons and numbers them by their place in the list; that number is what
// the settings store. The constructor creates the controls, fills them through showValues and only
// then connects the handlers, which write each change straight to the settings. showValues goes
// the other way, from the settings to the controls, and also decides which groups can be used.
QButtonGroup* Choice(const QString& caption, const QStringList& items, QWidget* parent,
                     QLayout* into, QGroupBox** box = nullptr)
{
    auto* group = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(group);
    // The button group draws nothing; owned by the box, it lives as long as the radio buttons it
    // numbers.
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items.at(i), group);
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    into->addWidget(group);
    // Handed out only to callers that must nest something in the box or enable and disable it
    // later.
    if (box)
        *box = group;
    return buttons;
}

} // namespace

TTune_Convert::TTune_Convert(ConvertSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {"ToolButton1", "ToolButton4", "ToolButton91"}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TTune_Convert"));
    setWindowTitle(QStringLiteral("Convert"));
    setModal(true);

    auto* main = new QGroupBox(QStringLiteral("Convertation Fax"), this);
    auto* columns = new QHBoxLayout(main);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // The scaling of standard-resolution pages sits inside the resolution's group.
    QGroupBox* resolutionBox = nullptr;
    // Standard is 0 and high is 1, the value showValues tests. This call has to come before the
    // scaling one, which needs the box it returns.
    m_resolution = Choice(QStringLiteral("Resolution"),
                          {QStringLiteral("&Standard resolution (200 x 100 dpi)"),
                           QStringLiteral("&High resolution (200 x 200 dpi)")},
                          main, left, &resolutionBox);
    // The ids 0, 1 and 2 follow the order of the captions, so moving a caption would change what a
    // stored number means.
    m_scaling = Choice(
        QStringLiteral("Scaling"),
        {QStringLiteral("N&one"), QStringLiteral("&Double width"), QStringLiteral("H&alf height")},
        resolutionBox, resolutionBox->layout(), &m_scalingGroup);
    m_width = Choice(QStringLiteral("Fax width"),
                     {QStringLiteral("No&rmal width fax (1728 pixels per line)"),
                      QStringLiteral("&Wide fax (2048 pixels per line)")},
                     main, left);
    m_position =
        Choice(QStringLiteral("Positioning"),
               {QStringLiteral("&Centered"), QStringLiteral("&Left justified")}, main, right);

    auto* text = new QGroupBox(QStringLiteral("ASCII text file options"), main);
    auto* textLayout = new QVBoxLayout(text);
    m_font = Choice(QStringLiteral("Font size"),
                    {QStringLiteral("S&tandard font"), QStringLiteral("S&mall font")}, text,
                    textLayout, &m_fontGroup);
    m_enhancedBox = new QCheckBox(QStringLiteral("Enable Enhanced Text"), text);
    m_enhancedBox->setObjectName(QStringLiteral("cfEnhTextBox"));
    textLayout->addWidget(m_enhancedBox);
    m_enhancedFont = new QPushButton(QStringLiteral("Enhanced Font"), text);
    textLayout->addWidget(m_enhancedFont);
    auto* lines = new QLineEdit(QStringLiteral("60"), text);
    lines->setMaxLength(4);
    lines->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), lines));
    auto* linesForm = new QFormLayout;
    linesForm->addRow(QStringLiteral("Строк на странице:"), lines);
    textLayout->addLayout(linesForm);
    right->addWidget(text);

    auto* flags = new QGroupBox(QStringLiteral("Page flags:"), main);
    auto* flagsLayout = new QVBoxLayout(flags);
    const QStringList flagNames{QStringLiteral("High Res."), QStringLiteral("High Width"),
                                QStringLiteral("Length words")};
    for (int bit = 0; bit < 3; ++bit) {
        m_flags[bit] = new QCheckBox(flagNames.at(bit), flags);
        // The names count from 1 while the array counts from 0: bit 0 is cfBox1FaxPage and bit 2
        // is cfBox3FaxPage.
        m_flags[bit]->setObjectName(QStringLiteral("cfBox%1FaxPage").arg(bit + 1));
        flagsLayout->addWidget(m_flags[bit]);
    }
    right->addWidget(flags);

    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    layout->addWidget(main);

    // Needs all the controls to exist, since it uses them without a null check. Done before the
    // connections below, so that filling the dialog does not write back to the settings.
    showValues();

    // Every choice is in force at once.
    for (const auto& [group, field] :
         {std::pair{m_resolution, &ConvertValues::resolution},
          std::pair{m_width, &ConvertValues::width}, std::pair{m_scaling, &ConvertValues::scaling},
          std::pair{m_position, &ConvertValues::position},
          std::pair{m_font, &ConvertValues::font}}) {
        // A plain copy of the member pointer, because a structured binding cannot be captured by a
        // lambda in C++17.
        const auto choice = field;
        connect(group, &QButtonGroup::idToggled, this, [this, choice](int id, bool on) {
            // A switch from 0 to 1 signals twice, off for 0 and on for 1; only the second is
            // stored, or the old choice could overwrite the new one. The inner lambda holds id by
            // reference and so relies on change running it before returning.
            if (on)
                m_settings.change([&](ConvertValues& values) { values.*choice = id; });
        });
    }
    connect(m_enhancedBox, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.change([on](ConvertValues& values) { values.enhanced = on; });
    });
    for (int bit = 0; bit < 3; ++bit)
        connect(m_flags[bit], &QCheckBox::toggled, this, [this, bit](bool on) {
            // The outer lambda copies bit, as the loop variable is gone by the time the box is
            // toggled.
            m_settings.change([&](ConvertValues& values) { values.pageFlags[bit] = on; });
        });
    connect(m_enhancedFont, &QPushButton::clicked, this, [this] {
        // The picker opens on the font in force; an empty answer leaves that font as it was.
        if (const std::optional<QFont> font =
                Prompter::current().font(m_settings.values().enhancedFont, this))
            m_settings.change([&](ConvertValues& values) { values.enhancedFont = *font; });
    });
}

void TTune_Convert::showValues()
{
    const ConvertValues& values = m_settings.values();
    ShowChoice(m_resolution, values.resolution);
    ShowChoice(m_width, values.width);
    ShowChoice(m_scaling, values.scaling);
    ShowChoice(m_position, values.position);
    ShowChoice(m_font, values.font);
    ShowChecked(m_enhancedBox, values.enhanced);
    for (int bit = 0; bit < 3; ++bit)
        ShowChecked(m_flags[bit], values.pageFlags[bit]);
    // Scaling matters for standard resolution only; the font size for plain text only.
    m_scalingGroup->setEnabled(values.resolution != 1);
    // These two are opposites, as in FaxPagesOfText: enhanced text is laid out in the chosen font,
    // plain text in a fixed font of 80 columns, or 132 in the small size.
    m_enhancedFont->setEnabled(values.enhanced);
    m_fontGroup->setEnabled(!values.enhanced);
}
