// The host's OCR font numbers and the font codes the OCR and barcode libraries take.
#pragma once

#include <cstdint>
#include <optional>

// The library font code of a host font 1..45; none for a number outside, for 11 to 15 and 40.
std::optional<uint32_t> OcrLibraryFontCode(int font);
