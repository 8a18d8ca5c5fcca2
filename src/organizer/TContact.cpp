// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TContact.h"

#include "core/AppState.h"
#include "core/Services.h"
#include "organizer/Card.h"
#include "organizer/EditBoxes.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"
#include "organizer/engine/Photo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextCodec.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The text fields, with the width the table gives them.
const struct {
    const char* field;
    int width;
} kTextFields[] = {{"SURNAME", 30},    {"NAME", 20},       {"PATRONYMIC", 20}, {"CATEGORY", 40},
                   {"ADRESSHOME", 80}, {"PHONEHOME", 30},  {"FAXHOME", 30},    {"MOBILEHOME", 30},
                   {"EMAILHOME", 40},  {"URLHOME", 50},    {"ADRESSWORK", 80}, {"PHONEWORK", 30},
                   {"FAXWORK", 30},    {"MOBILEWORK", 30}, {"EMAILWORK", 40},  {"URLWORK", 50},
                   {"FIRMA", 40},      {"POSITION", 30}};

const char* const kDialFields[] = {"PHONEHOME", "FAXHOME", "MOBILEHOME",
                                   "PHONEWORK", "FAXWORK", "MOBILEWORK"};

// The long side, in pixels, a photo is scaled down to when none is set.
constexpr int kPhotoLongSide = 640;

} // namespace

TContact::TContact(OrganizerState& state, PickListDialog* categoryPicker, TPreViewPRN* preview,
                   QWidget* parent)
    : RecordDialog(QStringLiteral("TContact"), QStringLiteral("Контакт"), state, state.TableCntc,
                   preview, "PrintButton", parent)
{
    for (const auto& text : kTextFields)
        addTextBox(text.field, text.width);
    QLineEdit* birth = addDateBox(QStringLiteral("DATEBEG"), QStringLiteral("Дата рождения"));
    setPickedBox(QStringLiteral("CATEGORY"), categoryPicker);

    for (const char* field : kDialFields) {
        auto* button = new QToolButton(this);
        const QString name = QString::fromLatin1(field);
        button->setObjectName(QStringLiteral("Dial") + name);
        button->setIcon(QIcon::fromTheme(QStringLiteral("call-start")));
        button->setToolTip(QStringLiteral("Набрать номер"));
        connect(button, &QToolButton::clicked, this, [this, name] { dial(name); });
        m_dialButtons.insert(name, button);
    }

    m_photoFrame = new QLabel(this);
    m_photoFrame->setObjectName(QStringLiteral("PhotoFrame"));
    m_photoFrame->setFixedSize(120, 150);
    m_photoFrame->setFrameShape(QFrame::Box);
    m_photoFrame->setAlignment(Qt::AlignCenter);
    m_photoFrame->installEventFilter(this);

    auto* nameGroup = new QGroupBox(QStringLiteral("Фамилия, Имя, Отчество"), this);
    auto* nameLayout = new QVBoxLayout(nameGroup);
    for (const char* field : {"SURNAME", "NAME", "PATRONYMIC"})
        nameLayout->addWidget(RecordDialog::box(QString::fromLatin1(field)));
    auto* personal = new QFormLayout;
    personal->addRow(QStringLiteral("Дата рождения"), birth);
    personal->addRow(QStringLiteral("Категория"), RecordDialog::box(QStringLiteral("CATEGORY")));
    auto* archiveGroup = new QGroupBox(QStringLiteral("Архив"), this);
    auto* archiveRow = new QHBoxLayout(archiveGroup);
    m_archiveYes = new QRadioButton(QStringLiteral("Да"), archiveGroup);
    m_archiveNo = new QRadioButton(QStringLiteral("Нет"), archiveGroup);
    archiveRow->addWidget(m_archiveYes);
    archiveRow->addWidget(m_archiveNo);

    auto addressGroup = [this](const QString& caption, const char* suffix, bool work) {
        auto* group = new QGroupBox(caption, this);
        auto* grid = new QGridLayout(group);
        const QString s = QString::fromLatin1(suffix);
        int row = 0;
        grid->addWidget(new QLabel(QStringLiteral("Адрес"), group), row, 0);
        grid->addWidget(RecordDialog::box(QStringLiteral("ADRESS") + s), row++, 1, 1, 2);
        for (const auto& [field, caption] :
             {std::pair{"PHONE", "Телефон"}, std::pair{"FAX", "Факс"},
              std::pair{"MOBILE", "Сотовый"}}) {
            const QString name = QString::fromLatin1(field) + s;
            grid->addWidget(new QLabel(QString::fromUtf8(caption), group), row, 0);
            grid->addWidget(RecordDialog::box(name), row, 1);
            grid->addWidget(m_dialButtons.value(name), row++, 2);
        }
        grid->addWidget(new QLabel(QStringLiteral("E-Mail"), group), row, 0);
        grid->addWidget(RecordDialog::box(QStringLiteral("EMAIL") + s), row++, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("URL"), group), row, 0);
        grid->addWidget(RecordDialog::box(QStringLiteral("URL") + s), row++, 1, 1, 2);
        if (work) {
            grid->addWidget(new QLabel(QStringLiteral("Организация"), group), row, 0);
            grid->addWidget(RecordDialog::box(QStringLiteral("FIRMA")), row++, 1, 1, 2);
            grid->addWidget(new QLabel(QStringLiteral("Должность"), group), row, 0);
            grid->addWidget(RecordDialog::box(QStringLiteral("POSITION")), row++, 1, 1, 2);
        }
        return group;
    };

    m_notes = MakeNotesBox(this);
    auto* notesGroup = new QGroupBox(QStringLiteral("Заметки и примечания"), this);
    (new QVBoxLayout(notesGroup))->addWidget(m_notes);

    auto* top = new QHBoxLayout;
    top->addWidget(m_photoFrame);
    auto* topRight = new QVBoxLayout;
    topRight->addWidget(nameGroup);
    topRight->addLayout(personal);
    topRight->addWidget(archiveGroup);
    top->addLayout(topRight, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(addressGroup(QStringLiteral("Дом"), "HOME", false));
    groups->addWidget(addressGroup(QStringLiteral("Работа"), "WORK", true));
    auto* layout = new QVBoxLayout(body());
    layout->addLayout(top);
    layout->addLayout(groups);
    layout->addWidget(notesGroup, 1);
    fitSize(QSize(720, 640));
}

