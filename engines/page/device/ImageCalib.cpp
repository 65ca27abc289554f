// The page scanner's dark-offset search and the dark row count.
#include "page/device/ImageCalib.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/EventLogger.h"
#include "halvo/calibration/DarkOffsetSearch.h"
#include "imaging/Dib.h"
#include "page/device/SorterDevice.h"
#include "platform/clock.h"
#include "platform/virtual_memory.h"

namespace page {

namespace {

// Searches for the sensor's dark offset by trial: one parameter record is sent again with each
// offset tried, the image it produces is read back, and the count of its dark rows is what the
// bisection gets to steer by. SetDevice must come first, since the resolutions, the CIS values,
// the record and the image all pass through the device. A successful run switches the resolution,
// reads the current values, searches, puts the resolutions back and then sends a final record that
// joins the offset found with the values read.
constexpr uint16_t kDarkFlags = 0x45;
constexpr uint16_t kFinalFlags = 25;
constexpr uint16_t kDarkLines = 17;
constexpr uint16_t kFinalLines = 0xFFFF;
constexpr uint16_t kDarkColour = 2;
constexpr uint16_t kDarkGainRange = 2;
constexpr uint16_t kDarkEafeOffset = 127;
constexpr uint16_t kDarkPga = 24;
constexpr uint16_t kAfeE = 0x80;
constexpr uint16_t kInternalDarkAfe = 0x87;
constexpr uint16_t kAfePgaField = 0x70;
constexpr int kExternalHighest = 255, kExternalFirst = 127;
constexpr int kInternalHighest = 15, kInternalFirst = 7;
constexpr uint32_t kFrontSide = 1;

// Committed pages released at the end of the scope.
class PageBuffer {
public:
    // A failed allocation leaves a null pointer instead of throwing, so the user checks data()
    // before the first use.
    explicit PageBuffer(size_t bytes)
        : data_(static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}
    ~PageBuffer() {
        if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    }
    // Two copies would release the same pages twice.
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_;
};

// The offset tried goes into the external front end's offset word, or with the E bit into the
// internal one's AFE word.
void PutOffset(CisParameters& record, int offset, bool internalAfe) {
    // Internal offset 7 gives the AFE word 0x87. The assignment replaces the whole word, so the
    // PGA field is zero during the trials and has to be put back in the final record.
    if (internalAfe) record.afe = static_cast<uint16_t>(offset | kAfeE);
    else record.eafeOffset = static_cast<uint16_t>(offset);
}

}  // namespace

void ImageCalib::Words(const CisParameters& r, uint16_t (&w)[kWords]) {
    // The order here is the order on the wire. The timing word is not set by the calibration and
    // goes out as 0.
    const uint16_t words[kWords] = {r.flags,       r.lights[0], r.lights[1],  r.lights[2], r.lights[3],
                                    r.afe,         r.lines,     r.timing,     r.colour,    r.gainRange,
                                    r.calibration, r.dpi,       r.eafeOffset, r.pga};
    std::memcpy(w, words, sizeof w);
}

int ImageCalib::SendRecord(const CisParameters& record) {
    uint16_t words[kWords];
    Words(record, words);
    return device_->PageDiagnostics().CisTest(words, sizeof words);
}

void ImageCalib::Delay(uint32_t ms) { Sleep(ms); }

int ImageCalib::CountDarkRows(const uint8_t* image, size_t capacity, uint32_t threshold, uint32_t* count) {
    // Cleared before the checks, so a rejected image leaves a count of 0.
    if (count) *count = 0;
    if (!image || !count || capacity < imaging::kGreyDibPixelOffset) return 0;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image);
    if (header.imageSize == 0 || header.height <= 0 || header.width <= 0 || header.bitCount != 8) return 0;
    const size_t height = static_cast<size_t>(header.height), width = static_cast<size_t>(header.width);
    const size_t stride = header.imageSize / height;
    // The header's sizes come from the transfer and are checked before a row is touched. The
    // stride is rounded down, so stride times height cannot pass the image size, and the capacity
    // check above keeps the subtraction from wrapping.
    if (stride < width || capacity - imaging::kGreyDibPixelOffset < stride * height) return 0;
    const uint8_t* rows = image + imaging::kGreyDibPixelOffset;
    // A width of 1000 gives pixels 250 to 749; the outer quarters do not count.
    const size_t first = width / 4, columns = width / 2;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + y * stride + first;
        uint32_t sum = 0;
        for (size_t x = 0; x < columns; ++x) sum += row[x];
        // The division drops the fraction: with 500 columns and threshold 1, a sum of 999 gives 1
        // and the row is dark, while 1000 gives 2 and it is not. A width of 1 leaves no columns,
        // and its mean is taken as 0 to avoid dividing by zero.
        const uint32_t mean = columns ? sum / static_cast<uint32_t>(columns) : 0;
        if (mean <= threshold) ++*count;
    }
    return 1;
}

