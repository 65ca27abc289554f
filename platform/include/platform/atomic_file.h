// Whole-file replacement that readers never see half done.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace platform {

// Writes `contents` to a temporary file beside `path`, then renames it over `path`.
SORVEL_EXPORT bool WriteFileAtomically(const std::string& path, const std::string& contents);

}  // namespace platform
