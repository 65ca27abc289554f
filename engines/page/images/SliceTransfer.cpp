#include "page/images/SliceTransfer.h"

#include <algorithm>

#include "common/EventLogger.h"
#include "imaging/Dib.h"
#include "platform/clock.h"

namespace page {
namespace {

constexpr uint32_t kLineUnit = 16;
// Reads of the data selectors are whole 512-byte blocks.
constexpr uint32_t kBlockBytes = 512;

int32_t PelsPerMetre(uint32_t dpi) { return int32_t(dpi * 3937u / 100u); }

void InitNativeHeader(BYTE* buffer, uint32_t lineBytes, uint32_t dpi) {
    imaging::BitmapInfoHeader header;
    header.width = int32_t(lineBytes);
    header.height = 0;
    header.bitCount = 8;
    header.imageSize = 0;
    header.xPelsPerMeter = header.yPelsPerMeter = PelsPerMetre(dpi);
    imaging::WriteDibHeader(buffer, header);
    imaging::WriteGreyPalette(buffer + imaging::kDibHeaderSize);
}

}  // namespace

uint32_t TransferLineBytes(uint32_t dpi) { return dpi == 600 ? 5184 : dpi == 300 ? 2592 : 0; }

SliceResult ImagePacketTransferProcess(SliceSource& source, const SliceRequest& request, BYTE* buffer, size_t committed,
                                       uint32_t logSerial) {
    const uint32_t lineBytes = TransferLineBytes(request.dpi);
    LOG_LINE(logSerial, LOG_MESS, "-TRASF ImagePacketTransferProcess(%u,0x%08x, %u,%u %u, Chunk %u)", request.selector,
             unsigned(uintptr_t(buffer)), lineBytes, lineBytes, request.dpi, kSliceLines);
    if (lineBytes == 0) {
        LOG_LINE(logSerial, LOG_ERROR, "-TRASF No line length at %u dpi", request.dpi);
        return SliceResult::NoLineSize;
    }
    if (!buffer || committed < kNativeHeaderBytes) return SliceResult::Overflow;
    InitNativeHeader(buffer, lineBytes, request.dpi);
    const size_t room = committed - kNativeHeaderBytes;
    BYTE* const lines = buffer + kNativeHeaderBytes;
    size_t written = 0;
    uint32_t transferred = 0, slices = 0, announced = 0, idlePolls = 0;
    bool lastSlice = false;
    uint32_t threshold = kLinePollMs;
    uint64_t lastPoll = platform::NowMs();
    const auto stillFeeding = [&] {
        uint32_t abortFlag = 0, state = 0;
        if (source.StillFeeding(abortFlag, state)) return true;
        LOG_LINE(logSerial, LOG_ERROR, "-TRASF Abort (%u, %u)", abortFlag, state);
        return false;
    };
    for (;;) {
        if (!stillFeeding()) return SliceResult::Aborted;
        uint32_t units = announced;
        if (!lastSlice) {
            // The poll waits out its interval asleep; a slice's next poll comes at once.
            const uint64_t elapsed = platform::NowMs() - lastPoll;
            if (elapsed < threshold) {
                Sleep(DWORD(threshold - elapsed));
                continue;
            }
            lastPoll = platform::NowMs();
            threshold = kLinePollMs;
            if (!source.ReadLineUnits(request.selector, units)) {
                LOG_LINE(logSerial, LOG_ERROR, "-TRASF ReadImageSize failed (%d,%d,%d)", int(request.selector),
                         int(units), int(transferred));
                return SliceResult::Failed;
            }
        }
        // New units since the lines transferred (none when the scanner counts fewer).
        uint32_t fresh = units > transferred / kLineUnit ? units - transferred / kLineUnit : 0;
        if (lastSlice) fresh = std::max(fresh, 1u);
        if (fresh * kLineUnit > kSliceLines || lastSlice) {
            ++slices;
            LOG_LINE(logSerial, LOG_MESS, "-TRASF ---------------------------------------");
            LOG_LINE(logSerial, LOG_MESS, "-TRASF Img slice #%03u (%u - %u = %u -> %u lines)", slices,
                     units * kLineUnit, transferred, fresh * kLineUnit, std::min(fresh * kLineUnit, kSliceLines));
            // A slice asks for 400 lines; the last one for what is left of the buffer when that
            // is less, and a side that fills it whole may be longer: it does not fit.
            const size_t wanted = size_t(kSliceLines) * lineBytes;
            const size_t bytes = std::min(wanted, (room - written) / kBlockBytes * kBlockBytes);
            if (bytes == 0 || (bytes < wanted && !lastSlice)) {
                LOG_LINE(logSerial, LOG_ERROR, "-TRASF Side beyond the buffer (%u lines, %zu bytes)", transferred,
                         committed);
                return SliceResult::Overflow;
            }
            const uint64_t start = platform::NowMs();
            uint32_t received = 0;
            if (!source.ReadAcquiredData(request.selector, lines + written, uint32_t(bytes), received, !lastSlice) ||
                received == 0 || received > bytes) {
                LOG_LINE(logSerial, LOG_ERROR, "-TRASF ReadAcquiredData failed (%d,%u)", int(request.selector),
                         received);
                return SliceResult::Failed;
            }
            if (lastSlice && bytes < wanted && received == bytes) {
                LOG_LINE(logSerial, LOG_ERROR, "-TRASF Side beyond the buffer (%u lines, %zu bytes)", transferred,
                         committed);
                return SliceResult::Overflow;
            }
            written += received;
            transferred += std::min(fresh * kLineUnit, kSliceLines);
            if (units) announced = units;
            threshold = 0;
            const double ms = double(platform::NowMs() - start);
            LOG_LINE(logSerial, LOG_MESS, "-TRASF %u KB, %.0f ms, %.0f MB/s (%u lines)", received / 1024, ms,
                     ms > 0 ? received / ms / 1000.0 : 0.0, transferred);
            if (lastSlice) {
                if (!stillFeeding()) return SliceResult::Aborted;
                break;
            }
        } else if (units != announced) {
            announced = units;
            idlePolls = 0;
        } else if (announced != 0) {
            // Also before any slice: a side of 400 lines or fewer ends by its last read.
            if (++idlePolls == kIdlePollsBeforeLastSlice) {
                lastSlice = true;
                idlePolls = 0;
                LOG_LINE(logSerial, LOG_MESS, "-TRASF Last slice detected (%u,%u,%u; %u,%u)", units, announced,
                         transferred, slices, kIdlePollsBeforeLastSlice);
            } else {
                LOG_LINE(logSerial, LOG_MESS, "-TRASF Last slice test #%u (%u,%u,%u; %u,%u)", idlePolls, units,
                         announced, transferred, slices, kIdlePollsBeforeLastSlice);
            }
        }
    }

    // The lines counted, no more than were written.
    uint32_t height = std::min<uint32_t>(transferred, uint32_t(written / lineBytes));
    if (request.pixelInterleaved) {
        const uint32_t trimmed = request.page ? height - 15 : ((height + 3) & ~3u) - 16;
        height = trimmed <= height ? trimmed : 0;
    }
    if (height == 0) {
        LOG_LINE(logSerial, LOG_ERROR, "-TRASF No whole line transferred (%u)", transferred);
        return SliceResult::Failed;
    }
    imaging::BitmapInfoHeader header = imaging::ReadDibHeader(buffer);
    header.height = int32_t(height);
    header.imageSize = height * lineBytes;
    imaging::WriteDibHeader(buffer, header);
    LOG_LINE(logSerial, LOG_MESS, "-TRASF Img size : %u x %u", lineBytes, height);
    return SliceResult::Transferred;
}

}  // namespace page
