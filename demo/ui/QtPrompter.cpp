// Message boxes over QMessageBox.
#include "ui/QtPrompter.h"

#include <QMessageBox>
#include <QPointer>

#include "model/WindowThread.h"
#include "platform/picture_prompt.h"
#include "platform/user_prompt.h"
#include "ui/RequestDialog.h"

namespace demo {

namespace {

QMessageBox::StandardButtons Buttons(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_ABORTRETRYIGNORE: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
        case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
        default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon Icon(UINT type) {
    switch (type & 0xF0) {
        case MB_ICONERROR: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONWARNING: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

int Answer(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Abort: return IDABORT;
        case QMessageBox::Retry: return IDRETRY;
        case QMessageBox::Ignore: return IDIGNORE;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        default: return IDOK;
    }
}

}  // namespace

void InstallQtPrompter(QWidget* owner, WindowThread& window) {
    QPointer<QWidget> parent(owner);
    auto prompt = [parent, &window](const std::string& text, const std::string& caption, UINT type,
                                    const platform::PromptPicture& picture) {
        if (const auto answer = RequestDialog::Ask(window, parent.data(), caption, text, picture)) return *answer;
        int answer = platform::DefaultButton(type);
        window.Send([&] {
            QMessageBox box(Icon(type), QString::fromStdString(caption.empty() ? "Corvan OmnelDemo" : caption),
                            QString::fromStdString(text), Buttons(type), parent.data());
            answer = Answer(static_cast<QMessageBox::StandardButton>(box.exec()));
        });
        return answer;
    };
    platform::SetPrompter([prompt](HWND, const std::string& text, const std::string& caption, UINT type) {
        return prompt(text, caption, type, {});
    });
    platform::SetPicturePrompter(
        [prompt](HWND, const std::string& text, const std::string& caption, UINT type,
                 const platform::PromptPicture& picture) { return prompt(text, caption, type, picture); });
}

}  // namespace demo
