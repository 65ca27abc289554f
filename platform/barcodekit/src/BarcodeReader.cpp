// A barcode reader of the kit over zxing-cpp.
#include "BarcodeReader.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

namespace barcodekit {
namespace {

// The option names of settings texts, in the order of Option.
constexpr const char* kOptionNames[] = {
    "ReadCode39", "ReadCode93", "ReadEAN13", "ReadEAN8", "ReadUPCA", "ReadUPCE", "ReadCode128", "ReadShortCode128",
    "ReadCode25", "ReadCode25ni", "ReadCodabar", "ReadPatchCodes", "ReadPDF417", "ReadMicroPDF417", "ReadDataMatrix",
    "ReadQRCode", "ReadDatabar",
    "MultipleRead", "MaxBarcodesPerPage", "MinLength", "MaxLength", "ScanDirection", "UseFastScan", "Photometric",
    "TimeOut", "SkewTolerance", "LineJump", "DeskewMode", "ColorProcessingLevel", "MedianFilter", "QuietZoneSize",
    "DatabarOptions", "ReportUnreadBarcodes", "PrefOccurrence", "MinOccurrence", "PdfImageOnly",
    "PdfImageRasterOptions", "PdfDpi", "PdfBpp", "FixedLengthCode25"};
static_assert(std::size(kOptionNames) == static_cast<size_t>(Option::Count));

// The zxing symbologies of each reading switch (none for the ones zxing cannot read).
struct SwitchFormats {
    Option option;
    ZXing::BarcodeFormats formats;
};
const SwitchFormats kSwitches[] = {
    {Option::ReadCode39, ZXing::BarcodeFormat::Code39},
    {Option::ReadCode93, ZXing::BarcodeFormat::Code93},
    {Option::ReadEAN13, ZXing::BarcodeFormat::EAN13},
    {Option::ReadEAN8, ZXing::BarcodeFormat::EAN8},
    {Option::ReadUPCA, ZXing::BarcodeFormat::UPCA},
    {Option::ReadUPCE, ZXing::BarcodeFormat::UPCE},
    {Option::ReadCode128, ZXing::BarcodeFormat::Code128},
    {Option::ReadShortCode128, ZXing::BarcodeFormat::Code128},
    {Option::ReadCode25, ZXing::BarcodeFormat::ITF},
    {Option::ReadCodabar, ZXing::BarcodeFormat::Codabar},
    {Option::ReadPDF417, ZXing::BarcodeFormat::PDF417},
    {Option::ReadDataMatrix, ZXing::BarcodeFormat::DataMatrix},
    {Option::ReadQRCode, ZXing::BarcodeFormat::QRCode},
    {Option::ReadDatabar, ZXing::BarcodeFormat::DataBar | ZXing::BarcodeFormat::DataBarExpanded},
};

const char* TypeName(ZXing::BarcodeFormat format) {
    switch (format) {
        case ZXing::BarcodeFormat::Code39: return "CODE39";
        case ZXing::BarcodeFormat::Code93: return "CODE93";
        case ZXing::BarcodeFormat::Code128: return "CODE128";
        case ZXing::BarcodeFormat::EAN13: return "EAN13";
        case ZXing::BarcodeFormat::EAN8: return "EAN8";
        case ZXing::BarcodeFormat::UPCA: return "UPCA";
        case ZXing::BarcodeFormat::UPCE: return "UPCE";
        case ZXing::BarcodeFormat::ITF: return "CODE25";
        case ZXing::BarcodeFormat::Codabar: return "CODABAR";
        case ZXing::BarcodeFormat::PDF417: return "PDF417";
        case ZXing::BarcodeFormat::DataMatrix: return "DATAMATRIX";
        case ZXing::BarcodeFormat::QRCode: return "QRCODE";
        case ZXing::BarcodeFormat::DataBar:
        case ZXing::BarcodeFormat::DataBarExpanded: return "DATABAR";
        default: return "UNKNOWN";
    }
}

// The reading direction of a barcode turned by `degrees` (clockwise).
int16_t Direction(int degrees) {
    switch (((degrees % 360) + 360 + 45) % 360 / 90) {
        case 1: return 4;
        case 2: return 2;
        case 3: return 8;
        default: return 1;
    }
}

// Images larger than this are refused rather than converted.
constexpr int64_t kMaxPixels = int64_t(1) << 28;
constexpr std::streamsize kMaxFileBytes = std::streamsize(1) << 28;
constexpr std::streamsize kMaxSettingsBytes = 1 << 16;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint8_t>((red * 299 + green * 587 + blue * 114) / 1000);
}

// The grey level of pixel `x` of a row of `bits` per pixel, through `palette` (grey levels by
// index) below 16 bits.
uint8_t PixelGrey(const uint8_t* row, int x, int bits, const uint8_t* palette) {
    switch (bits) {
        case 1: return palette[(row[x / 8] >> (7 - x % 8)) & 1];
        case 4: return palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
        case 8: return palette[row[x]];
        case 24: return Luminance(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        default: return Luminance(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    }
}

bool Readable(int width, int height, int bits) {
    return width > 0 && height > 0 && int64_t(width) * height <= kMaxPixels &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
}

bool ReadWhole(const char* file, std::streamsize limit, std::vector<uint8_t>* bytes) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamsize size = in.tellg();
    if (size < 0 || size > limit) return false;
    bytes->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

// A packed device-independent bitmap of `size` bytes into grey; `pixelOffset` where its rows
// begin (0: after the header and palette). False when it is not one this kit reads.
bool DibToGrey(const uint8_t* dib, uint64_t size, uint64_t pixelOffset, std::vector<uint8_t>* grey, int* width,
               int* height) {
    if (!dib || size < 40) return false;
    const uint32_t headerSize = Le32(dib);
    const int32_t w = static_cast<int32_t>(Le32(dib + 4));
    const int32_t h = static_cast<int32_t>(Le32(dib + 8));
    const uint16_t planes = Le16(dib + 12), bits = Le16(dib + 14);
    const uint32_t compression = Le32(dib + 16), coloursUsed = Le32(dib + 32);
    if (headerSize < 40 || headerSize > size || planes != 1 || compression != 0 || h == INT32_MIN) return false;
    const int rows = h < 0 ? -h : h;
    if (!Readable(w, rows, bits)) return false;
    uint8_t palette[256];
    if (bits <= 8) {
        const uint32_t entries = coloursUsed ? coloursUsed : 1u << bits;
        if (entries > (1u << bits) || headerSize + uint64_t(entries) * 4 > size) return false;
        for (uint32_t i = 0; i < 256; ++i) palette[i] = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* entry = dib + headerSize + 4 * i;
            palette[i] = Luminance(entry[0], entry[1], entry[2]);
        }
        if (!pixelOffset) pixelOffset = headerSize + uint64_t(entries) * 4;
    } else if (!pixelOffset) {
        pixelOffset = headerSize;
    }
    const uint64_t rowBytes = (uint64_t(w) * bits + 31) / 32 * 4;
    if (pixelOffset > size || rowBytes * rows > size - pixelOffset) return false;
    grey->resize(size_t(w) * rows);
    for (int y = 0; y < rows; ++y) {
        // Bottom-up unless the height is negative.
        const uint8_t* row = dib + pixelOffset + rowBytes * uint64_t(h < 0 ? y : rows - 1 - y);
        for (int x = 0; x < w; ++x) (*grey)[size_t(y) * w + x] = PixelGrey(row, x, bits, palette);
    }
    *width = w;
    *height = rows;
    return true;
}

}  // namespace

void BarcodeReader::Reset() {
    options_.fill(0);
    options_[size_t(Option::MinLength)] = 1;
    options_[size_t(Option::MaxLength)] = 999;
    options_[size_t(Option::ScanDirection)] = 15;
    options_[size_t(Option::Photometric)] = 1;
}

int BarcodeReader::Set(Option option, int value) {
    const int previous = Get(option);
    options_[static_cast<size_t>(option)] = value;
    return previous;
}

int BarcodeReader::Fail(int16_t error, int systemError) {
    lastError_ = error;
    lastSystemError_ = static_cast<int16_t>(systemError);
    found_.clear();
    return -1;
}

bool BarcodeReader::LoadSettings(const char* settings, bool merge) {
    if (!settings) return Fail(MT_ERROR_SETTINGS), false;
    std::string text = settings;
    if (text.empty() || text[0] != '<') {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(settings, kMaxSettingsBytes, &bytes)) return Fail(MT_ERROR_FILE, errno), false;
        text.assign(bytes.begin(), bytes.end());
    }
    // Parsed whole before anything is set, so that a broken text changes nothing.
    std::vector<std::pair<Option, int>> values;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        const size_t nameEnd = text.find('>', at);
        if (nameEnd == std::string::npos) return Fail(MT_ERROR_SETTINGS), false;
        const std::string name = text.substr(at + 1, nameEnd - at - 1);
        at = nameEnd + 1;
        if (name.empty() || name[0] == '/' || name[0] == '?' || name[0] == '!') continue;  // closing tags, prologs
        const size_t valueEnd = text.find('<', at);
        if (valueEnd == std::string::npos) return Fail(MT_ERROR_SETTINGS), false;
        const std::string value = text.substr(at, valueEnd - at);
        const auto known = std::find_if(std::begin(kOptionNames), std::end(kOptionNames),
                                        [&](const char* n) { return name == n; });
        if (known == std::end(kOptionNames)) continue;  // a group or a setting of another kit
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || number < INT32_MIN || number > INT32_MAX)
            return Fail(MT_ERROR_SETTINGS), false;
        values.emplace_back(static_cast<Option>(known - std::begin(kOptionNames)), static_cast<int>(number));
    }
    if (!merge) Reset();
    for (const auto& [option, number] : values) Set(option, number);
    lastError_ = MT_ERROR_NONE;
    return true;
}

