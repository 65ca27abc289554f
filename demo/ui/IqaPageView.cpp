// The "IQA" tab.
#include "ui/IqaPageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace demo {

IqaPageView::IqaPageView(CSettingsIqaPage& page, QWidget* parent)
    : PropertyPage(parent),
      page_(page),
      images_(new QComboBox(this)),
      tests_(new QComboBox(this)),
      enable_(new QCheckBox("Enable", this)),
      enableAll_(new QPushButton("Enable All", this)),
      disableAll_(new QPushButton("Disable All", this)) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Image", this), 0, 0);
    grid->addWidget(images_, 0, 1);
    grid->addWidget(new QLabel("Select Test", this), 1, 0);
    grid->addWidget(tests_, 1, 1);
    for (const auto& test : CSettingsIqaPage::Tests()) tests_->addItem(test.name);
    grid->addWidget(enable_, 2, 0);
    grid->addWidget(enableAll_, 2, 1);
    grid->addWidget(disableAll_, 2, 2);
    for (int i = 0; i < CSettingsIqaPage::kMaxProperties; ++i) {
        labels_[i] = new QLabel(QString("Test Property %1").arg(i + 1), this);
        edits_[i] = new QLineEdit(this);
        edits_[i]->setMaxLength(29);
        grid->addWidget(labels_[i], 3 + i, 0);
        grid->addWidget(edits_[i], 3 + i, 1);
        connect(edits_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (!showing_) page_.EditProperty(i, text.toStdString());
        });
    }
    connect(images_, &QComboBox::activated, this, [this](int index) {
        page_.SelectImage(index);
        ShowTest();
    });
    connect(tests_, &QComboBox::activated, this, [this](int index) {
        page_.SelectTest(index);
        ShowTest();
    });
    connect(enable_, &QCheckBox::clicked, this, [this](bool on) {
        page_.ClickEnable(on);
        ShowTest();
    });
    connect(enableAll_, &QPushButton::clicked, this, [this] {
        page_.EnableAll();
        ShowTest();
    });
    connect(disableAll_, &QPushButton::clicked, this, [this] {
        page_.DisableAll();
        ShowTest();
    });
}

void IqaPageView::OnSetActive() {
    page_.OnSetActive();
    showing_ = true;
    images_->clear();
    for (const std::string& name : page_.Images()) images_->addItem(QString::fromStdString(name));
    showing_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{images_, tests_, enable_, enableAll_, disableAll_})
        w->setEnabled(page_.ControlsEnabled());
    ShowTest();
}

void IqaPageView::ShowTest() {
    showing_ = true;
    tests_->setCurrentIndex(page_.TestSelection());
    if (page_.ImageSelection() >= 0) images_->setCurrentIndex(page_.ImageSelection());
    enable_->setChecked(page_.Enabled());
    const auto& names = page_.PropertyNames();
    const auto& texts = page_.PropertyTexts();
    for (size_t i = 0; i < labels_.size(); ++i) {
        const bool used = page_.ControlsEnabled() && i < names.size();
        labels_[i]->setVisible(used);
        edits_[i]->setVisible(used);
        if (!used) continue;
        labels_[i]->setText(QString::fromStdString(names[i]));
        edits_[i]->setText(QString::fromStdString(texts[i]));
        labels_[i]->setEnabled(page_.PropertiesEnabled());
        edits_[i]->setEnabled(page_.PropertiesEnabled());
    }
    showing_ = false;
}

bool IqaPageView::OnKillActive() {
    page_.OnKillActive();
    return true;
}

}  // namespace demo
