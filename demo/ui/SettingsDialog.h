// The device page's settings sheet window: one tab per page the device supports (Machine,
// Checks, Full Pages, Rigid Documents, IQA, Extras, Extended parameters), the four
// parameter-file buttons, OK and Cancel. It shows in place of the main window.
#pragma once

#include "settings/SettingsSheet.h"
#include "ui/PropertySheet.h"

namespace demo {

class SettingsDialog : public PropertySheet {
    Q_OBJECT
public:
    // `dialog` answers the pages' file dialogs.
    SettingsDialog(CSettingsSheet& sheet, FileDialog dialog, QWidget* parent);
    ~SettingsDialog() override;
    // OK leaves the active page first; a page that refuses keeps the sheet open.
    void accept() override;
    // Makes this dialog the sheet's window: it runs modally, the main window hidden meanwhile.
    static void Install(CSettingsSheet& sheet, QWidget* page);

private:
    CSettingsSheet& sheet_;
};

}  // namespace demo
