// The host's OCR font numbers and the font codes the OCR and barcode libraries take.
#pragma once

#include <cstdint>
#include <optional>

// The library font code of a host font 1..45; none for a number outside, for 11 to 15 and 40.
std::optional<uint32_t> OcrLibraryFontCode(int font);
// True for a font read as characters, optical or magnetic-ink (1 to 10, 24, 35 to 39, 41 to 45);
// false for the barcodes and a number without a code.
bool OcrCharacterFont(int font);
