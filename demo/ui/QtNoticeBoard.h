// The engines' notices (a print run's insert-paper warning, a firmware update under way) as
// windows of their own on the GUI thread: shown, or changed, by their key and closed by it,
// without the engine's thread waiting for the window.
#pragma once

class QWidget;

namespace demo {

class WindowThread;

// Installs the notice board for the life of the program: notices are shown on `window`'s
// thread, over `owner`'s window.
void InstallQtNoticeBoard(QWidget* owner, WindowThread& window);

}  // namespace demo
