// The training sets built into the engine: one per scanner family that has its own tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recognition/TrainingFile.h"

namespace trelvin {

// The file image of a family's built-in set: Lorix (0), Pemba (1) and Halvo (2) have their
// own, Quirn (3) uses the Lorix set; {nullptr, 0} for any other family.
struct BuiltinFile {
    const uint8_t* bytes;
    size_t size;
};
BuiltinFile BuiltinTrainingFile(uint32_t family);

// The tables of a family's built-in set, used in place; null for a family without one.
const TrainingTables* BuiltinTables(uint32_t family);

}  // namespace trelvin
