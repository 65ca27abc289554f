// The built-in training sets, embedded from the files the training tool made at build time.
#include "recognition/BuiltinTrainingSets.h"

#include <array>

// Each set is a complete training file, aligned for its doubles so that its tables are read
// where they lie.
#define TRELVIN_EMBED(name, path)      \
    __asm__(                           \
        ".section .rodata\n"           \
        ".balign 16\n"                 \
        ".hidden " #name               \
        "\n"                           \
        ".hidden " #name               \
        "_end\n"                       \
        ".globl " #name                \
        "\n"                           \
        ".globl " #name "_end\n" #name \
        ":\n"                          \
        ".incbin \"" path "\"\n" #name \
        "_end:\n"                      \
        ".previous\n");                \
    extern "C" const uint8_t name[];   \
    extern "C" const uint8_t name##_end[];

TRELVIN_EMBED(trelvin_builtin_lorix, TRELVIN_LORIX_SET)
TRELVIN_EMBED(trelvin_builtin_pemba, TRELVIN_PEMBA_SET)
TRELVIN_EMBED(trelvin_builtin_halvo, TRELVIN_HALVO_SET)

namespace trelvin {

namespace {

struct CheckedTables {
    bool valid = false;
    TrainingTables tables;
};

CheckedTables View(BuiltinFile file) {
    CheckedTables checked;
    uint32_t stored = 0, computed = 0;
    if (CheckTrainingFile(file.bytes, file.size, stored, computed) != FileCheck::Ok) return checked;
    ViewTrainingFile(file.bytes, checked.tables);
    checked.valid = true;
    return checked;
}

}  // namespace

BuiltinFile BuiltinTrainingFile(uint32_t family) {
    switch (family) {
        case 0:
        case 3: return {trelvin_builtin_lorix, static_cast<size_t>(trelvin_builtin_lorix_end - trelvin_builtin_lorix)};
        case 1: return {trelvin_builtin_pemba, static_cast<size_t>(trelvin_builtin_pemba_end - trelvin_builtin_pemba)};
        case 2: return {trelvin_builtin_halvo, static_cast<size_t>(trelvin_builtin_halvo_end - trelvin_builtin_halvo)};
        default: return {nullptr, 0};
    }
}

const TrainingTables* BuiltinTables(uint32_t family) {
    // Checked once, the first time they are asked for.
    static const std::array<CheckedTables, 3> sets = {View(BuiltinTrainingFile(0)), View(BuiltinTrainingFile(1)),
                                                      View(BuiltinTrainingFile(2))};
    const uint32_t index = family == 3 ? 0 : family;
    return index < sets.size() && sets[index].valid ? &sets[index].tables : nullptr;
}

}  // namespace trelvin
