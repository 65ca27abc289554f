// The "Extended parameters" tab.
#include "ui/ExtendedParmsPageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/user_prompt.h"
#include "settings/SettingsSheet.h"

namespace demo {

namespace {

struct BoxControl {
    int word;
    const char* text;
};
const BoxControl kBoxes[] = {
    {0, "Ignore cropping error"},           {1, "Auto orientation"},        {2, "Auto deskew"},
    {3, "Allow MICR result with OCR only"}, {6, "Machine Tape processing"}, {13, "Enable Money Order filter"},
    {15, "Enable Micro Perforation OCR"},   {16, "Very Long Document"}};
const BoxControl kEdits[] = {
    {4, "Minimum MICR length"},          {5, "MICR Maximum valid skew"},    {7, "Max tape length"},
    {10, "UV Image Brightness (0-200)"}, {11, "UV Image Contrast (0-200)"}, {12, "UV Background Removal (0-100)"}};

}  // namespace

ExtendedParmsPageView::ExtendedParmsPageView(CSettingsExtendedParmsPage& page, QWidget* parent)
    : PropertyPage(parent),
      page_(page),
      front_(new QComboBox(this)),
      rear_(new QComboBox(this)),
      moneyOrder_(new QComboBox(this)),
      help_(new QPlainTextEdit(this)) {
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const BoxControl& b : kBoxes) {
        auto* box = new QCheckBox(b.text, this);
        box->setChecked(page_.Box(b.word));
        connect(box, &QCheckBox::toggled, this, [this, word = b.word](bool on) { page_.SetBox(word, on); });
        boxes_[b.word] = box;
        grid->addWidget(box, row++, 0, 1, 2);
    }
    for (const BoxControl& e : kEdits) {
        auto* label = new QLabel(e.text, this);
        auto* edit = new QLineEdit(QString::fromStdString(page_.Edit(e.word)), this);
        connect(edit, &QLineEdit::textEdited, this,
                [this, word = e.word](const QString& text) { page_.SetEdit(word, text.toStdString()); });
        edits_[e.word] = edit;
        editLabels_[e.word] = label;
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    auto* frontLabel = new QLabel("Front Snippets resolution (DPI)", this);
    auto* rearLabel = new QLabel("Rear Snippets resolution (DPI)", this);
    auto* moneyLabel = new QLabel("Force Money Order Doc type", this);
    grid->addWidget(frontLabel, row, 0);
    grid->addWidget(front_, row++, 1);
    grid->addWidget(rearLabel, row, 0);
    grid->addWidget(rear_, row++, 1);
    grid->addWidget(moneyLabel, row, 0);
    grid->addWidget(moneyOrder_, row++, 1);
    help_->setReadOnly(true);
    grid->addWidget(help_, 0, 2, row, 1);
    connect(front_, &QComboBox::activated, this, [this](int index) { page_.ChooseFrontResolution(index); });
    connect(rear_, &QComboBox::activated, this, [this](int index) { page_.ChooseRearResolution(index); });
    connect(moneyOrder_, &QComboBox::activated, this, [this](int index) { page_.ChooseMoneyOrder(index); });

    const CSettingsExtendedParmsPage::Visibility& v = page_.Shown();
    for (int w : {0, 1, 2, 3}) boxes_[w]->setVisible(v.imageAndCodelineSwitches);
    for (int w : {4, 5}) {
        edits_[w]->setVisible(v.imageAndCodelineSwitches);
        editLabels_[w]->setVisible(v.imageAndCodelineSwitches);
    }
    boxes_[6]->setVisible(v.machineTape);
    edits_[7]->setVisible(v.machineTape);
    editLabels_[7]->setVisible(v.machineTape);
    for (QWidget* w : std::initializer_list<QWidget*>{front_, rear_, frontLabel, rearLabel})
        w->setVisible(v.snippetResolutions);
    moneyLabel->setVisible(v.moneyOrder);
    help_->setVisible(v.help);
    boxes_[16]->setVisible(v.veryLongDocument);
    boxes_[15]->setVisible(v.microPerforation);
    for (int w : {10, 11, 12}) {
        edits_[w]->setVisible(false);
        editLabels_[w]->setVisible(false);
    }
}

void ExtendedParmsPageView::showEvent(QShowEvent* event) {
    PropertyPage::showEvent(event);
    page_.OnShow();
    ShowLists();
}

void ExtendedParmsPageView::ShowLists() {
    const CSettingsExtendedParmsPage::Visibility& v = page_.Shown();
    moneyOrder_->clear();
    for (const std::string& type : page_.MoneyOrderList()) moneyOrder_->addItem(QString::fromStdString(type));
    moneyOrder_->setCurrentIndex(page_.MoneyOrderSelection());
    moneyOrder_->setVisible(v.moneyOrder);
    boxes_[13]->setVisible(v.moneyOrder);
    help_->setPlainText(QString::fromStdString(page_.HelpText()));
    for (auto [list, selection] :
         {std::pair{front_, page_.FrontResolutionSelection()}, std::pair{rear_, page_.RearResolutionSelection()}}) {
        list->clear();
        for (const std::string& dpi : page_.FrontResolutions()) list->addItem(QString::fromStdString(dpi));
        list->setCurrentIndex(selection);
    }
    const size_t limits[] = {3, 3, 8};
    int i = 0;
    for (int w : {10, 11, 12}) {
        edits_[w]->setMaxLength(static_cast<int>(limits[i++]));
        edits_[w]->setVisible(v.uv);
        editLabels_[w]->setVisible(v.uv);
    }
}

void ExtendedParmsPageView::OnSetActive() { page_.OnSetActive(); }

bool ExtendedParmsPageView::OnKillActive() {
    if (const auto refused = page_.OnKillActive()) {
        MessageBox(nullptr, refused->c_str(), CSettingsSheet::kTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

}  // namespace demo
