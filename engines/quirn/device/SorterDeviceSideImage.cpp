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
#include "platform/clock.h"
#include "platform/thread.h"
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
    if (rotationBuffer_ && secondaryRotationBuffer_ && rotationBufferSize_ == size) return;
    for (void** buffer : {&rotationBuffer_, &secondaryRotationBuffer_}) {
        if (*buffer) VirtualFree(*buffer, 0, MEM_RELEASE);
        *buffer = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
    }
    if (!secondaryRotationBuffer_) LOG_LINE(numericSerial_, LOG_ERROR, "-Rotate Buff Reserve failed (secondary)");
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

namespace {

// A side's packet is read once more than this many new bytes wait.
constexpr uint32_t kPacketThreshold = 128000;
constexpr DWORD kPacketPollMs = 20;
// With no new line of a side for this long the transfer gives up: the scanner lost the document.
constexpr uint64_t kPacketStallMs = 10000;
// Bank bits of the selector: a side's first packet, a later one (neither rounded up), its last.
constexpr uint8_t kFirstPacket = 0x60;
constexpr uint8_t kLaterPacket = 0x70;
constexpr uint8_t kLastPacket = 0x10;

// One side of a packet transfer.
struct PacketSide {
    bool front = true;
    BYTE* dib = nullptr;
    BYTE* native = nullptr;  // its rotation buffer
    uint32_t room = 0;       // bytes its native lines may take
    uint32_t read = 0;       // bytes read so far
    uint32_t packets = 0;
    uint32_t lineBytes = 0;  // of the side's resolution: 1280 at 300 and 600 dpi
    bool done = false;
};

// The progress record of request 3 for image 4: lines taken so far and final lines (0 until
// the side is whole) of the front and of the rear.
struct PacketProgress {
    uint32_t lines[2] = {};
    uint32_t final[2] = {};
};

}  // namespace

