// The table of host OCR fonts and their library font codes.
#include "device/OcrFonts.h"

namespace {

// Magnetic-ink fonts read optically: 5, 6, 24, 37, 38; one-dimensional barcodes: 16 to 22,
// 25 to 27, 30 to 32; two-dimensional barcodes: 23, 28, 33, 34; QR code: 29; the rest
// optical-character fonts.
struct FontRow {
    int font;
    uint32_t code;
};
constexpr FontRow kFonts[] = {
    {1, 2},           {2, 4},           {3, 6},           {4, 16},          {5, 32},          {6, 64},
    {7, 512},         {8, 1024},        {9, 2048},        {10, 4096},       {16, 0x10000},    {17, 0x20000},
    {18, 0x40007},    {19, 0x80000},    {20, 0x100000},   {21, 0x200000},   {22, 0x400000},   {23, 0x800000},
    {24, 1},          {25, 0x2000000},  {26, 0x1000000},  {27, 0x4000000},  {28, 0x80000001}, {29, 0x10000000},
    {30, 0x20000000}, {31, 0x40008},    {32, 0x40000000}, {33, 0x80000000}, {34, 0x8000000},  {35, 0xF0000004},
    {36, 0xF0000003}, {37, 0xF0000001}, {38, 0xF0000002}, {39, 0xF0000005}, {41, 0xF0000007}, {42, 0xF0000008},
    {43, 0xF0000009}, {44, 0xF000000A}, {45, 0xF000000B},
};

}  // namespace

std::optional<uint32_t> OcrLibraryFontCode(int font) {
    for (const FontRow& row : kFonts)
        if (row.font == font) return row.code;
    return std::nullopt;
}
