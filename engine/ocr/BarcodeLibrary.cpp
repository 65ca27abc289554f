// The barcode kit as the engine uses it.
#include "ocr/BarcodeLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "recognition/CodelineMask.h"
#include "settings/RecognitionGlue.h"

namespace {

// The reading switches, in the order they are cleared.
enum Switch : uint32_t {
    kCodabar,
    kCode128,
    kCode25,
    kCode25ni,
    kCode39,
    kCode93,
    kEan13,
    kEan8,
    kPatchCodes,
    kShortCode128,
    kUpca,
    kUpce,
    kDatabar,
    kDataMatrix,
    kMicroPdf417,
    kPdf417,
    kQrCode,
    kSwitches
};
using Setter = int (*BarcodeEntries::*)(MtInstance, int);
constexpr Setter kSwitchSetters[kSwitches] = {
    &BarcodeEntries::setReadCodabar,      &BarcodeEntries::setReadCode128,    &BarcodeEntries::setReadCode25,
    &BarcodeEntries::setReadCode25ni,     &BarcodeEntries::setReadCode39,     &BarcodeEntries::setReadCode93,
    &BarcodeEntries::setReadEAN13,        &BarcodeEntries::setReadEAN8,       &BarcodeEntries::setReadPatchCodes,
    &BarcodeEntries::setReadShortCode128, &BarcodeEntries::setReadUPCA,       &BarcodeEntries::setReadUPCE,
    &BarcodeEntries::setReadDatabar,      &BarcodeEntries::setReadDataMatrix, &BarcodeEntries::setReadMicroPDF417,
    &BarcodeEntries::setReadPDF417,       &BarcodeEntries::setReadQRCode,
};

constexpr uint32_t Bit(Switch s) { return 1u << s; }

// The switches each barcode code turns on (QR Code of 0x8000000 and 0xC000000 only with the
// device's QR-code option).
struct CodeSwitches {
    uint32_t code;
    uint32_t single;    // the first-barcode read
    uint32_t multiple;  // the multiple read
};
constexpr uint32_t kAllLinear = Bit(kCodabar) | Bit(kCode128) | Bit(kCode25) | Bit(kCode25ni) | Bit(kCode39) |
                                Bit(kCode93) | Bit(kEan13) | Bit(kEan8) | Bit(kUpca) | Bit(kUpce);
constexpr uint32_t kMatrix = Bit(kDatabar) | Bit(kDataMatrix) | Bit(kMicroPdf417) | Bit(kPdf417);
constexpr CodeSwitches kCodes[] = {
    {0x10000, Bit(kCode128), Bit(kCode128)},
    {0x1000000, Bit(kCode128), Bit(kCode128)},
    {0x20000, Bit(kCode39), Bit(kCode39)},
    {0x40001, Bit(kCode25), Bit(kCode25)},
    {0x40002, Bit(kCode25), Bit(kCode25)},
    {0x40004, Bit(kCode25), Bit(kCode25)},
    {0x40007, Bit(kCode25), Bit(kCode25)},
    {0x40008, Bit(kCode25ni), Bit(kCode25ni)},
    {0x80000, Bit(kEan13) | Bit(kUpca), Bit(kEan13) | Bit(kUpca)},
    {0x100000, Bit(kEan13), Bit(kEan13)},
    {0x200000, Bit(kUpce), Bit(kUpce)},
    {0x400000, Bit(kEan8), Bit(kEan8)},
    {0x800000, Bit(kMicroPdf417) | Bit(kPdf417), Bit(kMicroPdf417) | Bit(kPdf417)},
    {0x2000000, Bit(kCodabar), Bit(kCodabar)},
    // Patch codes only in the first-barcode read.
    {0x4000000, kAllLinear | Bit(kPatchCodes), kAllLinear},
    {0x8000000, kMatrix, kMatrix},
    {0x10000000, Bit(kQrCode), Bit(kQrCode)},
    {0x20000000, Bit(kPatchCodes), Bit(kPatchCodes)},
    {0x40000000, Bit(kCode93), Bit(kCode93)},
    {0x80000000, Bit(kDatabar), Bit(kDatabar)},
    {0x80000001, Bit(kDataMatrix), Bit(kDataMatrix)},
    {0xC000000, 0,
     Bit(kCode128) | Bit(kCode39) | Bit(kCode25) | Bit(kEan13) | Bit(kEan8) | Bit(kUpca) | Bit(kUpce) | Bit(kPdf417) |
         Bit(kDataMatrix) | Bit(kDatabar)},
};
constexpr uint32_t kQrWithOption[] = {0x8000000, 0xC000000};
constexpr uint32_t kQrCodeFont = 0x10000000;

constexpr char kFixedSettings[] = "<FixedLengthCode25>42</>";
// A packed bitmap's rows start here whatever its header says.
constexpr size_t kPackedRowsOffset = 1064;
// Larger bitmaps are refused rather than copied (the packed bitmap comes without a size).
constexpr uint64_t kMaxBitmapBytes = uint64_t(1) << 28;

const CodeSwitches* FindCode(uint32_t code) {
    for (const CodeSwitches& c : kCodes)
        if (c.code == code) return &c;
    return nullptr;
}

uint32_t Word32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The bytes of one row: width x depth bits, raised to a multiple of 4 bytes; 0 for a header
// this read cannot use.
uint64_t RowBytes(int32_t width, int32_t height, uint16_t bitsPerPixel) {
    if (width <= 0 || height <= 0 || bitsPerPixel == 0 || bitsPerPixel > 32) return 0;
    const uint64_t row = (uint64_t(width) * bitsPerPixel / 8 + 3) / 4 * 4;
    return row * uint64_t(height) > kMaxBitmapBytes ? 0 : row;
}

char* CopyText(const char* text, int32_t* length) {
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) {
        *length = 0;
        return nullptr;
    }
    if (n) std::memcpy(copy, text, n);
    copy[n] = '\0';
    *length = static_cast<int32_t>(n);
    return copy;
}

}  // namespace

