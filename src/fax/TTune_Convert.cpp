// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TTune_Convert.h"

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

// Lets the user choose how documents become fax pages and keeps the result in m_options and
// m_enhanced for callers to read. The widgets hold the state: shown collects them into a Choices,
// fill sets them from one, and apply carries them into the options. The constructor builds the
// widgets, reads the ini file, connects the signals and then fills, so the options are set before
// the dialog is first shown. showEvent takes the snapshot that undo puts back.
const QString kSection = QStringLiteral("FAX");

// Builds a titled box of radio buttons and adds it to the layout. A button's id is its index in
// items; the ini file stores these ids and apply compares them, so reordering the items would
// change what stored values mean. No button starts checked, so checkedId is -1 until fill runs.
// Through box the caller gets the group box, to nest another in it or to disable it.
QButtonGroup* Choice(const QString& caption, const QStringList& items, QWidget* parent,
                     QLayout* into, QGroupBox** box = nullptr)
{
    auto* group = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items.at(i), group);
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    into->addWidget(group);
    if (box)
        *box = group;
    return buttons;
}

void Check(QButtonGroup* group, int id)
{
    // An id without a button leaves the group as it was.
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

} // namespace

TTune_Convert::TTune_Convert(const QString& iniFile, QWidget* parent)
    : QDialog(parent)
    , m_iniFile(iniFile)
{
    setObjectName(QStringLiteral("TTune_Convert"));
    setWindowTitle(QStringLiteral("Convert"));
    setModal(true);

    auto* toolbar = new QToolBar(this);
    // The buttons are used by position below, so the order of these entries must match the three
    // connects. Closing accepts the dialog and keeps the choices in force without writing them.
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"ToolButton1", "window-close", "Закрыть"},
                                 {"ToolButton91", "document-save", "Сохранить"},
                                 {"ToolButton4", "edit-undo", "Отменить изменения"}});
    connect(buttons[0], &QToolButton::clicked, this, &QDialog::accept);
    connect(buttons[1], &QToolButton::clicked, this, &TTune_Convert::save);
    connect(buttons[2], &QToolButton::clicked, this, &TTune_Convert::undo);

    auto* main = new QGroupBox(QStringLiteral("Convertation Fax"), this);
    auto* columns = new QHBoxLayout(main);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // The scaling of standard-resolution pages sits inside the resolution's group.
    QGroupBox* resolutionBox = nullptr;
    m_resolution = Choice(QStringLiteral("Resolution"),
                          {QStringLiteral("&Standard resolution (200 x 100 dpi)"),
                           QStringLiteral("&High resolution (200 x 200 dpi)")},
                          main, left, &resolutionBox);
    // The layout passed here is the one Choice made for the resolution box, so the scaling box
    // lands below the two resolution buttons.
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
    // The index is also the bit that showPageFlags tests, while the names count from 1: bit 0 is
    // cfBox1FaxPage, both as object name and as ini key.
    for (int bit = 0; bit < 3; ++bit) {
        m_flags[bit] = new QCheckBox(flagNames.at(bit), flags);
        m_flags[bit]->setObjectName(QStringLiteral("cfBox%1FaxPage").arg(bit + 1));
        flagsLayout->addWidget(m_flags[bit]);
    }
    right->addWidget(flags);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(main);

    const IniFile ini(m_iniFile);
    Choices stored;
    // Stored numbers are clamped to the ids their group has, so that fill finds a button for each:
    // a cfScaling of 7 becomes 2 and one of -1 becomes 0.
    stored.resolution =
        std::clamp(ini.readInteger(kSection, QStringLiteral("cfResolution"), 0), 0, 1);
    stored.width = std::clamp(ini.readInteger(kSection, QStringLiteral("cfWidth"), 0), 0, 1);
    stored.scaling = std::clamp(ini.readInteger(kSection, QStringLiteral("cfScaling"), 1), 0, 2);
    stored.position = std::clamp(ini.readInteger(kSection, QStringLiteral("Position"), 1), 0, 1);
    stored.font = std::clamp(ini.readInteger(kSection, QStringLiteral("cfFont"), 0), 0, 1);
    stored.enhanced = ini.readBool(kSection, QStringLiteral("cfEnhTextBox"), true);
    for (int bit = 0; bit < 3; ++bit)
        stored.flags[bit] =
            ini.readBool(kSection, QStringLiteral("cfBox%1FaxPage").arg(bit + 1), false);

    // Every choice is in force at once.
    for (QButtonGroup* group : {m_resolution, m_width, m_scaling, m_position, m_font})
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
            // Choosing another radio button toggles two of them, the old one off and the new one
            // on. Reacting to the second alone runs apply once per choice.
            if (on)
                apply();
        });
    connect(m_enhancedBox, &QCheckBox::toggled, this, &TTune_Convert::apply);
    // The font goes straight into m_options, and apply leaves it alone, so later changes to the
    // boxes do not lose it. If the prompt returns none, the old font stays.
    connect(m_enhancedFont, &QPushButton::clicked, this, [this] {
        if (const std::optional<QFont> font =
                Prompter::current().font(m_options.enhancedFont, this))
            m_options.enhancedFont = *font;
    });
    // This must come after all the widgets exist, since apply reads and enables them.
    fill(stored);
    // Gives undo something to put back even before the first showEvent.
    m_remembered = stored;
}

