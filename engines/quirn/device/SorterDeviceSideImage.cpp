// One side's image read from the scanner: its size and resolution, the native lines read into
// the reserved rotation buffer, and the quarter turn of those lines into an 8-bit grey DIB.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/EventLogger.h"
#include "compression/DebugDumps.h"
#include "device/ImageFormatRules.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BufferManager.h"
#include "pipeline/CompressionThread.h"
#include "platform/virtual_memory.h"

namespace {

// The most lines of its image a side keeps (about 16 inches at 300 lines per inch).
constexpr uint32_t kMaxImageLines = 5000;
constexpr uint32_t kCommitUnit = 8192;
// The lines the scanner sends past a side's image, which the image leaves out.
constexpr uint32_t kTrailingLines = 8;
// A square of samples turned at a time, so that the turn reads and writes whole cache lines.
constexpr uint32_t kTurnBlock = 64;

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

// Line width and pixels per metre of a resolution: 852 and none for one the scanner does not have.
struct LineGeometry {
    uint32_t width;
    int32_t pelsPerMetre;
};
LineGeometry GeometryOf(uint32_t dpi) {
    switch (dpi) {
        case 100: return {426, 3937};
        case 120: return {852, 4724};
        case 200:
        case 400: return {852, 7874};
        case 240: return {852, 9448};
        case 300: return {1280, 11811};
        case 600: return {1280, 23622};
        default: return {852, 0};
    }
}

// The reported lines as lines of the image: the scanner counts a side's lines at its line rate
// (300 lines per inch for resolution codes 1 and 2, 200 for code 5) and sends them at the
// resolution.
uint32_t ImageLinesOf(uint32_t lines, uint32_t dpi, uint32_t resolutionCode) {
    if (dpi == 100 && resolutionCode == 1) return lines / 3;
    if (dpi == 100 && resolutionCode == 5) return lines / 2;
    if ((dpi == 200 || dpi == 400) && resolutionCode == 2) return lines * 2 / 3;
    return lines;
}

// Scan lines per pixel along the track: in the three-byte colour modes (true colour, and grey
// taken in three lights) each pixel takes three lines, one per light.
uint32_t LinesPerPixel(uint32_t colourMode) { return colourMode == 6 || colourMode == 11 ? 3 : 1; }

void Put32(BYTE* at, uint32_t value) { std::memcpy(at, &value, 4); }

// The 8-bit grey header and palette of a `width` x `height` image.
void WriteGreyHeader(BYTE* dib, uint32_t width, uint32_t height, int32_t pelsPerMetre) {
    std::memset(dib, 0, CSorterDevice::kSideDibPixelOffset);
    Put32(dib, 40);
    Put32(dib + 4, width);
    Put32(dib + 8, height);
    dib[12] = 1;
    dib[14] = 8;
    Put32(dib + 20, width * height);
    Put32(dib + 24, static_cast<uint32_t>(pelsPerMetre));
    Put32(dib + 28, static_cast<uint32_t>(pelsPerMetre));
    for (uint32_t i = 0; i < 256; ++i) std::memset(dib + 40 + i * 4, static_cast<int>(i), 3);
}

}  // namespace

void CSorterDevice::ReserveRotationBuffer() {
    std::lock_guard<std::mutex> lock(rotationMutex_);
    const uint32_t size = GetRotateBufferSize();
    if (rotationBuffer_ && rotationBufferSize_ == size) return;
    if (rotationBuffer_) VirtualFree(rotationBuffer_, 0, MEM_RELEASE);
    rotationBuffer_ = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
    rotationBufferSize_ = rotationBuffer_ ? size : 0;
    // A failed reservation is not fatal: reading a side's image then fails.
    if (rotationBuffer_) LOG_LINE(numericSerial_, LOG_MESS, "-Rotate Buff Reserve, successful");
    else LOG_LINE(numericSerial_, LOG_ERROR, "-Rotate Buff Reserve failed: Could not retrive error");
}