int BarcodeReader::Scan(const GreyView& image) {
    found_.clear();
    ZXing::BarcodeFormats formats;
    for (const SwitchFormats& s : kSwitches)
        if (Get(s.option)) formats |= s.formats;
    lastError_ = MT_ERROR_NONE;
    lastSystemError_ = 0;
    if (formats.empty()) return 0;
    std::vector<uint8_t> inverted;
    const uint8_t* pixels = image.pixels;
    if (!Get(Option::Photometric)) {
        inverted.resize(size_t(image.rowBytes) * image.height);
        for (size_t i = 0; i < inverted.size(); ++i) inverted[i] = static_cast<uint8_t>(255 - image.pixels[i]);
        pixels = inverted.data();
    }
    const int limit = Get(Option::MaxBarcodesPerPage);
    ZXing::DecodeHints hints;
    hints.setFormats(formats)
        .setTryHarder(true)
        .setTryRotate(Get(Option::ScanDirection) != 1)
        .setTryDownscale(Get(Option::UseFastScan) != 0)
        .setMaxNumberOfSymbols(static_cast<uint8_t>(limit <= 0 || limit > 255 ? 255 : limit));
    ZXing::Results results;
    try {
        results = ZXing::ReadBarcodes(ZXing::ImageView(pixels, image.width, image.height, ZXing::ImageFormat::Lum,
                                                       image.rowBytes),
                                      hints);
    } catch (const std::exception&) {
        return Fail(MT_ERROR_SCAN);
    }
    ZXing::BarcodeFormats reported;
    for (const ZXing::Result& result : results) {
        if (!result.isValid()) continue;
        const ZXing::BarcodeFormat format = result.format();
        const std::string text = result.text();
        const bool linear = (ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes) & format) == format;
        if (linear && (int64_t(text.size()) < Get(Option::MinLength) || int64_t(text.size()) > Get(Option::MaxLength)))
            continue;
        if (!Get(Option::MultipleRead) && reported.testFlag(format)) continue;
        reported |= format;
        FoundBarcode found;
        found.text = text;
        found.type = TypeName(format);
        const ZXing::Position& corners = result.position();
        found.left = found.right = corners[0].x;
        found.top = found.bottom = corners[0].y;
        for (const ZXing::PointI& p : corners) {
            found.left = std::min(found.left, p.x);
            found.right = std::max(found.right, p.x);
            found.top = std::min(found.top, p.y);
            found.bottom = std::max(found.bottom, p.y);
        }
        found.direction = Direction(result.orientation());
        found.confidence = 100;
        found_.push_back(std::move(found));
        if (limit > 0 && found_.size() >= size_t(limit)) break;
    }
    return static_cast<int>(std::min<size_t>(found_.size(), INT16_MAX));
}