int CSorterDevice::PacketTransfert(int sides, BYTE* frontDib, BYTE* rearDib, uint32_t capacity, uint32_t documentId) {
    LOG_LINE(numericSerial_, LOG_CALL, "-TRASF PacketTransfert(%d,0x%08x,0x%08x)", sides, Hex(frontDib), Hex(rearDib));
    if (sides == 1 && (!rearDib || frontDib)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "PacketTransfert(): ERROR PARAMETERS - Rear");
        return 0;
    }
    if (sides == 2 && (!frontDib || !rearDib)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "PacketTransfert(): ERROR PARAMETERS - Both");
        return 0;
    }
    if (sides < 0 || sides > 2 || (sides == 0 && (!frontDib || rearDib))) {
        LOG_LINE(numericSerial_, LOG_ERROR, "PacketTransfert(): ERROR PARAMETERS - More than 2 side");
        return 0;
    }
    uint32_t docType = kDocTypeCheque;
    bookkeeping_.Progress().ReturnDocType(documentId, &docType, 0);
    const AcquisitionSetting setting = Acquisition().settings[docType == kDocTypeCheque ? 0 : 1];

    std::lock_guard<std::mutex> lock(rotationMutex_);
    PacketSide taken[2];
    uint32_t count = 0;
    if (sides != 1) taken[count++] = {true, frontDib, static_cast<BYTE*>(rotationBuffer_)};
    if (sides != 0)
        taken[count++] = {false, rearDib, static_cast<BYTE*>(sides == 2 ? secondaryRotationBuffer_ : rotationBuffer_)};
    // The native lines leave room for the last read's extra unit, within the rotation buffer
    // and within what the DIB holds once they are turned.
    const uint32_t limit =
        std::min(rotationBufferSize_, capacity > kSideDibPixelOffset ? capacity - kSideDibPixelOffset : 0);
    for (uint32_t i = 0; i < count; ++i) {
        PacketSide& side = taken[i];
        const LineGeometry line = GeometryOf(setting.resolution[side.front ? 0 : 1]);
        side.lineBytes = line.width;
        WriteGreyHeader(side.dib, line.width, 0, line.pelsPerMetre);
        if (limit < 2 * kCommitUnit || !side.native || !VirtualAlloc(side.native, limit, MEM_COMMIT, PAGE_READWRITE)) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-PacketTransfert: FAILED Commit Rotate");
            for (uint32_t j = 0; j < i; ++j) VirtualFree(taken[j].native, limit, MEM_DECOMMIT);
            return 0;
        }
        side.room = limit / kCommitUnit * kCommitUnit - kCommitUnit;
        LOG_LINE(numericSerial_, LOG_MESS, "PacketTransfert(): Commit Rotate successfull");
    }
    auto decommitAll = [&] {
        for (uint32_t i = 0; i < count; ++i) {
            const bool ok = VirtualFree(taken[i].native, limit, MEM_DECOMMIT);
            LOG_LINE(numericSerial_, ok ? LOG_MESS : LOG_ERROR,
                     ok ? "-PacketTransfert: Decommit successfull (Rotate %s)"
                        : "-PacketTransfert: Decommit failed (Rotate %s)",
                     taken[i].front ? "Front" : "Rear");
        }
    };

    // Reads `size` bytes (at most the side's room) of a side with the bank bits; false on failure.
    auto readPacket = [&](PacketSide& side, uint8_t bank, uint32_t size) {
        size = std::min(size, side.room - side.read + kCommitUnit);
        uint32_t received = 0;
        const int ok = ReadAcquiredData(static_cast<uint8_t>(bank | (side.front ? 1 : 2)), 0, side.native + side.read,
                                        size, &received);
        if (!ok) return false;
        side.read += std::min(received, size);
        ++side.packets;
        return true;
    };
    uint32_t turn = 0;
    uint64_t lastNewLines = platform::NowMs();
    uint32_t seenLines = 0;
    for (;;) {
        uint32_t pending = 0;
        for (uint32_t i = 0; i < count; ++i) pending += taken[i].done ? 0 : 1;
        if (!pending) break;
        ImageLinesRecord record;
        ImageSizeGeometry geometry;
        if (!ReadImageSize(4, &record, &geometry, 0, 0)) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-PacketTransfert: progress not read (ID %u)", documentId);
            decommitAll();
            return 0;
        }
        PacketProgress progress;
        progress.lines[0] = geometry.pixelsPerLine;
        progress.final[0] = geometry.lines;
        progress.lines[1] = geometry.validPixels;
        progress.final[1] = geometry.format;
        bool moved = false;
        for (uint32_t k = 0; k < count && !moved; ++k) {
            PacketSide& side = taken[(turn + k) % count];
            if (side.done) continue;
            const uint32_t s = side.front ? 0 : 1;
            const uint64_t final = uint64_t(progress.final[s]) * side.lineBytes;
            const uint64_t available = uint64_t(progress.lines[s]) * side.lineBytes;
            if (final) {
                const uint64_t rest = final > side.read ? final - side.read : 0;
                if (!readPacket(side, kLastPacket,
                                static_cast<uint32_t>(std::min<uint64_t>(rest + kCommitUnit, UINT32_MAX)))) {
                    decommitAll();
                    return 0;
                }
                // The last read comes in whole units: what lies past the side's final size is fill.
                side.read = static_cast<uint32_t>(std::min<uint64_t>(side.read, final));
                side.done = true;
            } else if (available > side.read && available - side.read > kPacketThreshold && side.read < side.room) {
                if (!readPacket(side, side.packets ? kLaterPacket : kFirstPacket,
                                static_cast<uint32_t>(available - side.read))) {
                    decommitAll();
                    return 0;
                }
            } else {
                continue;
            }
            moved = true;
            turn = (turn + k + 1) % count;
        }
        const uint32_t lines = progress.lines[0] + progress.lines[1];
        if (lines != seenLines || moved) {
            seenLines = lines;
            lastNewLines = platform::NowMs();
        } else if (platform::NowMs() - lastNewLines > kPacketStallMs) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-PacketTransfert: no new lines for %u ms (ID %u)",
                     static_cast<unsigned>(kPacketStallMs), documentId);
            decommitAll();
            return 0;
        }
        if (!moved) Sleep(kPacketPollMs);
    }

    const compression::CDebugDumps* dumps = workers_.Compression() ? &workers_.Compression()->Dumps() : nullptr;
    int result = 1;
    for (uint32_t i = 0; i < count; ++i) {
        PacketSide& side = taken[i];
        // Whole lines rounded up to four (what the scanner did not send of them reads as zero),
        // less the lines sent past the image.
        uint32_t lines = std::min((side.read / side.lineBytes + 3) / 4 * 4, limit / side.lineBytes);
        lines = lines > kTrailingLines ? lines - kTrailingLines : 0;
        const size_t turned = static_cast<size_t>(lines) * side.lineBytes;
        if (turned > side.read) std::memset(side.native + side.read, 0, turned - side.read);
        if (!lines) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-PacketTransfert: %s without lines (ID %u)",
                     side.front ? "Front" : "Rear", documentId);
            result = 0;
            continue;
        }
        Put32(side.dib + 8, lines);
        Put32(side.dib + 20, lines * side.lineBytes);
        if (dumps) dumps->DumpNativeImage(side.dib, side.front ? "FrontNTV.bmp" : "RearNTV.bmp", side.native);
        RotateNativeImage(side.front, side.native, side.dib + kSideDibPixelOffset, side.lineBytes, lines, 0, docType);
        Put32(side.dib + 4, lines);
        Put32(side.dib + 8, side.lineBytes);
        if (dumps) dumps->DumpNativeImage(side.dib, side.front ? "FrontRotate.bmp" : "RearRotate.bmp");
        LOG_LINE(numericSerial_, LOG_MESS, "-PacketTransfert: %s ID %u, %u packets, %u lines",
                 side.front ? "Front" : "Rear", documentId, side.packets, lines);
    }
    decommitAll();
    return result;
}