void CSorterDevice::RotateNativeImage(bool front, const BYTE* native, BYTE* pixels, uint32_t width, uint32_t lines,
                                      uint32_t validWidth, uint32_t docType) const {
    LOG_LINE(
        numericSerial_, LOG_MESS,
        "-RotateNativeImage: Front %d, Native 0X%08X, Rotated 0X%08X, Clr Dpt %d, Width %d, Height %d, Valid Width "
        "%d, Doc Type %d ",
        front ? 1 : 0, Hex(native), Hex(pixels), 8, static_cast<int>(width), static_cast<int>(lines),
        static_cast<int>(validWidth), static_cast<int>(docType));
    const uint32_t used = validWidth && validWidth < width ? validWidth : width;
    // A card that the scanner does not reverse itself comes last line first.
    const bool leadingAtRight = front != (docType == kDocTypeCard && !cardReverseAcquisition_);
    for (uint32_t i0 = 0; i0 < lines; i0 += kTurnBlock)
        for (uint32_t j0 = 0; j0 < used; j0 += kTurnBlock) {
            const uint32_t i1 = std::min(lines, i0 + kTurnBlock), j1 = std::min(used, j0 + kTurnBlock);
            for (uint32_t j = j0; j < j1; ++j) {
                BYTE* row = pixels + static_cast<size_t>(j) * lines;
                for (uint32_t i = i0; i < i1; ++i)
                    row[leadingAtRight ? lines - 1 - i : i] = native[static_cast<size_t>(i) * width + j];
            }
        }
    // The rows past the valid samples are black: the image buffer holds the side before.
    std::memset(pixels + static_cast<size_t>(used) * lines, 0, static_cast<size_t>(width - used) * lines);
}

