// Message boxes through the installed prompter, or answered with their default button; notices
// on the installed board, or in the debugger output; beeps through the installed beeper, or in
// the debugger output.
#include "platform/user_prompt.h"

#include <mutex>

#include "platform/clock.h"
#include "platform/debug_output.h"

namespace {

std::mutex g_mutex;
platform::Prompter& CurrentPrompter() {
    static auto* prompter = new platform::Prompter;
    return *prompter;
}

platform::Beeper& CurrentBeeper() {
    static auto* beeper = new platform::Beeper;
    return *beeper;
}

platform::NoticeBoard& CurrentBoard() {
    static auto* board = new platform::NoticeBoard;
    return *board;
}

}  // namespace

namespace platform {

void SetNoticeBoard(NoticeBoard board) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CurrentBoard() = std::move(board);
}

void ShowNotice(const void* key, const std::string& caption, const std::string& text) {
    NoticeBoard board;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        board = CurrentBoard();
    }
    if (board.show) return board.show(key, caption, text);
    OutputDebugString(("Notice [" + caption + "] " + text + "\n").c_str());
}

void CloseNotice(const void* key) {
    NoticeBoard board;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        board = CurrentBoard();
    }
    if (board.close) board.close(key);
}

void SetBeeper(Beeper beeper) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CurrentBeeper() = std::move(beeper);
}

void SetPrompter(Prompter prompter) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CurrentPrompter() = std::move(prompter);
}

int DefaultButton(UINT type) {
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const UINT kind = type & 0xF;
    const UINT which = (type >> 8) & 0xF;
    if (kind >= sizeof buttons / sizeof buttons[0] || which > 2) return IDOK;
    return buttons[kind][which];
}

}  // namespace platform

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    platform::Prompter prompter;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        prompter = CurrentPrompter();
    }
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "";
    if (prompter) return prompter(owner, body, title, type);
    OutputDebugString(("MessageBox [" + title + "] " + body + "\n").c_str());
    return platform::DefaultButton(type);
}

BOOL Beep(DWORD frequency, DWORD durationMs) {
    platform::Beeper beeper;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        beeper = CurrentBeeper();
    }
    if (beeper) {
        beeper(frequency, durationMs);
        return TRUE;
    }
    OutputDebugString(("Beep " + std::to_string(frequency) + " Hz " + std::to_string(durationMs) + " ms\n").c_str());
    Sleep(durationMs);
    return TRUE;
}
