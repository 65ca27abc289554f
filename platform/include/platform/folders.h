// The folders the system keeps its files in: common application data, user settings, runtime.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace platform {

// The common application-data folder: SORVEL_DATA_DIR, else /var/lib/sorvel when it is
// writable, else the user's XDG data folder + "/sorvel". Created when missing.
SORVEL_EXPORT std::string CommonAppDataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME/sorvel or ~/.config/sorvel.
SORVEL_EXPORT std::string UserConfigFolder();

// Where named kernel objects live as lock files: SORVEL_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/sorvel, else /tmp/sorvel-<uid>. Created (mode 0700) when missing.
SORVEL_EXPORT std::string RuntimeFolder();

// Creates a folder and its missing parents; true when it exists afterwards.
SORVEL_EXPORT bool MakeFolders(const std::string& path, unsigned mode = 0755);

// The value of an environment variable, or `fallback` when unset or empty.
SORVEL_EXPORT std::string EnvOr(const char* name, const std::string& fallback);

// Joins two path parts with one '/'.
SORVEL_EXPORT std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
