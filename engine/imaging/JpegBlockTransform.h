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

// The reciprocals 32768 / Q of a quality table in transposed order, 32767 for Q 1 (the same
// quotients, see JpegBlockTransform.cpp).
void ToTransposed(const QuantTable& table, std::array<uint16_t, 64>& reciprocals);

// Quantised coefficients of one block in transposed order: their magnitudes and the bits a
// coder writes behind each code (the value, less one when negative); and the mask of the
// non-zero ones in zig-zag order (bit i: zig-zag position i).
struct QuantisedBlock {
    alignas(16) int16_t bits[64];
    alignas(16) uint16_t magnitudes[64];
    uint64_t nonZero;
};

// One block of samples (`stride` bytes from row to row, top row first) with the reciprocals of
// its component in transposed order.
void TransformBlock(const uint8_t* samples, ptrdiff_t stride, const uint16_t* reciprocals, QuantisedBlock& block);
// Two blocks of one quantisation table, as two calls of TransformBlock would give them.
void TransformBlockPair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                        QuantisedBlock& firstBlock, QuantisedBlock& secondBlock);

// The pair in 256-bit lanes; only where the processor has AVX2.
void TransformBlockPairAvx2(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                            QuantisedBlock& firstBlock, QuantisedBlock& secondBlock);

}  // namespace imaging::jpeg