bool CBarcodeLibrary::IsBarcodeCode(uint32_t code) { return code != kLinearAndMatrix && FindCode(code); }

bool CBarcodeLibrary::Load() {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto loading = kit_.Load("SoftekBarcode.DLL");
    if (loading == KitModule<BarcodeEntries>::Loading::kNotFound)
        LOG_LINE(0, LOG_WARN, "-OCR-SOFTEK Library loading failed (Err = %u)", GetLastError());
    return loading != KitModule<BarcodeEntries>::Loading::kNamesMissing;
}

bool CBarcodeLibrary::Loaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kit_.Loaded();
}

int CBarcodeLibrary::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kit_.Loaded()) return 1;
    if (instance_) kit_->destroyBarcodeInstance(instance_);
    instance_ = nullptr;
    const int result = kit_.Release();
    if (!result) LOG_LINE(0, LOG_ERROR, "-OCR-FreeBarcodelibrary failed");
    return result;
}

bool CBarcodeLibrary::MakeInstance(uint32_t serial) {
    if (instance_) return true;
    instance_ = kit_->createBarcodeInstance();
    if (!instance_) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-mtCreateBarcodeInstance failed");
        return false;
    }
    kit_->loadXMLSettings(instance_, kFixedSettings, 1);
    return true;
}

void CBarcodeLibrary::SetSwitches(const OcrContext& context, uint32_t code, bool multiple) {
    for (Setter setter : kSwitchSetters) ((*kit_).*setter)(instance_, 0);
    const CodeSwitches* row = FindCode(code);
    uint32_t on = row ? (multiple ? row->multiple : row->single) : 0;
    if (context.qrCodeOption &&
        std::find(std::begin(kQrWithOption), std::end(kQrWithOption), code) != std::end(kQrWithOption))
        on |= Bit(kQrCode);
    for (uint32_t s = 0; s < kSwitches; ++s)
        if (on & (1u << s)) ((*kit_).*kSwitchSetters[s])(instance_, 1);
    if (code == kQrCodeFont) kit_->setColorProcessingLevel(instance_, 1);
}

