// A Halvo scanner's acquired sides read into engine memory.
#include "halvo/transfer/HalvoAcquisition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/Requests.h"
#include "imaging/Dib.h"
#include "platform/clock.h"
#include "pipeline/BufferManager.h"
#include "platform/virtual_memory.h"

using imaging::BitmapInfoHeader;
using imaging::kGreyDibPixelOffset;

namespace {

// The unit a whole side's commit is rounded to. ReadDibImageBuffer always adds one such page on
// top and so keeps one page of the region out of its line budget.
constexpr uint32_t kPageBytes = 8192;
// ReadImageSize reports lines divided by 16, so each unit count is multiplied by this to get lines
// again.
constexpr uint32_t kUnitLines = 16;
constexpr uint32_t kDroppedLines = 8;  // the scanner sends eight lines past the side
constexpr uint32_t kSlicePollMs = 20;
// A slice is read early only when more than this many new units wait, so at least 101 units or
// 1616 lines. It keeps the bulk transfers few and large while the side grows.
constexpr uint32_t kMinSliceUnits = 100;
constexpr uint32_t kTransferBlock = 128;
// Bits the slice reads or into the kind: the log only.
constexpr uint32_t kLaterSlice = 0x10;
// With the bit above, a front side (kind 1) read in several slices logs 0x21 for the first, 0x31
// for a middle one and 0x11 for the last; a single slice logs 0x01.
constexpr uint32_t kNotLastSlice = 0x20;

// Pixels per metre are dpi / 0.0254 with the fraction dropped: 240 dpi gives 9448.8, stored as
// 9448. Both callers pass 0 as `current`, so a resolution not listed leaves the DIB's resolution
// fields 0.
int32_t PelsPerMetre(uint32_t dpi, int32_t current) {
    switch (dpi) {
        case 100: return 3937;
        case 120: return 4724;
        case 200: return 7874;
        case 240: return 9448;
        case 300: return 11811;
        case 600: return 23622;
        default: return current;
    }
}

// The lines a received byte count holds: rounded up to a multiple of 4, the scanner's last
// eight lines dropped; 0 when that leaves none.
uint32_t LinesOf(uint32_t received, uint32_t lineBytes) {
    // Example: 1,000,000 bytes of 864-byte lines hold 1157 whole lines, rounded up to 1160, less 8
    // is 1152. Rounding adds at most 3 and 8 go, so the result never reaches past the received
    // lines. It is a multiple of 4, which the turned DIB needs because its rows are this many
    // bytes and are written without padding. `lineBytes` must not be 0.
    const uint32_t rounded = (received / lineBytes + 3) & ~3u;
    return rounded > kDroppedLines ? rounded - kDroppedLines : 0;
}

double Since(uint32_t startMs) { return static_cast<double>(platform::NowMs() - startMs); }

}  // namespace

