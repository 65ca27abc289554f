// Code lines as they may appear in the log: account data, so masked unless asked otherwise.
#pragma once

#include <string>
#include <string_view>

// The line with every character but the first and the last replaced by '*' (a line of one or
// two characters stays as it is), or the whole line when `showWhole` is set (a debug setting).
std::string MaskCodeline(std::string_view line, bool showWhole);
