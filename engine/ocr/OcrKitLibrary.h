// The engine's OCR kit (the kit beside the engine): its loading, the one field that every device
// of the engine shares, and the reading of a BMP file's field in a kit font.
#pragma once

#include <cstdint>
#include <mutex>

#include "ocr/OcrKitEntries.h"
#include "ocr/KitModule.h"
#include "settings/OcrContext.h"

class COcrKitLibrary {
public:
    // Loads the kit from the library folder and binds it, once; false when it is there but a
    // name is missing (it is then released again). Not finding it is not a failure.
    bool Load();
    bool Loaded() const;
    // Forgets the field and releases the kit: the release's result, 1 when none was loaded.
    int Release();
    // What the kit's bcGetVersion answers; null when it is not loaded.
    const char* Version() const;

    // Reads `file` (a BMP file in memory, of at most 8 bits per pixel) in kit font `font` with
    // `threshold` into `buffer` (`length` bytes, cut to fit): the text's length, or the negative
    // answer of the failing step (-1 kit missing or font refused, -2 geometry, -3 nothing read,
    // -4 threshold, -5 style, -8 no field, -10 flags).
    int Read(const OcrContext& context, const uint8_t* file, char* buffer, int length, uint32_t font, int threshold);

private:
    mutable std::mutex mutex_;
    KitModule<OcrKitEntries> kit_;
    BcHandle field_ = nullptr;
};
