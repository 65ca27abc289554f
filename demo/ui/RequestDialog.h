// The engine's request server asks the user before it prints queued pages or scans an identity
// card; its dialogs reach the program as prompts with their captions. This is the window of
// such a prompt: it ends with the control the user worked, sent back with the delay list's
// entry and the check box.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "platform/picture_prompt.h"

class QCheckBox;
class QComboBox;

namespace demo {

class WindowThread;

class RequestDialog : public QDialog {
    Q_OBJECT
public:
    // The answer to a prompt of the request server, from the window made for its caption;
    // nullopt for a caption that is not the request server's. Asked from another thread, the
    // window opens on `window`'s thread without blocking it and the asking thread waits.
    static std::optional<int> Ask(WindowThread& window, QWidget* parent, const std::string& caption,
                                  const std::string& text, const platform::PromptPicture& picture);
    ~RequestDialog() override;
    // Ends the dialog with `control`.
    void Answer(int control);

protected:
    RequestDialog(const char* caption, QWidget* parent);
    // The delay list, "1 minute" selected.
    QComboBox* DelayList();
    // The check box sent with the answer (none: never ticked).
    void SetCheckBox(QCheckBox* box) { checkBox_ = box; }
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The delay list's entry as the answer carries it (1 the first).
    int DelayItem() const;
    // Keeps the first answer and gives it to the asking thread.
    void Record(int control);

    QComboBox* delays_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    std::function<void(int)> answered_;
    std::optional<int> answer_;
};

}  // namespace demo