void TContact::fill()
{
    clearBoxes();
    m_notes->clear();
    m_archiveNo->setChecked(true);
    m_photo = QImage();
    m_photoChanged = false;

    dbf::DbfTable& table = m_state.TableCntc;
    if (m_state.AddingRecord) {
        // A new contact starts in the category the list is filtered by.
        RecordDialog::box(QStringLiteral("CATEGORY"))->setText(m_state.CntcFilterCategory);
    } else if (table.isOpen() && table.recNo() != 0) {
        for (const auto& text : kTextFields) {
            const QString field = QString::fromLatin1(text.field);
            RecordDialog::box(field)->setText(table.asString(field));
        }
        ShowDate(RecordDialog::box(QStringLiteral("DATEBEG")),
                 table.asDate(QStringLiteral("DATEBEG")));
        (table.asInteger(QStringLiteral("ARCHIVE")) == 1 ? m_archiveYes : m_archiveNo)
            ->setChecked(true);
        m_notes->setPlainText(table.asString(QStringLiteral("NOTE")));
        QString error;
        if (!DecodePhotoField(table.asBytes(QStringLiteral("FOTO")), &m_photo, &error))
            m_photo = QImage();
    }
    m_notes->document()->setModified(false);
    showPhoto();
    RecordDialog::box(QStringLiteral("SURNAME"))->setFocus();
}

void TContact::showPhoto()
{
    if (m_photo.isNull()) {
        m_photoFrame->setPixmap(QPixmap());
        return;
    }
    m_photoFrame->setPixmap(QPixmap::fromImage(m_photo.scaled(
        m_photoFrame->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TContact::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_photoFrame) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        if (press || release) {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (press && button == Qt::LeftButton) {
                loadPhoto();
                return true;
            }
            if (release && button == Qt::RightButton) {
                removePhoto();
                return true;
            }
        }
    }
    return RecordDialog::eventFilter(watched, event);
}

void TContact::loadPhoto()
{
    const QString path = Prompter::current().openFile(
        {QString(), QString(), QStringLiteral("File JPG (*.jpg)"), this});
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return; // a file that does not exist is ignored
    QFile file(path);
    QImage decoded;
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !DecodeJpeg(file.readAll(), &decoded, &error)) {
        if (error.isEmpty())
            error = file.errorString();
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return;
    }
    // A camera's picture would make a bitmap of many megabytes in the memo file, copied again
    // at every change of the main password: a card needs far less.
    m_photo = ScaledToLongSide(decoded, PhotoSide(m_state.app.paths.IniFile));
    m_photoChanged = true;
    showPhoto();
}

