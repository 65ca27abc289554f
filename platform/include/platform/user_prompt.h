// User prompts (message boxes). The default prompter answers at once with the default button
// and writes the text to the debugger output; a program with a user interface installs its
// own.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_TASKMODAL = 0x00002000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace platform {

// Shows text and caption with the buttons of `type`; returns the button chosen.
using Prompter = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

// Installs a prompter (an empty one restores the default).
SORVEL_EXPORT void SetPrompter(Prompter prompter);
// The default button of a box type.
SORVEL_EXPORT int DefaultButton(UINT type);

// Notices: windows that tell the user something while the program goes on, without an answer.
// `key` names one notice, shown or changed by ShowNotice and gone after CloseNotice. The
// default board writes them to the debugger output.
struct NoticeBoard {
    std::function<void(const void* key, const std::string& caption, const std::string& text)> show;
    std::function<void(const void* key)> close;
};
// Installs a board (an empty one restores the default).
SORVEL_EXPORT void SetNoticeBoard(NoticeBoard board);
SORVEL_EXPORT void ShowNotice(const void* key, const std::string& caption, const std::string& text);
SORVEL_EXPORT void CloseNotice(const void* key);

// Beeps: a tone of a frequency (Hz) for a time (ms). The default beeper writes it to the
// debugger output and takes its time on the clock (a beep returns when it has sounded).
using Beeper = std::function<void(DWORD frequency, DWORD durationMs)>;
// Installs a beeper (an empty one restores the default).
SORVEL_EXPORT void SetBeeper(Beeper beeper);

}  // namespace platform

SORVEL_EXPORT int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
SORVEL_EXPORT BOOL Beep(DWORD frequency, DWORD durationMs);
