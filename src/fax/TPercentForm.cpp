// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/TPercentForm.h"

#include "ui/prompts/Prompter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Provides the zoom steps and the dialog for a typed zoom percentage, both held to the same
// limits. The dialog's accept checks the text and closes only when it is valid; percent() gives
// the last accepted value, 100 at first.
constexpr int kSmallest = 25;
// The message in accept spells out both limits, so it must change along with them.
constexpr int kLargest = 400;
constexpr int kStep = 25;

} // namespace

std::optional<int> ZoomIn(int zoom)
{
    // Integer division drops the remainder: 100 and 110 both give 125, and 400 gives 425, which is
    // refused.
    const int next = (zoom / kStep + 1) * kStep;
    if (next > kLargest)
        return std::nullopt;
    return next;
}

std::optional<int> ZoomOut(int zoom)
{
    // A zoom between steps goes down to the step just below, so 110 gives 100; one on a step goes
    // a whole step down, so 100 gives 75.
    const int next = zoom % kStep == 0 ? zoom - kStep : zoom / kStep * kStep;
    if (next < kSmallest)
        return std::nullopt;
    return next;
}

TPercentForm::TPercentForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TPercentForm"));
    setWindowTitle(QStringLiteral("Custom Scaling"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("At what percentage of its original"), this));
    layout->addWidget(new QLabel(QStringLiteral("size should the fax be displayed?"), this));
    m_percent = new QLineEdit(QStringLiteral("100"), this);
    m_percent->setObjectName(QStringLiteral("PercentEdit"));
    // Three digits are enough for the largest zoom.
    m_percent->setMaxLength(3);
    layout->addWidget(m_percent);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    buttons->button(QDialogButtonBox::Help)->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPercentForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPercentForm::reject);
    layout->addWidget(buttons);
}

void TPercentForm::accept()
{
    bool ok = false;
    const int value = m_percent->text().trimmed().toInt(&ok);
    QString problem;
    if (!ok)
        problem = QStringLiteral("You must enter a number here.");
    else if (value < kSmallest || value > kLargest)
        problem = QStringLiteral("You must enter a percentage between 25 and 400.");
    if (!problem.isEmpty()) {
        Prompter::current().inform(problem, windowTitle(), PromptIcon::Error, this);
        m_percent->setFocus();
        // The dialog stays open and m_value keeps its earlier value.
        return;
    }
    m_value = value;
    QDialog::accept();
}
