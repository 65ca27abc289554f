// The multi-area printing dialog's window.
#include "ui/MultiAreaDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

#include "ui/PrinterFontDialog.h"

namespace demo {

MultiAreaDialogView::MultiAreaDialogView(DocKindSettings& block, FileDialog dialog, QWidget* parent)
    : QDialog(parent), dialog_(std::move(dialog)) {
    setWindowTitle("Dialog");
    model_.SetSettingsBlock(&block);
    model_.OnInitDialog(logicalDpiY());
    auto* grid = new QGridLayout(this);
    const char* titles[] = {" 1st Area", "2nd Area", "3rd Area", "4th Area"};
    for (int a = 0; a < kPrintAreas; ++a) {
        auto* group = new QGroupBox(titles[a], this);
        auto* g = new QGridLayout(group);
        AreaControls& c = areas_[a];
        c.enable = new QCheckBox("Enable", group);
        c.alignment = new QComboBox(group);
        c.alignment->addItems({"Leading", "Trailing"});
        c.quality = new QComboBox(group);
        c.quality->addItems({"HighQ", "Normal", "Draft"});
        auto* fontButton = new QPushButton("Font...", group);
        c.font = new QLabel(group);
        c.text = new QPlainTextEdit(group);
        c.bitmap = new QLineEdit(group);
        auto* browse = new QPushButton("...", group);
        c.textPosition = new QSlider(Qt::Horizontal, group);
        c.bitmapPosition = new QSlider(Qt::Horizontal, group);
        c.textPosition->setRange(0, 230);
        c.bitmapPosition->setRange(0, 230);
        g->addWidget(c.enable, 0, 0);
        g->addWidget(new QLabel("Alignment", group), 1, 0);
        g->addWidget(c.alignment, 1, 1);
        g->addWidget(c.quality, 2, 1);
        g->addWidget(fontButton, 3, 0);
        g->addWidget(c.font, 3, 1);
        g->addWidget(c.text, 4, 0, 1, 2);
        g->addWidget(new QLabel("Text Position", group), 5, 0);
        g->addWidget(c.textPosition, 5, 1);
        g->addWidget(new QLabel("Bitmap Path", group), 6, 0);
        g->addWidget(c.bitmap, 6, 1);
        g->addWidget(browse, 7, 1);
        g->addWidget(new QLabel("Bitmap Position", group), 8, 0);
        g->addWidget(c.bitmapPosition, 8, 1);
        c.controls = {c.alignment, c.quality, fontButton,     c.font,          c.text,
                      c.bitmap,    browse,    c.textPosition, c.bitmapPosition};
        grid->addWidget(group, 0, a);
        connect(c.enable, &QCheckBox::clicked, this, [this, a](bool on) {
            model_.ClickEnable(a, on);
            ShowArea(a);
        });
        connect(fontButton, &QPushButton::clicked, this, [this, a, &block] {
            const int dpi = logicalDpiY();
            const auto chosen = PrinterFontDialog::Choose(
                ChoiceOfFont(block.Areas[a].font, block.PrinterFontColour, dpi), CMobileQvtDlg::FontLimits(), this);
            if (!chosen) return;
            model_.ChooseFont(a, MakePrinterFont(*chosen, dpi), chosen->colour);
            ShowArea(a);
        });
        connect(browse, &QPushButton::clicked, this, [this, a] {
            FileDialogRequest request;
            request.title = "Select a bitmap...";
            request.fileName = model_.AreaAt(a).bitmapPath;
            request.filter = "Bitmap files (*.bmp)";
            request.extension = "bmp";
            if (const auto path = dialog_ ? dialog_(request) : std::nullopt) model_.ChooseBitmap(a, *path);
            ShowArea(a);
        });
        ShowArea(a);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 1, 0, 1, kPrintAreas);
    connect(buttons, &QDialogButtonBox::accepted, this, &MultiAreaDialogView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void MultiAreaDialogView::ShowArea(int a) {
    const CMobileQvtDlg::Area& area = model_.AreaAt(a);
    AreaControls& c = areas_[a];
    c.enable->setChecked(area.enable);
    c.alignment->setCurrentIndex(area.alignment);
    c.quality->setCurrentIndex(area.quality);
    c.font->setText(QString::fromStdString(area.fontText));
    if (c.text->toPlainText().isEmpty()) c.text->setPlainText(QString::fromStdString(area.text).replace("\r\n", "\n"));
    c.bitmap->setText(QString::fromStdString(area.bitmapPath));
    c.textPosition->setValue(area.textPosition);
    c.bitmapPosition->setValue(area.bitmapPosition);
    for (QWidget* w : c.controls) w->setEnabled(model_.ControlsEnabled(a));
}

void MultiAreaDialogView::accept() {
    for (int a = 0; a < kPrintAreas; ++a) {
        CMobileQvtDlg::Area& area = model_.AreaAt(a);
        const AreaControls& c = areas_[a];
        area.alignment = c.alignment->currentIndex();
        area.quality = c.quality->currentIndex();
        area.text = c.text->toPlainText().replace("\n", "\r\n").toStdString();
        area.bitmapPath = c.bitmap->text().toStdString();
        area.textPosition = c.textPosition->value();
        area.bitmapPosition = c.bitmapPosition->value();
    }
    model_.OnOK();
    QDialog::accept();
}

}  // namespace demo