// Only the low four bits of `kind` choose the selector. The line count is shifted down to whole
// units, so 1605 lines give 100 units and the last 5 do not show. `units` and `reply` are written
// only on success; on a failure the caller keeps what it had in them.
int CHalvoAcquisition::ReadImageSize(uint32_t kind, uint32_t* units, ImageSize* reply, uint32_t logArgument,
                                     int selectorBit) {
    static constexpr uint16_t kSelectors[] = {halvo::kMicrDataSelector, 1, 2, halvo::kMotorHistorySelector};
    const uint32_t tag = commands_.Owner().LogSerial();
    if ((kind & 0x0F) > 3 || !units) {
        commands_.Owner().SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint16_t selector = kSelectors[kind & 0x0F];
    if (selectorBit) selector |= 0x200;
    uint8_t bytes[8] = {};
    if (!commands_.ReadImageSize(selector, bytes)) return 0;
    // The reply is four 16-bit words: line bytes, lines, valid pixels, format. ImageSize declares
    // valid pixels before lines, which is why words 2 and 1 change places when it is filled.
    uint16_t words[4];
    std::memcpy(words, bytes, sizeof words);
    *units = words[1] >> 4;
    if (reply) *reply = {words[0], words[2], words[1], words[3]};
    LOG_LINE(tag, LOG_MESS, "-Image Size[%d]: PxL %u, Lns %u, VPxl %u, Fmt %u", static_cast<int>(kind & 0xFF), words[0],
             words[1], words[2], words[3]);
    (void)logArgument;
    return 1;
}

// `committed_` is set only on success and is what DecommitRotation frees, so every path after a
// successful commit has to decommit before it returns. The caller holds the region lock.
bool CHalvoAcquisition::CommitRotation(uint32_t bytes, const char* what) {
    const uint32_t tag = commands_.Owner().LogSerial();
    if (!rotation_ || bytes > regionBytes_ || !VirtualAlloc(rotation_, bytes, MEM_COMMIT, PAGE_READWRITE)) {
        LOG_LINE(tag, LOG_ERROR, "-%s: Commit unsuccessfull (Rotate - Bytes: %u) Error could not be retrieved", what,
                 bytes);
        return false;
    }
    committed_ = bytes;
    LOG_LINE(tag, LOG_MESS, "-%s: Commit successfull (Rotate - Bytes: %u)", what, bytes);
    return true;
}

// After this the sensor lines are gone, so the native BMP and the turn must be done first.
// `committed_` goes to 0 even when the free fails.
void CHalvoAcquisition::DecommitRotation(const char* what) {
    const bool done = VirtualFree(rotation_, committed_, MEM_DECOMMIT) != FALSE;
    committed_ = 0;
    LOG_LINE(commands_.Owner().LogSerial(), done ? LOG_MESS : LOG_ERROR, "-%s: Decommit %s (Rotate)", what,
             done ? "successfull" : "failed");
}

// A diagnostic copy: a file that cannot be opened is passed over silently and does not fail the
// read. `dib` must be one contiguous block, as header, palette and pixels are written in one go.
void CHalvoAcquisition::SaveBitmap(const char* name, const BYTE* dib, size_t pixelBytes) {
    FILE* file = std::fopen(name, "wb");
    if (!file) return;
    const uint32_t fileSize = static_cast<uint32_t>(pixelBytes + imaging::kBmpFileHeaderSize + kGreyDibPixelOffset);
    const uint32_t offset = static_cast<uint32_t>(imaging::kBmpFileHeaderSize + kGreyDibPixelOffset);
    // The BMP header keeps the file size at byte 2 and the pixel offset at byte 10; the other
    // bytes stay 0. The fields are copied in because they are not aligned.
    BYTE header[imaging::kBmpFileHeaderSize] = {'B', 'M'};
    std::memcpy(header + 2, &fileSize, 4);
    std::memcpy(header + 10, &offset, 4);
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(dib, 1, kGreyDibPixelOffset + pixelBytes, file);
    std::fclose(file);
}

void CHalvoAcquisition::RotateInvertGreyImage(int front, const BYTE* source, BYTE* destination, int depth,
                                              uint32_t lineLength, uint32_t lineCount, uint32_t validPixels) {
    (void)front;
    (void)depth;
    const uint32_t valid = validPixels ? validPixels : lineLength;
    for (uint32_t i = 0; i < lineCount; ++i) {
        const BYTE* line = source + static_cast<size_t>(i) * lineLength;
        const uint32_t column = lineCount - 1 - i;
        for (uint32_t j = 0; j < valid; ++j)
            destination[static_cast<size_t>(valid - 1 - j) * lineCount + column] = static_cast<BYTE>(255 - line[j]);
    }
}

// Any resolution not listed, 300 dpi included, gets 1280. The result is never 0, so the slice loop
// may divide by it, and it is also the height of the turned image.
uint32_t CHalvoAcquisition::TrueColourLineBytes(uint32_t dpi) {
    switch (dpi) {
        case 100: return 448;
        case 120: return 512;
        case 200: return 864;
        case 240: return 1024;
        default: return 1280;
    }
}

// Asks the size, cuts it to what the region and `image` hold, reads the lines into the region in
// one transfer and turns them into `image`. `image` may already hold a palette and a header when a
// later step fails, so its content counts only when 1 is returned.
int CHalvoAcquisition::ReadDibImageBuffer(uint32_t kind, BYTE* image, uint32_t capacity, const SideSettings& settings) {
    const uint32_t tag = commands_.Owner().LogSerial();
    const char* what = "ReadDibImageBuffer";
    // The mutex is not recursive: a caller that already has HoldRegion's lock must not call this.
    // It is held to the return, so the region cannot be decommitted by another read in between.
    const std::unique_lock<std::mutex> held = HoldRegion();
    uint32_t units = 0;
    ImageSize size;
    if (!image || capacity <= kGreyDibPixelOffset || !ReadImageSize(kind, &units, &size, settings.dpi, 0) ||
        units == 0) {
        LOG_LINE(tag, LOG_ERROR, "-ReadImageSize failed (%d,%d,%d)", static_cast<int>(kind), static_cast<int>(units),
                 static_cast<int>(size.lineBytes));
        return 0;
    }
    LOG_LINE(tag, LOG_MESS, "-TRASF Image size %u", units);
    // A reply the side cannot be made of, or one that claims more than the rotation region and
    // the image hold, is cut to them and said so.
    const uint32_t pxl = size.lineBytes;
    // A sensor's own turn fills one row for each byte of the line, so the valid pixel count
    // applies only without it. The room in `image` is worked out from this same row count.
    uint32_t valid = size.validPixels && !settings.turn ? size.validPixels : pxl;
    if (pxl == 0) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Image size refused: no bytes per line");
        return 0;
    }
    if (valid > pxl) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Image size cut: %u valid pixels of lines of %u", valid, pxl);
        valid = pxl;
    }
    uint32_t lines = units * kUnitLines;
    // The page held back pays for the extra one committed below. With a region of 5,242,880 bytes
    // the side may take 5,234,688, and the commit then comes to exactly the region.
    const uint32_t region = regionBytes_ > kPageBytes ? regionBytes_ - kPageBytes : 0;
    const uint32_t roomLines =
        std::min<uint32_t>(region / pxl, (capacity - static_cast<uint32_t>(kGreyDibPixelOffset)) / valid);
    if (lines > roomLines) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Image size cut to the buffer: %u of %u lines", roomLines, lines);
        // Cut to whole 16-line units. With room for fewer than 16 lines this becomes 0 and the
        // read ends without an image.
        lines = roomLines / kUnitLines * kUnitLines;
    }
    const uint32_t bytes = pxl * lines;
    // This header first describes the untouched sensor lines, as the native BMP needs them; width
    // and height are exchanged after the turn.
    BitmapInfoHeader header;
    header.width = static_cast<int32_t>(pxl);
    header.height = static_cast<int32_t>(lines);
    header.bitCount = 8;
    header.imageSize = bytes;
    header.xPelsPerMeter = header.yPelsPerMeter = PelsPerMetre(settings.dpi, 0);
    if (!CommitRotation(bytes / kPageBytes * kPageBytes + kPageBytes, what)) {
        LOG_LINE(tag, LOG_ERROR, "-ReadAcquiredData failed");
        return 0;
    }
    imaging::WriteGreyPalette(image + imaging::kDibHeaderSize);
    const uint32_t start = platform::NowMs();
    uint32_t received = 0;
    // The transfer asks whole 128-byte blocks; what the scanner sends past the side is not kept.
    const uint32_t asked = (bytes + kTransferBlock - 1) / kTransferBlock * kTransferBlock;
    if (!commands_.ReadAcquiredData(kind, settings.dpi, rotation_, std::min(asked, committed_), &received, 0)) {
        LOG_LINE(tag, LOG_ERROR, "-ReadAcquiredData failed");
        DecommitRotation(what);
        return 0;
    }
    const double ms = Since(start);
    LOG_LINE(tag, LOG_MESS, "-TRASF %u KB, %.0f ms, %.0f MB/s", received / 1024, ms,
             ms > 0 ? received / 1024.0 / ms : 0.0);
    // Bytes past the side are cut off before lines are counted, so a long transfer cannot give
    // more lines than the room worked out above.
    received = std::min(bytes, received);
    lines = std::min(LinesOf(received, pxl), received / pxl);
    if (lines == 0) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Image too short: %u bytes of lines of %u", received, pxl);
        DecommitRotation(what);
        return 0;
    }
    header.height = static_cast<int32_t>(lines);
    header.imageSize = pxl * lines;
    WriteDibHeader(image, header);
    if (settings.saveNativeImage) {
        // The native file is put together in its own buffer, because the region holds pixels only
        // and the pixel area of `image` is about to receive the turned picture.
        std::vector<BYTE> native(kGreyDibPixelOffset + header.imageSize);
        std::memcpy(native.data(), image, kGreyDibPixelOffset);
        std::memcpy(native.data() + kGreyDibPixelOffset, rotation_, header.imageSize);
        SaveBitmap(kind == 1 ? "FrontNTV.bmp" : "RearNTV.bmp", native.data(), header.imageSize);
    }
    const uint32_t turn = platform::NowMs();
    if (!settings.turn) {
        RotateInvertGreyImage(kind == 1, rotation_, image + kGreyDibPixelOffset, 8, pxl, lines, valid);
    } else if (!settings.turn(rotation_, image + kGreyDibPixelOffset, pxl, lines)) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Image refused: lines of %u bytes cannot be turned", pxl);
        DecommitRotation(what);
        return 0;
    }
    header.width = static_cast<int32_t>(lines);
    header.height = static_cast<int32_t>(valid);
    header.imageSize = lines * valid;
    WriteDibHeader(image, header);
    LOG_LINE(tag, LOG_MESS, "-TRASF Img Rotate in %.1f ms", Since(turn));
    if (settings.saveNativeImage)
        SaveBitmap(kind == 1 ? "FrontRotation.bmp" : "RearRotation.bmp", image, header.imageSize);
    DecommitRotation(what);
    return 1;
}

