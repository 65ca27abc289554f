// The OCR kit as the engine uses it.
#include "ocr/OcrKitLibrary.h"

#include <cstring>

#include "common/EventLogger.h"
#include "ocr/OcrEngine.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "settings/RecognitionGlue.h"

namespace {

// Guards the OCR kit and its one shared field with a mutex that each method here holds for its
// whole run. A reading creates the field if there is none yet, sets it up afresh and copies the
// text out under the same lock, so two readings cannot mix their settings. The steps must succeed
// in order, and most have a negative code of their own. Releasing the kit also drops the field.
constexpr int kStyle = 6;
constexpr int kFlags = 192;

uint32_t Word32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// True when the palette and the rows the information header describes lie inside the file
// (the kit is given no size).
bool RowsInsideFile(const uint8_t* file) {
    const uint32_t fileSize = Word32(file + 2), pixels = Word32(file + 10), headerSize = Word32(file + 14);
    const auto width = static_cast<int32_t>(Word32(file + 18)), height = static_cast<int32_t>(Word32(file + 22));
    const uint16_t bits = Word16(file + 28);
    const uint32_t colours = Word32(file + 46);
    // A colour count of 0 means a full palette: 8 bits give 256 entries of 4 bytes, so with a
    // 40-byte header the pixels may start at byte 1078 at the earliest.
    const uint64_t palette = bits > 8 ? 0 : colours ? colours : 1u << bits;
    // `pixels > fileSize` must be ruled out here, or the unsigned subtraction in the last line
    // would wrap to a huge room.
    if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || pixels > fileSize ||
        14 + uint64_t(headerSize) + palette * 4 > pixels)
        return false;
    // Rows are padded to 4 bytes: 10 pixels of 8 bits take 12. A negative height marks rows stored
    // top-down and counts by its size.
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    return rowBytes * uint64_t(height < 0 ? -int64_t(height) : height) <= fileSize - pixels;
}

}  // namespace

bool COcrKitLibrary::Load() {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto loading = kit_.Load("VUVAD.DLL");
    if (loading == KitModule<OcrKitEntries>::Loading::kNotFound)
        LOG_LINE(0, LOG_WARN, "-OCR-VUVAD library loading failed (Err = %u)", GetLastError());
    // A library that is not found still answers true, so start-up goes on without the kit; only
    // missing names count as failure.
    return loading != KitModule<OcrKitEntries>::Loading::kNamesMissing;
}

bool COcrKitLibrary::Loaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kit_.Loaded();
}

int COcrKitLibrary::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kit_.Loaded()) return 1;
    const int result = kit_.Release();
    if (!result) LOG_LINE(0, LOG_ERROR, "-OCR-FreeOCRlibrary failed");
    // The field came from the library just released; cleared, it is created anew by the first
    // reading after another load.
    field_ = nullptr;
    return result;
}

const char* COcrKitLibrary::Version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kit_.Loaded() ? kit_->getVersion() : nullptr;
}

int COcrKitLibrary::Read(const OcrContext& context, const uint8_t* file, char* buffer, int length, uint32_t font,
                         int threshold) {
    const uint32_t serial = context.logSerial;
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed creation leaves `field_` null, so the next reading tries again.
    if (kit_.Loaded() && !field_) {
        field_ = kit_->createField(nullptr, 0);
        if (!field_) {
            LOG_LINE(serial, LOG_ERROR, "-OCR-ocrCreateField failed");
            return -8;
        }
    }
    if (OCRRefusesForeignReader()) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-OCR Ketra not available");
        return -8;
    }
    const uint32_t bitsPerPixel = Word16(file + 28);
    if (bitsPerPixel > 8) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-Bitmap color depth (%u bpp) must be <= %u bpp", bitsPerPixel, 8u);
        return -7;
    }
    // Tested after the colour depth, so a 24-bit bitmap gets -7 even when the kit is not loaded.
    if (!kit_.Loaded()) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-OCR library not available");
        return -1;
    }
    if (kit_->font(field_, font) == -1) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-ocrFont error : %d", -1);
        return -1;
    }
    if (kit_->rejectThreshold(field_, threshold) < 0) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-OCR threshold : %d", -4);
        return -4;
    }
    if (kit_->style(field_, kStyle) < 0) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-ocrStyle failed : %d", -5);
        return -5;
    }
    const auto width = static_cast<int>(Word32(file + 18)), height = static_cast<int>(Word32(file + 22));
    if (kit_->fieldGeometry(field_, 0, 0, width, height < 0 ? -height : height) < 0) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-ocrFieldGeometry failed : %d", -2);
        return -2;
    }
    const int dpi = static_cast<int>(uint64_t(Word32(file + 38)) * 100 / 3937);
    // Set on the null form rather than the field, and a failure is only logged: the reading goes
    // on.
    if (kit_->resolution(nullptr, dpi) < 0) LOG_LINE(serial, LOG_ERROR, "-OCR-ocrResolution failed : %d", -1);
    if (kit_->setFlags(field_, kFlags) < 0) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-ocrSetFlags failed : %d", -10);
        return -10;
    }
    // The kit gets the information header and the pixel address but no length, so the bounds are
    // checked first; a bitmap that fails them ends in the same -3 as a failed recognition.
    const char* const* texts =
        RowsInsideFile(file) ? kit_->recoFormBmp(nullptr, file + 14, file + Word32(file + 10)) : nullptr;
    if (!texts) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-ocrRecoFormBmp failed : %d", -3);
        return -3;
    }
    const char* text = texts[0] ? texts[0] : "";
    // `length` must be at least 1, as one byte is taken off for the terminator. A longer text is
    // cut, and the result is the length after the cut.
    const size_t n = strnlen(text, static_cast<size_t>(length) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
