// The Machine tab: shows the Machine page's identification texts, options, historical data
// and firmware-parameter list, and hands the list's edits to it.
#pragma once

#include "settings/MachinePage.h"
#include "ui/PropertySheet.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace demo {

class MachinePageView : public PropertyPage {
    Q_OBJECT
public:
    MachinePageView(CSettingsMachinePage& page, QWidget* parent);
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    CSettingsMachinePage& page_;
    QTableWidget* list_;
    QLineEdit* id_;
    QLineEdit* description_;
    QLineEdit* value_;
};

}  // namespace demo
