// Constant tables of the baseline JPEG encoder: zig-zag order, quality tables, Huffman codes
// and the two stream header templates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace imaging::jpeg {

inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 99;

// Zig-zag index -> (row, column) of the 8 x 8 block; the row is the vertical frequency.
struct BlockPosition {
    uint8_t row;
    uint8_t column;
};
constexpr std::array<BlockPosition, 64> MakeZigZag() {
    std::array<BlockPosition, 64> order{};
    int row = 0, column = 0;
    for (int i = 0; i < 64; ++i) {
        order[i] = {static_cast<uint8_t>(row), static_cast<uint8_t>(column)};
        if ((row + column) % 2 == 0) {  // moving up and right
            if (column == 7) ++row;
            else if (row == 0) ++column;
            else {
                --row;
                ++column;
            }
        } else {  // moving down and left
            if (row == 7) ++column;
            else if (column == 0) ++row;
            else {
                ++row;
                --column;
            }
        }
    }
    return order;
}
inline constexpr std::array<BlockPosition, 64> kZigZag = MakeZigZag();

// The quantisation values Q written into the header and the reciprocals 32768 / Q used to
// quantise, both in zig-zag order.
struct QuantTable {
    std::array<uint8_t, 64> values;
    std::array<int32_t, 64> reciprocals;
};
enum class Component { Luminance, Chrominance };
// `quality` must lie in kMinQuality..kMaxQuality.
const QuantTable& QuantTableFor(Component component, int quality);

// Code length (0 for a value that is not a symbol of the table) and code, per symbol.
struct HuffmanCode {
    uint8_t length;
    uint16_t code;
};
struct HuffmanCodes {
    std::array<HuffmanCode, 12> dc;   // by size category
    std::array<HuffmanCode, 256> ac;  // by run x 16 + size
};
const HuffmanCodes& HuffmanCodesFor(Component component);

// Header lengths; the entropy-coded data starts right behind them.
inline constexpr size_t kGreyHeaderSize = 328;
inline constexpr size_t kColourHeaderSize = 623;

// Writes the grey (one component) or colour (three components, 4:2:0) header with the
// densities, the dimensions (their low 16 bits) and the quantisation values of the quality.
void WriteGreyHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t dpi, int quality);
void WriteColourHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t dpi, int quality);

}  // namespace imaging::jpeg