int CSorterDevice::ReadDibImageBuffer(uint8_t side, BYTE* dib, uint32_t capacity, int packetMode, uint32_t documentId) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadDibImageBuffer(%u,0x%08x,%u,%u)", side, Hex(dib), packetMode, documentId);
    if (!dib || capacity < kSideDibPixelOffset) return 0;
    const bool front = side == 1;
    const uint32_t sideIndex = front ? 0 : 1;
    const AcquisitionState acquisition = Acquisition();
    uint32_t dpi = acquisition.resolution[sideIndex];
    uint32_t docType = kDocTypeCheque;
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        docType = currentDocType_;
    }

    // The size: the side's event data in packet mode, with the resolution of the document's
    // type; else the image-size request, which also gives the valid samples of a line.
    uint32_t lines = 0, validWidth = 0;
    bool sized = false;
    if (packetMode) {
        sized = GetEventData(front ? 6 : 7, nullptr, &lines) != 0;
        uint32_t type = 0;
        if (documentId && bookkeeping_.Progress().ReturnDocType(documentId, &type, 0)) {
            docType = type;
            dpi = acquisition.settings[type == kDocTypeCheque ? 0 : 1].resolution[sideIndex];
        }
    } else {
        ImageLinesRecord record;
        ImageSizeGeometry geometry;
        sized = ReadImageSize(front ? 1 : 2, &record, &geometry, 0, 0) != 0;
        lines = record.lines;
        validWidth = geometry.validPixels;
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-TRASF Image size %u (Res %u)", lines, dpi);
    if (!sized || lines == 0) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-TRASF Image Size failed (%u,%u,%u)", documentId, side, lines);
        return 0;
    }
    // The limit counts lines of the image, so a side of three scan lines per pixel keeps three
    // times as many scan lines (a card in true colour at 600 dpi takes over 6000); and never
    // more than the rotation buffer and the caller's buffer hold.
    const LineGeometry line = GeometryOf(dpi);
    const uint32_t colourMode = acquisition.settings[docType == kDocTypeCheque ? 0 : 1].colour[sideIndex];
    uint32_t room = capacity - kSideDibPixelOffset;
    {
        std::lock_guard<std::mutex> lock(rotationMutex_);
        if (rotationBufferSize_ > kCommitUnit) room = std::min(room, rotationBufferSize_ - kCommitUnit);
    }
    const uint32_t maxLines = std::min(kMaxImageLines * LinesPerPixel(colourMode), room / line.width);
    if (lines > maxLines) {
        LOG_LINE(numericSerial_, LOG_TRACE, "-TRASF Image Size clip: %u", lines);
        lines = maxLines;
    }
    uint32_t workingMode = 0;
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        workingMode = workingMode_[docType < kDocTypes ? docType : kDocTypeCard];
    }
    lines = ImageLinesOf(lines, dpi, GetResolutionCode(dpi, workingMode));
    const size_t expected = static_cast<size_t>(line.width) * lines;
    if (expected == 0 || kSideDibPixelOffset + expected > capacity) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-ReadDibImageBuffer: %u lines of %u do not fit %u bytes", lines,
                 line.width, capacity);
        return 0;
    }
    WriteGreyHeader(dib, line.width, lines, line.pelsPerMetre);

    // The lines go into the rotation buffer. Its pages stay committed from side to side: a
    // decommit would give them back and fault them in again with the next side. Where released
    // memory keeps no access they are decommitted after each side, so that a late use faults.
    std::lock_guard<std::mutex> lock(rotationMutex_);
    const uint32_t commit = static_cast<uint32_t>(expected / kCommitUnit * kCommitUnit + kCommitUnit);
    if (!rotationBuffer_ || commit > rotationBufferSize_ ||
        !VirtualAlloc(rotationBuffer_, commit, MEM_COMMIT, PAGE_READWRITE)) {
        LOG_LINE(numericSerial_, LOG_ERROR,
                 "-ReadDibImageBuffer: Commit unsuccessfull (Rotate - Bytes: %d) Error could not be retrieved",
                 static_cast<int>(commit));
        LOG_LINE(numericSerial_, LOG_ERROR, "-ReadAcquiredData failed");
        return 0;
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-ReadDibImageBuffer: Commit successfull (Rotate - Bytes: %d)",
             static_cast<int>(commit));
    auto decommit = [&] {
        if (!platform::kGuardedVirtualMemory) return;
        if (VirtualFree(rotationBuffer_, commit, MEM_DECOMMIT))
            LOG_LINE(numericSerial_, LOG_MESS, "-ReadDibImageBuffer: Decommit successfull (Rotate)");
        else LOG_LINE(numericSerial_, LOG_ERROR, "-ReadDibImageBuffer: Decommit failed (Rotate)");
    };
    auto* native = static_cast<BYTE*>(rotationBuffer_);
    uint32_t received = 0;
    if (!ReadAcquiredData(front ? 1 : 2, dpi, native, static_cast<uint32_t>(expected), &received)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-ReadAcquiredData failed");
        decommit();
        return 0;
    }
    // Whole lines rounded up to four, less the lines sent past the image; never more than asked.
    const size_t read = std::min<size_t>(received, expected);
    uint32_t got = static_cast<uint32_t>((read / line.width + 3) / 4 * 4);
    if (got != kTrailingLines && got >= 5) got -= kTrailingLines;
    got = std::min(got, lines);
    // The buffer starts clear: what the scanner did not send of the lines turned reads as zero
    // (the rest holds what it sent).
    const size_t turned = static_cast<size_t>(got) * line.width;
    if (turned > read) std::memset(native + read, 0, turned - read);
    const uint32_t imageSize = got * line.width;
    Put32(dib + 8, got);
    Put32(dib + 20, imageSize);

    const compression::CDebugDumps* dumps = workers_.Compression() ? &workers_.Compression()->Dumps() : nullptr;
    const char* word = front ? "Front" : "Rear";
    if (dumps) dumps->DumpNativeImage(dib, compression::DumpName("NTV%s%06u.bmp", word, documentId), native);
    const auto turnStart = std::chrono::steady_clock::now();
    RotateNativeImage(front, native, dib + kSideDibPixelOffset, line.width, got, validWidth, docType);
    Put32(dib + 4, got);
    Put32(dib + 8, line.width);
    LOG_LINE(numericSerial_, LOG_MESS, "-TRASF Img Rotate in %.1f ms",
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turnStart).count());
    if (dumps) dumps->DumpNativeImage(dib, compression::DumpName("NTV%sRotation%06u.bmp", word, documentId));
    decommit();
    return got ? 1 : 0;
}

// A side that cannot be read leaves a DIB of height 0, which the compression thread completes
// with empty images.
int CSorterDevice::ReadSideImage(ImageBufferDescriptor& descriptor) {
    const bool front = descriptor.side == 1;
    uint32_t docType = kDocTypeCheque;
    bookkeeping_.Progress().ReturnDocType(descriptor.documentId, &docType, 0);
    const AcquisitionSetting setting = Acquisition().settings[docType == kDocTypeCheque ? 0 : 1];
    descriptor.width = descriptor.height = 0;
    descriptor.resolution = static_cast<int32_t>(setting.resolution[front ? 0 : 1]);
    descriptor.colourMode = static_cast<int32_t>(setting.colour[front ? 0 : 1]);
    if (!ReadDibImageBuffer(front ? 1 : 2, descriptor.buffer, bufferManager_.ImageBufferSize(), 1,
                            descriptor.documentId))
        return 0;
    int32_t width = 0, height = 0;
    std::memcpy(&width, descriptor.buffer + 4, 4);
    std::memcpy(&height, descriptor.buffer + 8, 4);
    descriptor.width = width;
    descriptor.height = height;
    bookkeeping_.Progress().IncTransferCnt(descriptor.documentId, front ? 1 : 0);
    return 1;
}