// A side that cannot be read leaves a DIB of height 0, which the compression thread completes
// with empty images.
void CSorterDevice::PrepareSideDescriptor(ImageBufferDescriptor& descriptor) {
    const bool front = descriptor.side == 1;
    uint32_t docType = kDocTypeCheque;
    bookkeeping_.Progress().ReturnDocType(descriptor.documentId, &docType, 0);
    const AcquisitionSetting setting = Acquisition().settings[docType == kDocTypeCheque ? 0 : 1];
    descriptor.width = descriptor.height = 0;
    descriptor.resolution = static_cast<int32_t>(setting.resolution[front ? 0 : 1]);
    descriptor.colourMode = static_cast<int32_t>(setting.colour[front ? 0 : 1]);
}

void CSorterDevice::CompleteSideDescriptor(ImageBufferDescriptor& descriptor) {
    int32_t width = 0, height = 0;
    std::memcpy(&width, descriptor.buffer + 4, 4);
    std::memcpy(&height, descriptor.buffer + 8, 4);
    descriptor.width = width;
    descriptor.height = height;
    bookkeeping_.Progress().IncTransferCnt(descriptor.documentId, descriptor.side == 1 ? 1 : 0);
}

int CSorterDevice::ReadSideImage(ImageBufferDescriptor& descriptor) {
    const bool front = descriptor.side == 1;
    PrepareSideDescriptor(descriptor);
    const uint32_t capacity = bufferManager_.ImageBufferSize();
    const int read = GetTransferMode() == 0
                         ? ReadDibImageBuffer(front ? 1 : 2, descriptor.buffer, capacity, 1, descriptor.documentId)
                         : PacketTransfert(front ? 0 : 1, front ? descriptor.buffer : nullptr,
                                           front ? nullptr : descriptor.buffer, capacity, descriptor.documentId);
    if (!read) return 0;
    CompleteSideDescriptor(descriptor);
    return 1;
}

int CSorterDevice::ReadBothSides(ImageBufferDescriptor& front, ImageBufferDescriptor& rear) {
    PrepareSideDescriptor(front);
    PrepareSideDescriptor(rear);
    if (!PacketTransfert(2, front.buffer, rear.buffer, bufferManager_.ImageBufferSize(), front.documentId)) return 0;
    CompleteSideDescriptor(front);
    CompleteSideDescriptor(rear);
    return 1;
}