int ImageCalib::DarkOffsetCalibration(int32_t* offset, bool highResolution, bool internalAfe) {
    CSorterDevice& d = *device_;
    const uint32_t tag = d.LogSerial();
    PageBuffer buffer(kImageBufferBytes);
    if (!buffer.data()) {
        LOG_LINE(tag, LOG_ERROR, "--OffsetCalibration: mem alloc failed (%u)", static_cast<unsigned>(errno));
        return 0;
    }
    const uint32_t dpi = highResolution ? 600 : 300;
    // Kept for the end of the search, because the next call overwrites both sides.
    const uint32_t front = d.FrontAcquisition().resolution, rear = d.RearAcquisition().resolution;
    if (!d.SetAcquisitionResolutions(dpi, dpi)) {
        LOG_LINE(tag, LOG_ERROR, "--OffsetCalibration: resolution %u not sent", dpi);
        return 0;
    }
    halvo::CisValues start;
    if (!d.Calibration().MiniUploadCISValues(&start, 0, 0)) {
        LOG_LINE(tag, LOG_ERROR, "--IMG Offset - Current data read failed");
        return 0;
    }
    LOG_LINE(tag, LOG_MESS,
             "--IMG Offset - Manufacturing data : Rf %u, R %u, G %u, B %u, IR %u,AFE (E %u, PGA %u, OFST %u) ,Sh "
             "%02x, GR %02x, Err %u ,EAFE DAC %u, PGA %u",
             start.running, start.leds[0], start.leds[1], start.leds[2], start.leds[3], start.afe >> 7 & 1,
             start.afe >> 4 & 7, start.afe & 15, start.shading, start.gainRange, start.error, start.eafeDac, start.pga);
    // The lights stay at their default 0 through the trials, which makes the acquisitions dark
    // ones.
    CisParameters record;
    record.flags = kDarkFlags;
    record.lines = kDarkLines;
    record.colour = kDarkColour;
    record.gainRange = kDarkGainRange;
    record.calibration = 1;
    record.dpi = static_cast<uint16_t>(highResolution ? 6 : 3);
    record.eafeOffset = kDarkEafeOffset;
    record.pga = kDarkPga;
    record.afe = internalAfe ? kInternalDarkAfe : kAfeE;
    // Changes only the offset in the shared record. An empty result means that the offset could
    // not be measured, which is different from a count of 0.
    const auto trial = [&](int tried) -> std::optional<uint32_t> {
        PutOffset(record, tried, internalAfe);
        if (!SendRecord(record)) {
            LOG_LINE(tag, LOG_ERROR, "--OffsetCalibration[%d] failed: acquisition failed", tried);
            return std::nullopt;
        }
        Delay(kSettleMs);
        uint32_t count = 0;
        if (!d.ReadDibImageBuffer(kFrontSide, buffer.data(), kImageBufferBytes) ||
            !CountDarkRows(buffer.data(), kImageBufferBytes, kDarkThreshold, &count)) {
            LOG_LINE(tag, LOG_ERROR, "--OffsetCalibration[%d] failed: transfer failed", tried);
            return std::nullopt;
        }
        LOG_LINE(tag, LOG_MESS, "--Dark Offset=%d Cnt=%d ", tried, static_cast<int>(count));
        return count;
    };
    const std::optional<halvo::DarkOffsetResult> found =
        internalAfe ? halvo::SearchDarkOffset(kInternalHighest, kInternalFirst, trial)
                    : halvo::SearchDarkOffset(kExternalHighest, kExternalFirst, trial);
    if (!found) return 0;
    // The record still holds the last offset tried, which need not be the one found.
    PutOffset(record, found->offset, internalAfe);
    *offset = found->offset;
    LOG_LINE(tag, LOG_MESS, "--IMG Offset: Calibration done at Off=%d (Limits: %d, %d)", found->offset,
             static_cast<int>(found->lowCount), static_cast<int>(found->highCount));
    d.SetAcquisitionResolutions(front, rear);
    record.flags = kFinalFlags;
    for (int i = 0; i < 4; ++i) record.lights[i] = start.leds[i];
    record.lines = kFinalLines;
    // Offset 9 with a start word of 0xB5 gives 0x09, 0x80 and 0x30 joined, 0xB9: the old offset
    // bits are dropped and the gain read at the start is kept.
    if (internalAfe) record.afe = static_cast<uint16_t>(found->offset | kAfeE | (start.afe & kAfePgaField));
    else record.pga = start.pga;
    // The caller's offset is already set by now, so only the return value tells whether the sensor
    // took it.
    return SendRecord(record) ? 1 : 0;
}

}  // namespace page
