// Prompts that show a picture beside their text (a page to be printed). A program with a user
// interface installs a picture prompter; without one the prompt is a plain message box with
// its text only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/wintypes.h"

namespace platform {

// A monochrome picture: rows top first, `stride` bytes each, 1 bit per pixel from the most
// significant bit, a set bit white.
struct PromptPicture {
    int width = 0, height = 0;
    size_t stride = 0;
    std::string rows;  // height x stride bytes
};

using PicturePrompter = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type,
                                          const PromptPicture& picture)>;

// Installs a picture prompter (an empty one restores the plain message box).
SORVEL_EXPORT void SetPicturePrompter(PicturePrompter prompter);
// Shows text, caption and picture with the buttons of `type`; returns the button chosen.
SORVEL_EXPORT int PromptWithPicture(HWND owner, const std::string& text, const std::string& caption, UINT type,
                                    const PromptPicture& picture);

}  // namespace platform
