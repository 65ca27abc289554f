// The table of host OCR fonts and their library font codes.
#include "device/OcrFonts.h"

namespace {

// Each font with its code and whether it reads characters (optical-character and magnetic-ink
// fonts: 5, 6, 24, 37 and 38 the magnetic ones) or symbols (one- and two-dimensional barcodes,
// the QR code: 16 to 23, 25 to 34).
struct FontRow {
    int font;
    uint32_t code;
    bool characters;
};
constexpr bool C = true, S = false;
constexpr FontRow kFonts[] = {
    {1, 2, C},           {2, 4, C},           {3, 6, C},           {4, 16, C},          {5, 32, C},
    {6, 64, C},          {7, 512, C},         {8, 1024, C},        {9, 2048, C},        {10, 4096, C},
    {16, 0x10000, S},    {17, 0x20000, S},    {18, 0x40007, S},    {19, 0x80000, S},    {20, 0x100000, S},
    {21, 0x200000, S},   {22, 0x400000, S},   {23, 0x800000, S},   {24, 1, C},          {25, 0x2000000, S},
    {26, 0x1000000, S},  {27, 0x4000000, S},  {28, 0x80000001, S}, {29, 0x10000000, S}, {30, 0x20000000, S},
    {31, 0x40008, S},    {32, 0x40000000, S}, {33, 0x80000000, S}, {34, 0x8000000, S},  {35, 0xF0000004, C},
    {36, 0xF0000003, C}, {37, 0xF0000001, C}, {38, 0xF0000002, C}, {39, 0xF0000005, C}, {41, 0xF0000007, C},
    {42, 0xF0000008, C}, {43, 0xF0000009, C}, {44, 0xF000000A, C}, {45, 0xF000000B, C},
};

const FontRow* RowOf(int font) {
    for (const FontRow& row : kFonts)
        if (row.font == font) return &row;
    return nullptr;
}

}  // namespace

std::optional<uint32_t> OcrLibraryFontCode(int font) {
    const FontRow* row = RowOf(font);
    return row ? std::optional<uint32_t>(row->code) : std::nullopt;
}

bool OcrCharacterFont(int font) {
    const FontRow* row = RowOf(font);
    return row && row->characters;
}
