// One image of a side encoded in a host format: the conversion of the side's image for the
// format, its reduction to the output resolution, the anticopy filter and the endorsement, then
// the encoder (G4, JPEG, PNG or a BMP file), and the BMP file builder of packed DIBs.
#pragma once

#include <cstdint>
#include <functional>

#include "compression/DebugDumps.h"
#include "compression/NativeConverters.h"
#include "compression/Reductions.h"
#include "imaging/Dib.h"

namespace compression {

// The engine settings the encoders read.
struct EncoderSettings {
    int g4Speed = 4;
    bool speckFilter = true;
    int speckSize = 5;
    int anticopyStrength = 75;
    const CDebugDumps* dumps = nullptr;
    uint32_t logSerial = 0;
};

struct EncodeRequest {
    uint32_t format = 0;           // the image spec's format code
    int colourMode = 1;            // acquisition colour mode of the side
    BYTE* image = nullptr;         // the cropped (and for grey modes reduced) side image
    const BYTE* native = nullptr;  // the side's native image (format 4)
    int side = 1;                  // nonzero front
    uint32_t documentId = 0;
    uint32_t compression = 0;  // JPEG quality, binarisation level or PNG level
    int colourPhase = 0;
    NativeColourLayout colourLayout;
    uint32_t outputDpi = 200;
    uint32_t acquisitionDpi = 200;
    // The resolution pairs and colour halving of the family's reductions.
    ReductionRules reductions{};
    // Draws the side's endorsement into the image about to be encoded.
    std::function<void(BYTE* dib)> endorse;
    // The tone post-processing of the grey images of the JPEG and BMP formats and of the colour
    // images but for fast colour's PNG, once reduced; null: none.
    std::function<void(BYTE* dib, bool trueColour)> tone;
};

struct EncodedImage {
    imaging::ImageMemory data;  // the coded image, the engine allocator's
    int size = 0;               // the encoder's result: a length, or its negative error
    uint32_t width = 0;         // of the encoded image
    uint32_t height = 0;
};

// 1 when the encoder returned a positive length, 0 otherwise (the format's failure text is
// logged). Every intermediate image is freed before it returns.
int CompressImage(const EncodeRequest& request, const EncoderSettings& settings, EncodedImage& out);

// A BMP file of a packed DIB (file header, the DIB's header, palette when asked and its image
// size in pixel bytes); the pixels per metre of 100, 200, 300 and 600 dpi are set to theirs.
// 1 with `file` and `size`, 0 without a DIB or memory.
int CreateBmpFromDib(const BYTE* dib, imaging::ImageMemory& file, uint32_t& size, bool withPalette, uint32_t dpi);

}  // namespace compression