int BarcodeReader::ScanBitmap(const MtBitmap* bitmap) {
    if (!bitmap || !bitmap->bits || bitmap->planes != 1 || bitmap->bitsPerPixel == 4 ||
        !Readable(bitmap->width, bitmap->height, bitmap->bitsPerPixel) ||
        bitmap->rowBytes < (int64_t(bitmap->width) * bitmap->bitsPerPixel + 7) / 8)
        return Fail(MT_ERROR_BAD_IMAGE);
    const int w = bitmap->width, h = bitmap->height;
    if (bitmap->bitsPerPixel == 8)
        return Scan(GreyView{bitmap->bits, w, h, bitmap->rowBytes});
    // One-bit images: 0 black, 1 white.
    uint8_t twoLevels[256] = {0, 255};
    std::vector<uint8_t> grey(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap->bits + size_t(y) * bitmap->rowBytes;
        for (int x = 0; x < w; ++x) grey[size_t(y) * w + x] = PixelGrey(row, x, bitmap->bitsPerPixel, twoLevels);
    }
    return Scan(GreyView{grey.data(), w, h, w});
}

int BarcodeReader::ScanDib(const uint8_t* dib, uint32_t size) {
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    if (!DibToGrey(dib, size, 0, &grey, &w, &h)) return Fail(MT_ERROR_BAD_IMAGE);
    return Scan(GreyView{grey.data(), w, h, w});
}

int BarcodeReader::ScanFile(const char* file) {
    std::vector<uint8_t> bytes;
    if (!file || !ReadWhole(file, kMaxFileBytes, &bytes)) return Fail(MT_ERROR_FILE, errno);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return Fail(MT_ERROR_BAD_IMAGE);
    const uint32_t pixelOffset = Le32(bytes.data() + 10);
    if (pixelOffset < 14 + 40) return Fail(MT_ERROR_BAD_IMAGE);
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    if (!DibToGrey(bytes.data() + 14, bytes.size() - 14, pixelOffset - 14, &grey, &w, &h))
        return Fail(MT_ERROR_BAD_IMAGE);
    return Scan(GreyView{grey.data(), w, h, w});
}

const FoundBarcode* BarcodeReader::Found(int index) const {
    return index >= 1 && size_t(index) <= found_.size() ? &found_[size_t(index) - 1] : nullptr;
}

}  // namespace barcodekit
