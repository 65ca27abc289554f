// The "IQA" tab over the image-quality page: the image and test lists, "Enable", "Enable All",
// "Disable All" and the test's property labels and edits.
#pragma once

#include <array>

#include "settings/IqaPage.h"
#include "ui/PropertySheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace demo {

class IqaPageView : public PropertyPage {
    Q_OBJECT
public:
    IqaPageView(CSettingsIqaPage& page, QWidget* parent);
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void ShowTest();

    CSettingsIqaPage& page_;
    QComboBox* images_;
    QComboBox* tests_;
    QCheckBox* enable_;
    QPushButton* enableAll_;
    QPushButton* disableAll_;
    std::array<QLabel*, CSettingsIqaPage::kMaxProperties> labels_{};
    std::array<QLineEdit*, CSettingsIqaPage::kMaxProperties> edits_{};
    bool showing_ = false;
};

}  // namespace demo
