// Message boxes of the program as Qt message boxes, shown on the GUI thread whichever thread
// asks (the asking thread waits for the answer); the prompts of the engine's request server
// as its dialogs, the print request with the page's preview.
#pragma once

class QWidget;

namespace demo {

class WindowThread;

// Installs the prompter for the life of the program: boxes are shown on `window`'s thread and
// owned by `owner`'s window.
void InstallQtPrompter(QWidget* owner, WindowThread& window);

}  // namespace demo
