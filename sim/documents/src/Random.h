// Deterministic random numbers for the simulated documents: a seed gives the same document,
// pattern and sensor noise on every platform and in every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstddef>

namespace documents {

// A permuted congruential generator (32-bit output, 64-bit state).
class Random {
public:
    explicit Random(uint64_t seed) : state_(0), increment_((seed << 1) | 1) {
        Next();
        state_ += 0x853C49E6748FEA9Bull + seed;
        Next();
    }

    uint32_t Next() {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ull + increment_;
        const uint32_t shifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
        const uint32_t rotation = static_cast<uint32_t>(old >> 59);
        return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
    }
    // Uniform in [0, 1).
    double Uniform() { return Next() * 0x1.0p-32; }
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // Uniform in 0 .. count - 1.
    uint32_t Below(uint32_t count) { return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * count) >> 32); }
    bool Chance(double probability) { return Uniform() < probability; }
    // Standard normal.
    double Normal() {
        const double u = 1.0 - Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * std::numbers::pi * Uniform());
    }

private:
    uint64_t state_;
    uint64_t increment_;
};

// Standard normal values drawn once and read from a random start per row, cheap enough for the
// millions of samples of a side: value(start + i) for the i-th sample of a row.
class NormalTable {
public:
    static const NormalTable& Instance() {
        static const NormalTable table;
        return table;
    }
    float operator[](uint32_t index) const { return values_[index & (kSize - 1)]; }

private:
    static constexpr uint32_t kSize = 1 << 16;
    NormalTable() {
        Random random(0x4E015E);
        for (float& value : values_) value = static_cast<float>(random.Normal());
    }
    float values_[kSize];
};

}  // namespace documents
