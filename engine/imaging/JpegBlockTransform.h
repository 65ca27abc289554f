// DCT and quantisation of the JPEG coder's 8 x 8 blocks, one block or two at a time, with the
// widest vector unit the processor has; every build gives the same coefficients.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/JpegTables.h"

namespace imaging::jpeg {

// The coder keeps coefficients in transposed order: index k x 8 + r holds F(r, k), r being the
// vertical and k the horizontal frequency. Zig-zag index -> that index.
constexpr std::array<uint8_t, 64> MakeZigZagToTransposed() {
    std::array<uint8_t, 64> map{};
    for (int i = 0; i < 64; ++i) map[i] = static_cast<uint8_t>(kZigZag[i].column * 8 + kZigZag[i].row);
    return map;
}
inline constexpr std::array<uint8_t, 64> kZigZagToTransposed = MakeZigZagToTransposed();

// Zig-zag index -> the coefficient's place in the first block of a QuantisedPair.
constexpr std::array<uint8_t, 64> MakeZigZagToPair() {
    std::array<uint8_t, 64> map{};
    for (int i = 0; i < 64; ++i)
        map[i] = static_cast<uint8_t>(kZigZagToTransposed[i] / 8 * 16 + kZigZagToTransposed[i] % 8);
    return map;
}
inline constexpr std::array<uint8_t, 64> kZigZagToPair = MakeZigZagToPair();

// The reciprocals 32768 / Q of a quality table in transposed order, 32767 for Q 1 (the same
// quotients, see JpegBlockTransform.cpp).
void ToTransposed(const QuantTable& table, std::array<uint16_t, 64>& reciprocals);

// Quantised coefficients of two blocks in transposed order: their magnitudes and the bits a
// coder writes behind each code (the value, less one when negative); and the masks of the
// non-zero ones in zig-zag order (bit i: zig-zag position i). The blocks' rows interleave:
// row k of block b (its coefficients k x 8 .. k x 8 + 7) lies at k x 16 + b x 8, so that the
// pair transform stores each of its registers, a row of both blocks, whole.
struct QuantisedPair {
    alignas(32) int16_t bits[128];
    alignas(32) uint16_t magnitudes[128];
    uint64_t nonZero[2];
};

// One block of samples (`stride` bytes from row to row, top row first) with the reciprocals of
// its component in transposed order, into block `half` (0 or 1) of `pair`.
void TransformBlock(const uint8_t* samples, ptrdiff_t stride, const uint16_t* reciprocals, QuantisedPair& pair,
                    int half);
// Two blocks of one quantisation table, as two calls of TransformBlock would give them.
void TransformBlockPair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                        QuantisedPair& pair);

// The pair in 256-bit lanes; only where the processor has AVX2.
void TransformBlockPairAvx2(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                            QuantisedPair& pair);

}  // namespace imaging::jpeg