void TTune_Convert::apply()
{
    m_options.highResolution = m_resolution->checkedId() == 1;
    m_options.wide = m_width->checkedId() == 1;
    // While the constructor fills the groups one by one, a signal can run apply before scaling has
    // a checked button. Its checkedId is then -1 and is taken as 0; the comparisons for the other
    // groups just give false.
    m_options.scaling = std::max(0, m_scaling->checkedId());
    m_options.centered = m_position->checkedId() == 0;
    m_options.smallFont = m_font->checkedId() == 1;
    m_enhanced = m_enhancedBox->isChecked();
    // Scaling matters for standard resolution only; the font size for plain text only.
    m_scalingGroup->setEnabled(!m_options.highResolution);
    // The font button and the font size group are enabled in turn. A disabled group keeps its
    // choice, which still goes into m_options and into save.
    m_enhancedFont->setEnabled(m_enhanced);
    m_fontGroup->setEnabled(!m_enhanced);
}

// Reads the widgets rather than m_options, which does not hold the page flags.
TTune_Convert::Choices TTune_Convert::shown() const
{
    Choices choices;
    choices.resolution = m_resolution->checkedId();
    choices.width = m_width->checkedId();
    choices.scaling = m_scaling->checkedId();
    choices.position = m_position->checkedId();
    choices.font = m_font->checkedId();
    choices.enhanced = m_enhancedBox->isChecked();
    for (int bit = 0; bit < 3; ++bit)
        choices.flags[bit] = m_flags[bit]->isChecked();
    return choices;
}

void TTune_Convert::fill(const Choices& choices)
{
    Check(m_resolution, choices.resolution);
    Check(m_width, choices.width);
    Check(m_scaling, choices.scaling);
    Check(m_position, choices.position);
    Check(m_font, choices.font);
    m_enhancedBox->setChecked(choices.enhanced);
    for (int bit = 0; bit < 3; ++bit)
        m_flags[bit]->setChecked(choices.flags[bit]);
    // Widgets whose state did not change send no signal, so the options are brought up to date
    // here in any case.
    apply();
}

void TTune_Convert::showPageFlags(int flags)
{
    // Flags of 5, binary 101, tick the first and third boxes and clear the second. These boxes do
    // not run apply, so the conversion options stay as they are.
    for (int bit = 0; bit < 3; ++bit)
        m_flags[bit]->setChecked(flags & (1 << bit));
}

void TTune_Convert::showEvent(QShowEvent* event)
{
    // The snapshot is renewed at each showing, so undo also keeps choices that were closed earlier
    // without saving.
    m_remembered = shown();
    QDialog::showEvent(event);
}

bool TTune_Convert::save()
{
    IniFile ini(m_iniFile);
    QString error;
    const Choices now = shown();
    // The chain stops at the first write that fails, and the loop below is then skipped, so error
    // is not overwritten by a later write.
    bool ok = ini.writeInteger(kSection, QStringLiteral("cfResolution"), now.resolution, &error) &&
              ini.writeInteger(kSection, QStringLiteral("cfWidth"), now.width, &error) &&
              ini.writeInteger(kSection, QStringLiteral("cfScaling"), now.scaling, &error) &&
              ini.writeInteger(kSection, QStringLiteral("Position"), now.position, &error) &&
              ini.writeInteger(kSection, QStringLiteral("cfFont"), now.font, &error) &&
              ini.writeBool(kSection, QStringLiteral("cfEnhTextBox"), now.enhanced, &error);
    for (int bit = 0; bit < 3 && ok; ++bit)
        ok = ini.writeBool(kSection, QStringLiteral("cfBox%1FaxPage").arg(bit + 1), now.flags[bit],
                           &error);
    if (!ok) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        // The dialog stays open, with the choices still in force, so that the user can try again.
        return false;
    }
    accept();
    return true;
}

void TTune_Convert::undo()
{
    // Filling runs apply, so the earlier options are in force again before the dialog closes. The
    // ini file is not touched.
    fill(m_remembered);
    reject();
}