// Polls the size while the side grows and reads slices one behind the other into the region; the
// turn happens once, after the loop. The loop ends when all reported lines are in, after a last
// slice, or with 0 on a failed query, a failed transfer or a side that stays empty.
int CHalvoAcquisition::ReadTrueColorDIB(int front, BYTE* image, uint32_t capacity, const SideSettings& settings) {
    const uint32_t tag = commands_.Owner().LogSerial();
    const char* what = "ReadTrueColorDIB";
    const uint32_t kind = front ? 1 : 2;
    const uint32_t lineBytes = TrueColourLineBytes(settings.dpi);
    if (!image || capacity <= kGreyDibPixelOffset) return 0;
    const std::unique_lock<std::mutex> held = HoldRegion();
    BitmapInfoHeader header;
    header.bitCount = 8;
    header.xPelsPerMeter = header.yPelsPerMeter = PelsPerMetre(settings.dpi, 0);
    imaging::WriteGreyPalette(image + imaging::kDibHeaderSize);
    // The final size is not known while the scanner still takes the side, so the whole region is
    // committed at once.
    if (!CommitRotation(regionBytes_, what)) return 0;
    // What both the region and the turned image hold.
    const uint32_t room = std::min<uint32_t>(regionBytes_, capacity - static_cast<uint32_t>(kGreyDibPixelOffset)) /
                          kTransferBlock * kTransferBlock;
    // `requested` is the unit count already asked for, `lastSeen` the last size other than 0,
    // `carry` the bytes asked but not delivered, and `received` the write position in the region.
    // `linesSoFar` serves the log only.
    uint32_t requested = 0, lastSeen = 0, slices = 0, carry = 0, received = 0, linesSoFar = 0;
    bool lastSlice = false;
    uint32_t lastQuery = 0;
    bool queried = false;
    uint32_t changedAt = platform::NowMs();
    for (;;) {
        uint32_t units = lastSeen;
        if (!lastSlice) {
            // The size is asked at most every 20 ms; the thread waits between the queries.
            const uint32_t now = platform::NowMs();
            if (queried && now - lastQuery < kSlicePollMs) {
                Sleep(kSlicePollMs - (now - lastQuery));
                continue;
            }
            lastQuery = platform::NowMs();
            queried = true;
            if (!ReadImageSize(kind, &units, nullptr, settings.dpi, 0)) {
                LOG_LINE(tag, LOG_ERROR, "-TRASF ReadImageSize failed (%d,%d,%d)", static_cast<int>(kind),
                         static_cast<int>(units), static_cast<int>(requested));
                DecommitRotation(what);
                return 0;
            }
        }
        // The subtraction is unsigned and wraps when the size falls below `requested`, hence the
        // separate `units > requested` test before a normal slice.
        uint32_t delta = units != 0 ? units - requested : 0;
        // All units were asked for but bytes are still missing: one more unit is asked so that the
        // carried rest is fetched.
        if (lastSlice && delta == 0) delta = 1;
        // Example at 200 dpi, 864 bytes a line, with polled sizes 60, 101, 150, 150: 60 is only
        // noted, 101 brings a slice of 1,396,224 bytes, 150 is noted since 49 is too few, and the
        // second 150 makes the remaining 49 units, 677,376 bytes, the last slice.
        if ((units != 0 && delta > kMinSliceUnits && units > requested) || (lastSlice && delta != 0)) {
            ++slices;
            LOG_LINE(tag, LOG_MESS, "-TRASF ---------------------------------------");
            LOG_LINE(tag, LOG_MESS, "-TRASF Img slice ready (%u-%u=%u)(%u)", units, requested, delta, linesSoFar);
            uint32_t length = delta * kUnitLines * lineBytes + carry;
            // A unit of any listed line length is already a multiple of 128; the carry is what
            // makes rounding necessary. 1,396,224 bytes with a carry of 224 become 1,396,480.
            length = (length + kTransferBlock - 1) / kTransferBlock * kTransferBlock;
            if (received + length > room) {
                // The scanner claims more than the region holds: the side is cut there.
                LOG_LINE(tag, LOG_ERROR, "-TRASF Image cut to the buffer at %u bytes", room);
                length = room - received;
                lastSlice = true;
            }
            const uint32_t kindBits = kind | (received ? kLaterSlice : 0) | (lastSlice ? 0 : kNotLastSlice);
            uint32_t got = 0;
            const uint32_t start = platform::NowMs();
            if (length == 0 ||
                !commands_.ReadAcquiredData(kindBits, settings.dpi, rotation_ + received, length, &got, 0) ||
                got == 0) {
                LOG_LINE(tag, LOG_ERROR, "-ReadAcquiredData failed (%d,%u)", static_cast<int>(kind), length);
                DecommitRotation(what);
                return 0;
            }
            received += got;
            // What this slice fell short of is added to the next one, so that no lines go missing
            // in the middle of the side.
            carry = length - got;
            linesSoFar += delta * kUnitLines;
            if (units != 0) lastSeen = units;
            requested = units;
            changedAt = platform::NowMs();
            const double ms = Since(start);
            LOG_LINE(tag, LOG_MESS, "-TRASF %u KB, %.0f ms, %.0f MB/s", got / 1024, ms,
                     ms > 0 ? got / 1024.0 / ms : 0.0);
            if (lastSlice) break;
            continue;
        }
        // Once a slice came, a size of 0 is the scanner's having sent the whole side.
        if (units != lastSeen && !(units == 0 && slices > 0)) {
            // The side is still growing, but by too little for a slice: the new size is noted and
            // the clock for a steady side starts again.
            lastSeen = units;
            changedAt = platform::NowMs();
        } else if (slices > 0 && received >= lastSeen * kUnitLines * lineBytes) {
            // Every line the scanner took is in (a side already whole when its read began
            // comes in one slice): nothing is left for a last slice.
            LOG_LINE(tag, LOG_MESS, "-TRASF Img complete (%u,%u)", lastSeen, slices);
            break;
        } else if (lastSeen != 0 && (slices > 0 || platform::NowMs() - changedAt >= kShortSideSteadyMs)) {
            // The side stopped growing: the rest is the last slice (a side too short for a
            // slice of its own goes whole once its size has held).
            LOG_LINE(tag, LOG_MESS, "-TRASF Last slice detected (%u,%u,%u)", units, lastSeen, slices);
            // The next pass asks no size and reads up to `lastSeen`. After a slice, one poll
            // without growth is enough to get here; before the first slice the size must hold for
            // kShortSideSteadyMs.
            lastSlice = true;
        } else if (platform::NowMs() - changedAt > kSliceStallMs) {
            // Reached only while no size other than 0 has been seen, since any other steady size
            // becomes a last slice much earlier.
            LOG_LINE(tag, LOG_ERROR, "-TRASF Img size stalled at %u units", units);
            DecommitRotation(what);
            return 0;
        }
    }
    const uint32_t lines = std::min(LinesOf(received, lineBytes), received / lineBytes);
    if (lines == 0) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Image too short: %u bytes", received);
        DecommitRotation(what);
        return 0;
    }
    header.width = static_cast<int32_t>(lineBytes);
    header.height = static_cast<int32_t>(lines);
    header.imageSize = lines * lineBytes;
    WriteDibHeader(image, header);
    if (settings.saveNativeImage) {
        std::vector<BYTE> native(kGreyDibPixelOffset + received);
        std::memcpy(native.data(), image, kGreyDibPixelOffset);
        std::memcpy(native.data() + kGreyDibPixelOffset, rotation_, received);
        SaveBitmap(front ? "FrontNTV.bmp" : "RearNTV.bmp", native.data(), received);
    }
    const uint32_t turn = platform::NowMs();
    // A valid count of 0 takes every byte of the line as a pixel.
    RotateInvertGreyImage(front, rotation_, image + kGreyDibPixelOffset, 8, lineBytes, lines, 0);
    header.width = static_cast<int32_t>(lines);
    header.height = static_cast<int32_t>(lineBytes);
    header.imageSize = lines * lineBytes;
    WriteDibHeader(image, header);
    LOG_LINE(tag, LOG_MESS, "-TRASF Img Rotate in %.1f ms", Since(turn));
    DecommitRotation(what);
    if (settings.saveNativeImage) SaveBitmap(front ? "FrontRotation.bmp" : "RearRotation.bmp", image, header.imageSize);
    return 1;
}

