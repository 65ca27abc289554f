// A document's image-quality block: per image slot whether it was analysed, each test's verdict
// and the measured values, with the bounded reads the host's queries use.
#pragma once

#include <cstdint>

struct IqaBlock {
    // Front and rear image, each in two formats.
    static constexpr uint32_t kSlots = 4;
    // Tests are numbered from 1; a verdict is 1 defect present, 2 not present, 0 not evaluated.
    static constexpr uint32_t kTests = 18;
    // Measured values are numbered from 0 across the slot's tests.
    static constexpr uint32_t kValues = 37;

    struct Slot {
        bool analysed = false;
        int32_t results[kTests] = {};
        int32_t values[kValues] = {};
    };
    Slot slots[kSlots] = {};

    // The verdict of `test` in `slot` into `out`; false, writing nothing, outside the block.
    bool Result(uint32_t slot, uint32_t test, int32_t* out) const;
    // Measured value `index` of `slot` into `out`; false, writing nothing, outside the block.
    bool Value(uint32_t slot, uint32_t index, int32_t* out) const;
    // Takes the 228-byte result block of one checked image (values 0 to 29, two reserved words,
    // values 30 to 33, value 34 as a float, the two compressed sizes, the results of tests 1 to
    // 11, 13, two reserved words, 15 to 18) as `slot`'s, marked analysed.
    void Store(uint32_t slot, const uint8_t* block);
};
