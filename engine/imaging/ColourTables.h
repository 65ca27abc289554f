// Fixed-point colour tables (factor 4096) shared by the JPEG writers and the colour conversions,
// and the same forward tables as exact integer products for loops that the compiler vectorises.
#pragma once

#include <array>
#include <cstdint>

namespace imaging::colour {

using Table = std::array<int32_t, 256>;

// Entry v = trunc(c x 4096 x v), in double precision.
constexpr Table MakeForwardTable(double factor) {
    Table table{};
    for (int v = 0; v < 256; ++v) table[v] = static_cast<int32_t>(factor * 4096 * v);
    return table;
}
// Entry v = trunc(c x 4096 x (v - 128)).
constexpr Table MakeInverseTable(double factor) {
    Table table{};
    for (int v = 0; v < 256; ++v) table[v] = static_cast<int32_t>(factor * 4096 * (v - 128));
    return table;
}

// Luminance, Cb and Cr from red, green and blue.
inline constexpr Table kYR = MakeForwardTable(0.299), kYG = MakeForwardTable(0.587), kYB = MakeForwardTable(0.114);
inline constexpr Table kCbR = MakeForwardTable(-0.1687), kCbG = MakeForwardTable(-0.3313), kCbB = MakeForwardTable(0.5);
inline constexpr Table kCrR = MakeForwardTable(0.5), kCrG = MakeForwardTable(-0.4187), kCrB = MakeForwardTable(-0.0813);

inline constexpr Table kRedFromCr = MakeInverseTable(1.402);
inline constexpr Table kGreenFromCr = MakeInverseTable(0.71414);
inline constexpr Table kGreenFromCb = MakeInverseTable(0.34414);
inline constexpr Table kBlueFromCb = MakeInverseTable(1.772);

// A forward table as sign x (v x whole + ((v x fraction) >> shift)), which equals every entry:
// the constructor searches the finest such form at compile time and fails to compile if a
// table had none.
struct ExactFactor {
    int32_t whole, fraction, shift, sign;
    constexpr int32_t operator()(int32_t v) const { return sign * (v * whole + ((v * fraction) >> shift)); }
};
constexpr ExactFactor MakeExactFactor(const Table& table, double factor) {
    const double magnitude = factor < 0 ? -factor : factor;
    for (int32_t shift = 20; shift >= 8; --shift) {
        const double scaled = magnitude * 4096 * double(int64_t{1} << shift);
        for (int64_t candidate = int64_t(scaled) - 1; candidate <= int64_t(scaled) + 2; ++candidate) {
            const ExactFactor form{int32_t(candidate >> shift), int32_t(candidate & ((int64_t{1} << shift) - 1)), shift,
                                   factor < 0 ? -1 : 1};
            bool exact = candidate > 0;
            for (int v = 0; v < 256 && exact; ++v) exact = form(v) == table[v];
            if (exact) return form;
        }
    }
    throw "no exact integer form of the table";
}

inline constexpr ExactFactor kYRExact = MakeExactFactor(kYR, 0.299), kYGExact = MakeExactFactor(kYG, 0.587),
                             kYBExact = MakeExactFactor(kYB, 0.114);
inline constexpr ExactFactor kCbRExact = MakeExactFactor(kCbR, -0.1687), kCbGExact = MakeExactFactor(kCbG, -0.3313),
                             kCbBExact = MakeExactFactor(kCbB, 0.5);
inline constexpr ExactFactor kCrRExact = MakeExactFactor(kCrR, 0.5), kCrGExact = MakeExactFactor(kCrG, -0.4187),
                             kCrBExact = MakeExactFactor(kCrB, -0.0813);

// A forward table as sign x (v x whole + ((v x fraction) >> 16)) with a 16-bit fraction, the
// form of the vector unit's unsigned high-half multiply; the constructor checks every entry
// at compile time.
struct HighHalfFactor {
    int32_t whole, fraction, sign;
    constexpr int32_t operator()(int32_t v) const { return sign * (v * whole + ((v * fraction) >> 16)); }
};
constexpr HighHalfFactor MakeHighHalfFactor(const Table& table, double factor) {
    const double magnitude = factor < 0 ? -factor : factor;
    const int32_t whole = int32_t(magnitude * 4096);
    const int32_t near = int32_t((magnitude * 4096 - whole) * 65536);
    for (int32_t fraction = near - 2; fraction <= near + 3; ++fraction) {
        const HighHalfFactor form{whole, fraction, factor < 0 ? -1 : 1};
        bool exact = fraction >= 0 && fraction < 65536;
        for (int v = 0; v < 256 && exact; ++v) exact = form(v) == table[v];
        if (exact) return form;
    }
    throw "no exact high-half form of the table";
}

// Table luminance of a red, green, blue triple.
inline int Luminance(int red, int green, int blue) { return (kYRExact(red) + kYGExact(green) + kYBExact(blue)) >> 12; }
// Chrominance offsets (arithmetic shift), -128..127; the stored samples add 128.
inline int CbOffset(int red, int green, int blue) {
    return (kCbRExact(red) + kCbGExact(green) + kCbBExact(blue)) >> 12;
}
inline int CrOffset(int red, int green, int blue) {
    return (kCrRExact(red) + kCrGExact(green) + kCrBExact(blue)) >> 12;
}

}  // namespace imaging::colour
