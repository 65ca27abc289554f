// The snippets of one side: the zones the host asked for, cut from the side's image in the
// source each zone's colour needs, and the snippet record handed to the host.
#pragma once

#include <cstdint>
#include <functional>

#include "common/DeviceParameters.h"
#include "compression/NativeConverters.h"
#include "compression/Reductions.h"
#include "device/DocumentRecord.h"

namespace compression {

inline constexpr uint32_t kSnippetPairs = 10;

// The engine's snippet settings: the resolution snippets are cut at and the binarisation of
// bitonal snippets.
struct SnippetSettings {
    uint32_t dpi = 200;
    int level = 3;
    int16_t speed = 4;
    int speckFilter = 1;
    int speckSize = 5;
    uint32_t logSerial = 0;
    // The side whose byte order the native image's three-byte pixels have (nonzero front); -1:
    // the side's own. A card that the scanner does not reverse comes in the other side's order.
    int layoutSide = -1;
    NativeColourLayout colourLayout;
    // The resolution pairs and colour halving of the family's reductions.
    ReductionRules reductions{};
    // The tone post-processing of a grey or colour snippet cut as a BMP (its packed DIB, whether
    // it is colour, and its entry's index + 1); null: none.
    std::function<void(BYTE* dib, bool colour, uint32_t snippetIndex)> tone;
};

// A snippet record with an all-empty table of kSnippetPairs pairs (engine allocator; null when
// memory runs out). Reserved holds the side (1 front, 0 rear).
_ImagesStruct* AllocSnippetRecord(uint32_t documentId, int side);
// Frees a record, its table and every buffer in it.
void FreeSnippetRecord(_ImagesStruct* record);

// The enabled definitions of `parameters` that belong to the side, each cut from the cropped
// side image (pair i for definition i; a failed cut leaves its pair empty). Null when the
// record cannot be allocated.
_ImagesStruct* CreateSnippets(const BYTE* image, int side, uint32_t documentId, const _DeviceParameters& parameters,
                              int colourMode, uint32_t acquisitionDpi, int colourPhase,
                              const SnippetSettings& settings);

}  // namespace compression
