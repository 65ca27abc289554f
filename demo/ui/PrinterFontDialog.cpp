// The printing pages' font dialog.
#include "ui/PrinterFontDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

namespace demo {

namespace {

// The sizes a font dialog lists.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 80};
// A typed size when the sizes are not limited.
constexpr int kLargestSize = 999;

QColor ColourOf(int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

int32_t ColourRef(const QColor& colour) { return colour.red() | colour.green() << 8 | colour.blue() << 16; }

}  // namespace

PrinterFontDialog::PrinterFontDialog(const FontChoice& start, const PrinterFontLimits& limits, QWidget* parent)
    : QDialog(parent),
      limits_(limits),
      face_(new QFontComboBox(this)),
      size_(new QComboBox(this)),
      bold_(new QCheckBox("Bold", this)),
      italic_(new QCheckBox("Italic", this)),
      underline_(new QCheckBox("Underline", this)),
      strikeOut_(new QCheckBox("Strikeout", this)),
      colourButton_(new QPushButton(this)),
      colour_(start.colour) {
    setWindowTitle("Font");
    auto* form = new QFormLayout(this);
    if (!start.face.empty()) face_->setCurrentFont(QFont(QString::fromStdString(start.face)));
    face_->setFontFilters(QFontComboBox::ScalableFonts);
    size_->setEditable(true);
    for (int size : kSizes)
        if (size >= limits_.minimumPoints && size <= limits_.maximumPoints) size_->addItem(QString::number(size));
    size_->setValidator(limits_.sizeLimited ? new QIntValidator(limits_.minimumPoints, limits_.maximumPoints, size_)
                                            : new QIntValidator(1, kLargestSize, size_));
    size_->setEditText(start.points > 0 ? QString::number(start.points) : size_->itemText(0));
    bold_->setChecked(start.bold);
    italic_->setChecked(start.italic);
    underline_->setChecked(start.underline);
    strikeOut_->setChecked(start.strikeOut);
    form->addRow("Font:", face_);
    form->addRow("Size:", size_);
    form->addRow(bold_);
    form->addRow(italic_);
    // Effects: underline, strike-out and the colour.
    form->addRow(underline_);
    form->addRow(strikeOut_);
    form->addRow("Color:", colourButton_);
    for (QWidget* effect : std::initializer_list<QWidget*>{underline_, strikeOut_, colourButton_})
        form->setRowVisible(effect, limits_.effects);
    ShowColour();
    connect(colourButton_, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ColourOf(colour_), this, "Color");
        if (chosen.isValid()) colour_ = ColourRef(chosen);
        ShowColour();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrinterFontDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PrinterFontDialog::ShowColour() {
    colourButton_->setText(ColourOf(colour_).name());
    colourButton_->setStyleSheet("color: " + ColourOf(colour_).name());
}

std::optional<FontChoice> PrinterFontDialog::Choice() const {
    QString size = size_->currentText();
    int position = 0;
    if (size_->validator()->validate(size, position) != QValidator::Acceptable) return std::nullopt;
    FontChoice choice;
    choice.face = face_->currentFont().family().toStdString();
    choice.points = size.toInt();
    choice.bold = bold_->isChecked();
    choice.italic = italic_->isChecked();
    choice.underline = limits_.effects && underline_->isChecked();
    choice.strikeOut = limits_.effects && strikeOut_->isChecked();
    choice.colour = colour_;
    return choice;
}

void PrinterFontDialog::accept() {
    // A size the dialog does not take keeps it open.
    if (Choice()) QDialog::accept();
}

std::optional<FontChoice> PrinterFontDialog::Choose(const FontChoice& start, const PrinterFontLimits& limits,
                                                    QWidget* parent) {
    PrinterFontDialog dialog(start, limits, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

}  // namespace demo
