// The code-line reader's settings: text values under Software\Corvan\SorvelApi\Glyptor in the
// registry, the machine hive first, then the user hive.
#pragma once

#include <string>

namespace glyptor_settings {

inline constexpr const char* kKey = "Software\\Corvan\\SorvelApi\\Glyptor";
// "ParamsPassword": the password of the parameter files.
inline constexpr const char* kParamsPassword = "ParamsPassword";
// "DebugFolder": an absolute folder for the time profile; unset, none is written.
inline constexpr const char* kDebugFolder = "DebugFolder";

// The value's text, or `fallback` when neither hive has it as a non-empty string.
std::string Text(const char* valueName, const std::string& fallback);

}  // namespace glyptor_settings
