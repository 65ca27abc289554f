// The settings pages' file dialogs as Qt file dialogs.
#pragma once

#include "settings/FileDialog.h"

class QWidget;

namespace demo {

// Dialogs owned by `owner`'s window; the path comes back as the user chose it.
FileDialog QtFileDialog(QWidget* owner);

}  // namespace demo