int TContact::PhotoSide(const QString& iniFile)
{
    return IniFile(iniFile).readInteger(QStringLiteral("CONTACTS"), QStringLiteral("PHOTOSIDE"),
                                        kPhotoLongSide);
}

void TContact::removePhoto()
{
    m_photo = QImage();
    m_photoChanged = true;
    showPhoto();
}

void TContact::dial(const QString& field)
{
    const QLineEdit* box = RecordDialog::box(field);
    m_state.services.get<DialPadService>().DialNumber(box->hasSelectedText() ? box->selectedText()
                                                                             : box->text());
}

bool TContact::writeFields(dbf::DbfTable& table)
{
    bool ok = true;
    for (const auto& text : kTextFields) {
        const QString field = QString::fromLatin1(text.field);
        ok = ok && table.setString(field, RecordDialog::box(field)->text());
    }
    ok = ok && table.setDate(QStringLiteral("DATEBEG"),
                             DateShown(RecordDialog::box(QStringLiteral("DATEBEG"))));
    ok = ok && table.setInteger(QStringLiteral("ARCHIVE"), m_archiveYes->isChecked() ? 1 : 0);
    // The notes only when they were changed, the photo only when it was.
    if (m_notes->document()->isModified())
        ok = ok && table.setString(QStringLiteral("NOTE"), m_notes->toPlainText());
    if (m_photoChanged)
        ok = ok && table.setBytes(QStringLiteral("FOTO"), EncodePhotoField(m_photo));
    return ok;
}

CardContent TContact::cardContent() const
{
    auto text = [this](const char* field) {
        return RecordDialog::box(QString::fromLatin1(field))->text().trimmed();
    };
    CardContent card;
    card.photo = m_photo;
    card.photoBox = QRect(QPoint(425, 10), QPoint(495, 100));
    const struct {
        int x, y;
        const char* caption;
    } captions[] = {{10, 10, "Фамилия, Имя, Отчество"},
                    {10, 50, "Дата рождения"},
                    {10, 70, "Категория"},
                    {10, 90, "Дом"},
                    {10, 110, "Адрес"},
                    {10, 130, "Телефон"},
                    {150, 130, "Факс"},
                    {300, 130, "Сотовый"},
                    {10, 150, "E-Mail"},
                    {250, 150, "URL"},
                    {10, 170, "Работа"},
                    {10, 190, "Адрес"},
                    {10, 210, "Телефон"},
                    {150, 210, "Факс"},
                    {300, 210, "Сотовый"},
                    {10, 230, "E-Mail"},
                    {250, 230, "URL"},
                    {10, 250, "Организация"},
                    {10, 270, "Должность"}};
    for (const auto& caption : captions)
        card.captions.append({QPoint(caption.x, caption.y), QString::fromUtf8(caption.caption)});
    // The date as its box shows it; every other value without surrounding blanks.
    const struct {
        int x, y;
        const char* field;
    } values[] = {{90, 110, "ADRESSHOME"},  {80, 130, "PHONEHOME"}, {220, 130, "FAXHOME"},
                  {370, 130, "MOBILEHOME"}, {70, 150, "EMAILHOME"}, {300, 150, "URLHOME"},
                  {90, 190, "ADRESSWORK"},  {80, 210, "PHONEWORK"}, {220, 210, "FAXWORK"},
                  {370, 210, "MOBILEWORK"}, {90, 230, "EMAILWORK"}, {300, 230, "URLWORK"},
                  {90, 250, "FIRMA"},       {90, 270, "POSITION"},  {120, 70, "CATEGORY"}};
    card.values.append(
        {QPoint(10, 30), text("SURNAME") + u' ' + text("NAME") + u' ' + text("PATRONYMIC")});
    card.values.append({QPoint(120, 50), DateText(RecordDialog::box(QStringLiteral("DATEBEG")))});
    for (const auto& value : values)
        card.values.append({QPoint(value.x, value.y), text(value.field)});
    return card;
}