// A site's own barcode settings: "CorvanBarcode.xml" in the common data folder's "Corvan"
// folder (never the process's current folder, which any caller may choose).
void CBarcodeLibrary::LoadSettingsFile(uint32_t serial) {
    const std::string file = platform::JoinPath(platform::CommonAppDataFolder(), "Corvan/CorvanBarcode.xml");
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    LOG_LINE(serial, LOG_MESS, "-OCR-Loading Barcode XML settings from file");
    if (kit_->loadXMLSettings(instance_, file.c_str(), 1) == 1)
        LOG_LINE(serial, LOG_MESS, "-OCR-XML settings correctly read");
    else LOG_LINE(serial, LOG_ERROR, "-OCR-XML settings NOT read");
}

int CBarcodeLibrary::Scan(uint32_t serial, const uint8_t* bottomUpRows, int32_t width, int32_t height, uint16_t planes,
                          uint16_t bitsPerPixel) {
    const uint64_t rowBytes = RowBytes(width, height, bitsPerPixel);
    std::vector<uint8_t> topDown(rowBytes * uint64_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(topDown.data() + rowBytes * uint64_t(y), bottomUpRows + rowBytes * uint64_t(height - 1 - y),
                    rowBytes);
    const MtBitmap bitmap{static_cast<int32_t>(rowBytes * 8 / bitsPerPixel),
                          height,
                          static_cast<int32_t>(rowBytes),
                          planes,
                          bitsPerPixel,
                          topDown.data()};
    const int found = kit_->scanBarCodeFromBitmap(instance_, &bitmap);
    if (found < 0) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-ScanBarCode returned error number %d", found);
        LOG_LINE(serial, LOG_ERROR, "-OCR-Last Softek Error Number = %d", kit_->getLastError(instance_));
        LOG_LINE(serial, LOG_ERROR, "-OCR-Last Windows Error Number = %d", kit_->getLastWinError(instance_));
        return -8;
    }
    return found;
}

int CBarcodeLibrary::ReadFirst(const OcrContext& context, const uint8_t* file, char* buffer, int length, uint32_t code,
                               uint32_t timeoutMs) {
    const uint32_t serial = context.logSerial;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kit_.Loaded()) return -1;
    if (!instance_) {
        if (!MakeInstance(serial)) return -8;
        kit_->setTimeOut(instance_, static_cast<int>(timeoutMs));
    }
    // The two headers, then rows that lie inside the file.
    const uint32_t fileSize = Word32(file + 2), pixels = Word32(file + 10);
    const auto width = static_cast<int32_t>(Word32(file + 18)), height = static_cast<int32_t>(Word32(file + 22));
    const uint16_t planes = Word16(file + 26), bitsPerPixel = Word16(file + 28);
    const uint64_t rowBytes = RowBytes(width, height, bitsPerPixel);
    if (!rowBytes || pixels < 54 || pixels > fileSize || rowBytes * uint64_t(height) > fileSize - pixels) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-Invalid parameter");
        return -8;
    }
    SetSwitches(context, code, false);
    kit_->setPhotometric(instance_, 1);
    kit_->setMultipleRead(instance_, 0);
    LoadSettingsFile(serial);
    const int found = Scan(serial, file + pixels, width, height, planes, bitsPerPixel);
    if (found < 0) return found;
    if (found == 0) {
        LOG_LINE(serial, LOG_WARN, "-OCR-No Barcode(s) found on this image");
        return 0;
    }
    kit_->getBarStringA(instance_, 1, buffer, length);
    const char* type = kit_->getBarStringType(instance_, 1);
    const int confidence = kit_->getBarCodeConfidence(instance_, 1);
    int32_t corners[4] = {-1, -1, -1, -1};
    kit_->getBarStringPos(instance_, 1, &corners[0], &corners[1], &corners[2], &corners[3]);
    const int textLength = static_cast<int>(strnlen(buffer, static_cast<size_t>(length)));
    LOG_LINE(serial, LOG_MESS,
             "-OCR-%d Barcode found: length=%d, TopLeft=(%ld, %ld), BottomRight=(%ld, %ld), type=%s, conf=%d", found,
             textLength, long(corners[0]), long(corners[1]), long(corners[2]), long(corners[3]), type ? type : "",
             confidence);
    return textLength;
}

