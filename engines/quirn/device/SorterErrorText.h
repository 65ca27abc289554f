// The text of a sorter error word: its category (byte 3) and, by category, the reason and the
// place the scanner reports in the lower bytes.
#pragma once

#include <cstdint>

// Writes the text into `buffer`, at most `size` - 1 characters and the terminator; 0 for a null
// buffer or a size of 0, else 1.
int FormatSorterError(uint32_t word, char* buffer, uint32_t size);
