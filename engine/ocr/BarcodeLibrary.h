// The engine's barcode library (the barcode kit beside the engine): its loading, the one reader
// instance that every device of the engine shares, and the two reads made on it: the first
// barcode of a BMP file, and every barcode of a packed bitmap with its corners.
#pragma once

#include <cstdint>
#include <mutex>

#include "ocr/BarcodeEntries.h"
#include "ocr/KitModule.h"
#include "settings/OcrContext.h"

// One barcode of a multiple read; `text` and `type` are the caller's until OCRFreeBarcodes.
struct BarcodeResult {
    char* text;
    int32_t textLength;
    char* type;
    int32_t typeLength;
    int32_t topLeftX;
    int32_t topLeftY;
    int32_t bottomRightX;
    int32_t bottomRightY;
    int16_t confidence;
    int16_t direction;
};

class CBarcodeLibrary {
public:
    // The 21 barcode font codes of the single read; the multiple read also takes 0xC000000.
    static bool IsBarcodeCode(uint32_t code);
    static bool IsMultipleReadCode(uint32_t code) { return code == kLinearAndMatrix || IsBarcodeCode(code); }

    // Loads the kit from the library folder and binds it, once; false when it is there but a
    // name is missing (it is then released again). Not finding it is not a failure.
    bool Load();
    bool Loaded() const;
    // Destroys the reader instance and releases the kit: the release's result, 1 when none was
    // loaded.
    int Release();

    // The first barcode of `file` (a BMP file in memory) in the symbologies of `code`, its text
    // into `buffer` (`length` bytes, cut to fit): the text's length, 0 when none was found, -8
    // when the instance cannot be made, the bitmap cannot be used or the scan fails.
    int ReadFirst(const OcrContext& context, const uint8_t* file, char* buffer, int length, uint32_t code,
                  uint32_t timeoutMs);
    // Every barcode of `dib` (information header, 256-entry palette, rows from byte 1064) in
    // the symbologies of `code`: their number, with a new array in `*results` when above 0; -8
    // when the instance cannot be made, the bitmap cannot be used or the scan fails.
    int ReadAll(const OcrContext& context, const uint8_t* dib, BarcodeResult** results, uint32_t code, int multiple);

private:
    static constexpr uint32_t kLinearAndMatrix = 0xC000000;

    bool MakeInstance(uint32_t serial);
    void SetSwitches(const OcrContext& context, uint32_t code, bool multiple);
    void LoadSettingsFile(uint32_t serial);
    // Scans rows of a bottom-up bitmap turned top-down; -8 (logged) on a failed scan.
    int Scan(uint32_t serial, const uint8_t* bottomUpRows, int32_t width, int32_t height, uint16_t planes,
             uint16_t bitsPerPixel);

    mutable std::mutex mutex_;
    KitModule<BarcodeEntries> kit_;
    MtInstance instance_ = nullptr;
};