int CBarcodeLibrary::ReadAll(const OcrContext& context, const uint8_t* dib, BarcodeResult** results, uint32_t code,
                             int multiple) {
    const uint32_t serial = context.logSerial;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kit_.Loaded()) return -1;
    if (!MakeInstance(0)) return -8;
    SetSwitches(context, code, true);
    const auto width = static_cast<int32_t>(Word32(dib + 4)), height = static_cast<int32_t>(Word32(dib + 8));
    const uint16_t planes = Word16(dib + 12), bitsPerPixel = Word16(dib + 14);
    if (!RowBytes(width, height, bitsPerPixel)) {
        LOG_LINE(serial, LOG_ERROR, "-OCR-Invalid parameter");
        return -8;
    }
    kit_->setDatabarOptions(instance_, 255);
    kit_->setMultipleRead(instance_, multiple ? 1 : 0);
    kit_->setMaxBarcodesPerPage(instance_, 0);
    kit_->setUseFastScan(instance_, 1);
    kit_->setSkewTolerance(instance_, 1);
    kit_->setQuietZoneSize(instance_, 0);
    kit_->setLineJump(instance_, 1);
    kit_->setScanDirection(instance_, 15);
    kit_->setDeskewMode(instance_, 2);
    kit_->setColorProcessingLevel(instance_, 2);
    kit_->setMinLength(instance_, 4);
    kit_->setMaxLength(instance_, 999);
    kit_->setMedianFilter(instance_, 0);
    kit_->setReportUnreadBarcodes(instance_, 0);
    kit_->setTimeOut(instance_, 0);
    kit_->setPdfImageOnly(instance_, 1);
    kit_->setPdfImageRasterOptions(instance_, 0);
    kit_->setPdfDpi(instance_, 300);
    kit_->setPdfBpp(instance_, 8);
    LoadSettingsFile(serial);
    const int found = Scan(serial, dib + kPackedRowsOffset, width, height, planes, bitsPerPixel);
    if (found < 0) return found;
    if (found == 0) {
        LOG_LINE(serial, LOG_WARN, "-OCR-No Barcodes(s) found on this image");
        return 0;
    }
    auto* array = static_cast<BarcodeResult*>(std::calloc(size_t(found), sizeof(BarcodeResult)));
    if (!array) return -8;
    *results = array;
    LOG_LINE(serial, LOG_MESS, "-OCR-%d Barcode(s) found ", found);
    for (int i = 1; i <= found; ++i) {
        BarcodeResult& r = array[i - 1];
        const char* text = kit_->getBarString(instance_, i);
        const char* type = kit_->getBarStringType(instance_, i);
        r.confidence = kit_->getBarCodeConfidence(instance_, i);
        r.topLeftX = r.topLeftY = r.bottomRightX = r.bottomRightY = -1;
        kit_->getBarStringPos(instance_, i, &r.topLeftX, &r.topLeftY, &r.bottomRightX, &r.bottomRightY);
        r.direction = kit_->getBarStringDirection(instance_, i);
        r.text = CopyText(text, &r.textLength);
        r.type = CopyText(type, &r.typeLength);
        LOG_LINE(serial, LOG_MESS, "-OCR-Barcode %d: %s", i, MaskCodeline(r.text ? r.text : "", false).c_str());
        LOG_LINE(serial, LOG_MESS,
                 "-OCR-Barcode %d: length=%d, TopLeft=(%ld, %ld), BottomRight=(%ld, %ld), type=%s, dir=%d, conf=%d", i,
                 r.textLength, long(r.topLeftX), long(r.topLeftY), long(r.bottomRightX), long(r.bottomRightY),
                 r.type ? r.type : "", int(r.direction), int(r.confidence));
    }
    return found;
}
