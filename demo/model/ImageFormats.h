// What the demo knows of the engine's image format codes: file extensions, the PDF image kind,
// the names in the document tree, the previews and the parameter dump.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

// The format number of a format word: bits 16 (taken after franking) and 18 (rear with the
// ink-jet print) are flags.
inline uint32_t FormatNumber(uint32_t word) { return word & ~((1u << 16) | (1u << 18)); }

// ".jpg", ".bmp", ".png", ".tif", or "" (no extension) for the format word.
const char* ImageExtension(uint32_t word);
// The image kind PdfFunGetPdf takes: 0 BMP, 1 JPEG, 2 PNG; -1 when the format cannot go into a
// PDF.
int PdfImageKind(uint32_t word);
// The tree's name of a format ("G.IV", "JPEG CLR" ...); `slot` 0 Front1, 1 Front2, 2 Rear1,
// 3 Rear2 (format 22 is named by its slot); "" when it has none.
const char* TreeFormatName(uint32_t word, int slot);
// The preview's compression text ("Compression:GIV" ...); "" when it has none.
const char* CompressionText(uint32_t word);
// The parameter dump's and the settings lists' name of format 0 to 25; null above.
const char* FormatName(uint32_t number);

}  // namespace demo
