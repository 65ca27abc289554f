// The JPEG coder's fixed-point DCT and quantisation of 8 x 8 blocks in 16-bit vector lanes,
// written once over the vector unit's operations (`Ops`), which each build of the transform
// supplies: one block in 128-bit registers, two blocks side by side in 256-bit ones (the
// 128-bit halves never mix), and bounds of values (affine forms of a pass's inputs), which let
// the compiler prove that no value of the flow leaves 16 bits.
//
// Every product of the integer flow, (x * c) >> 10, is formed exactly as
// x * whole + ((x * 64 * fraction) >> 16) with c = 1024 * whole + fraction, which is the vector
// unit's high-half multiply; so the coefficients are exactly those of the 32-bit definition.
//
// Include only where `Ops` has internal linkage: the instantiations then stay in their own
// translation unit, built for its own instruction set.
#pragma once

#include <cstdint>
#include <cstring>

namespace imaging::jpeg::dct {

// c = 1024 * whole + fraction with whole 0 or 1 and 64 * fraction a signed 16-bit factor.
template <int C>
struct Factor {
    static constexpr int whole = C + 512 >= 1024 ? 1 : 0;
    static constexpr int fraction = C - 1024 * whole;
    static_assert(fraction * 64 >= INT16_MIN && fraction * 64 <= INT16_MAX);
};

template <typename Ops>
struct Flow {
    using Vector = typename Ops::Vector;

    // (x * C) >> 10, arithmetic shift. Ranges take the exact product's range (x + high is
    // that product, whatever ranges x and high have apart).
    template <int C>
    static constexpr Vector Scale(Vector x) {
        if constexpr (requires { Ops::template Scaled<C>(x); }) {
            return Ops::template Scaled<C>(x);
        } else {
            const Vector high = Ops::template MulHigh<int16_t(Factor<C>::fraction * 64)>(x);
            if constexpr (Factor<C>::whole == 1) return x + high;
            else return high;
        }
    }

    // One 8-point pass of the fixed-point DCT (factors scaled by 1024). With `LevelShift` the
    // sums subtract 2 x 128, which levels the samples to -128..127.
    template <bool LevelShift>
    static constexpr void Pass(Vector (&x)[8]) {
        constexpr int shift = LevelShift ? 256 : 0;
        const Vector s07 = x[0] + x[7] - shift, s16 = x[1] + x[6] - shift;
        const Vector s25 = x[2] + x[5] - shift, s34 = x[3] + x[4] - shift;
        const Vector even0 = s07 + s34, even1 = s16 + s25;
        const Vector out0 = Scale<362>(even0 + even1);
        const Vector out4 = Scale<362>(even0 - even1);
        const Vector a = s07 - s34, b = s16 - s25;
        const Vector p = Scale<724>(a - b);
        const Vector out2 = Scale<669>(p + b);
        const Vector out6 = Scale<277>(p - b);
        const Vector u = x[7] - x[0], v = x[5] - x[2], d34 = x[3] - x[4], d16 = x[1] - x[6];
        const Vector e = v - u;
        const Vector z = Scale<724>(u + d34);
        const Vector w = Scale<724>(d16 - e + d34);
        const Vector t1 = Scale<1338>(e + w);
        const Vector t2 = Scale<554>(w - e);
        const Vector out1 = Scale<461>(t1 - z - v);
        const Vector out3 = Scale<261>(v - t2 - z);
        const Vector out5 = Scale<1312>(z - t2 - v);
        const Vector out7 = Scale<-308>(t1 + z + v);
        x[0] = out0, x[1] = out1, x[2] = out2, x[3] = out3;
        x[4] = out4, x[5] = out5, x[6] = out6, x[7] = out7;
    }

    // Transposes the 8 x 8 lanes of each 128-bit half.
    static void Transpose(Vector (&m)[8]) {
        Vector t[8], u[8];
        for (int i = 0; i < 4; ++i) {
            t[i] = Ops::UnpackLow16(m[2 * i], m[2 * i + 1]);       // columns 0-3 of rows 2i, 2i + 1
            t[i + 4] = Ops::UnpackHigh16(m[2 * i], m[2 * i + 1]);  // columns 4-7
        }
        for (int half = 0; half < 8; half += 4)
            for (int j = 0; j < 4; j += 2) {
                // columns (c, c + 1), then (c + 2, c + 3), of rows 0-3 (j 0) or 4-7 (j 2)
                u[half + j] = Ops::UnpackLow32(t[half + j], t[half + j + 1]);
                u[half + j + 1] = Ops::UnpackHigh32(t[half + j], t[half + j + 1]);
            }
        for (int half = 0; half < 8; half += 4)
            for (int j = 0; j < 2; ++j) {
                m[half + 2 * j] = Ops::UnpackLow64(u[half + j], u[half + j + 2]);
                m[half + 2 * j + 1] = Ops::UnpackHigh64(u[half + j], u[half + j + 2]);
            }
    }

    // Rows of samples in, quantised coefficients out: lane r of m[k] becomes F(r, k) divided by
    // its quantisation value, rounding half away from zero as (|c| x M + 16384) >> 15 with
    // `reciprocals` M in the same order (k x 8 + r). `magnitudes` gets those quotients' magnitudes
    // and m the bits a coder writes behind each code: the quotient, less one when negative
    // (the magnitude's one's complement). A vector unit with a rounding high-half multiply
    // gives the magnitude in one step (`Ops::QuotientMagnitude`); otherwise, of the 32-bit
    // product high x 65536 + low, it is 2 x high + ((low >> 14) + 1) >> 1.
    static void Transform(Vector (&m)[8], const uint16_t* reciprocals, Vector (&magnitudes)[8]) {
        using Unsigned = typename Ops::Unsigned;
        Pass<true>(m);  // columns: lane c of m[k] is output k of column c
        Transpose(m);
        Pass<false>(m);  // rows: lane r of m[k] is F(r, k)
        for (int k = 0; k < 8; ++k) {
            const Unsigned reciprocal = Ops::Reciprocals(reciprocals + 8 * k);
            const Vector sign = m[k] >> 15;
            if constexpr (requires { Ops::QuotientMagnitude(m[k], reciprocal); }) {
                magnitudes[k] = Ops::QuotientMagnitude(m[k], reciprocal);
            } else {
                const Unsigned magnitude = Unsigned((m[k] ^ sign) - sign);
                const Unsigned high = Ops::MulHighUnsigned(magnitude, reciprocal);
                const Unsigned low = magnitude * reciprocal;
                magnitudes[k] = Vector((high << 1) + (((low >> 14) + 1) >> 1));
            }
            m[k] = magnitudes[k] ^ sign;
        }
    }
};

}  // namespace imaging::jpeg::dct
