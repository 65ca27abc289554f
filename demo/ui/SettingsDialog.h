// The device page's settings sheet window until the settings pages exist: its Machine page
// (the usage counters) with OK and Cancel. It shows in place of the main window.
#pragma once

#include <QDialog>

#include "settings/SettingsSheet.h"

namespace demo {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(CSettingsSheet& sheet, QWidget* parent);
    // Makes this dialog the sheet's window: it runs modally, the main window hidden meanwhile.
    static void Install(CSettingsSheet& sheet, QWidget* page);
};

}  // namespace demo
