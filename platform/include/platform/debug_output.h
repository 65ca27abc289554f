// Debugger output: the text goes to standard error while a debug viewer is present.
#pragma once

#include "platform/wintypes.h"

// Writes the text as it stands (no line end added) when a debug viewer is present.
SORVEL_EXPORT void OutputDebugString(LPCSTR text);

namespace platform {

// Viewer detection. Mode 0 stands for the viewer's window: present while SORVEL_DEBUG is set.
// Mode 1: a running process whose name begins with "Dbgview".
SORVEL_EXPORT bool IsDebugViewerPresent(DWORD mode = 0);

}  // namespace platform
