// The "Extended parameters" tab over its page: check boxes, the checked edits, the snippet
// resolution and money-order lists and the help text.
#pragma once

#include <map>

#include "settings/ExtendedParmsPage.h"
#include "ui/PropertySheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace demo {

class ExtendedParmsPageView : public PropertyPage {
    Q_OBJECT
public:
    ExtendedParmsPageView(CSettingsExtendedParmsPage& page, QWidget* parent);
    void OnSetActive() override;
    bool OnKillActive() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowLists();

    CSettingsExtendedParmsPage& page_;
    std::map<int, QCheckBox*> boxes_;
    std::map<int, QLineEdit*> edits_;
    std::map<int, QWidget*> editLabels_;
    QComboBox* front_;
    QComboBox* rear_;
    QComboBox* moneyOrder_;
    QPlainTextEdit* help_;
    bool filling_ = false;
};

}  // namespace demo