// Any side other than 1 is read as the rear. The descriptor's fields change only after a
// successful read, and width and height come from the turned image, so the width is the number of
// lines.
int CHalvoAcquisition::ReadSide(ImageBufferDescriptor& descriptor, uint32_t capacity, bool trueColour,
                                const SideSettings& settings) {
    const int front = descriptor.side == 1 ? 1 : 0;
    const int read = trueColour ? ReadTrueColorDIB(front, descriptor.buffer, capacity, settings)
                                : ReadDibImageBuffer(front ? 1 : 2, descriptor.buffer, capacity, settings);
    if (!read) return 0;
    const BitmapInfoHeader header = imaging::ReadDibHeader(descriptor.buffer);
    descriptor.cleared = 0;
    descriptor.width = header.width;
    descriptor.height = header.height;
    descriptor.resolution = static_cast<int32_t>(settings.dpi);
    return 1;
}

// A failed request sets the USB communication error on the device and leaves both outputs as they
// were. The reply is two 32-bit sizes, copied out byte for byte.
int CHalvoAcquisition::ReadJpegSize(int front, uint32_t* first, uint32_t* second) {
    uint8_t reply[8] = {};
    if (!commands_.ReadJpegSizes(front ? 1 : 2, reply)) {
        commands_.Owner().SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    if (first) std::memcpy(first, reply, 4);
    if (second) std::memcpy(second, reply + 4, 4);
    return 1;
}
