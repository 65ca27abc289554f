// Prompts with a picture through the installed picture prompter, or as plain message boxes.
#include "platform/picture_prompt.h"

#include <mutex>

#include "platform/user_prompt.h"

namespace {

std::mutex g_mutex;
platform::PicturePrompter& CurrentPrompter() {
    static auto* prompter = new platform::PicturePrompter;
    return *prompter;
}

}  // namespace

namespace platform {

void SetPicturePrompter(PicturePrompter prompter) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CurrentPrompter() = std::move(prompter);
}

int PromptWithPicture(HWND owner, const std::string& text, const std::string& caption, UINT type,
                      const PromptPicture& picture) {
    PicturePrompter prompter;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        prompter = CurrentPrompter();
    }
    if (prompter) return prompter(owner, text, caption, type, picture);
    return MessageBox(owner, text.c_str(), caption.c_str(), type);
}

}  // namespace platform
