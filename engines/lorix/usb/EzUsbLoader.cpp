// Loading a program into a scanner's EZ-USB controller.
#include "lorix/usb/EzUsbLoader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lorix/protocol/LorixUsb.h"
#include "lorix/usb/IntelHex.h"
#include "lorix/usb/LorixFirmware.h"
#include "transport/WdUtils.h"
#include "usbkit/UsbSetupPacket.h"

namespace lorix {

namespace {

// Capacity of the buffer in which DownloadRamLoader joins records before it writes them.
constexpr uint32_t kMaxLoaderBlock = 4096;
constexpr uint8_t kLoaderDataRecord = 0;

}  // namespace

// Cuts the bytes into transfers whose address moves along with the data: 150 bytes at 0x2000 go as
// 64 at 0x2000, 64 at 0x2040 and 22 at 0x2080. Blocks sent before a failed one stay written.
bool EzUsbLoader::WriteRam(uint32_t address, uint32_t length, const uint8_t* data, uint8_t request) {
    if (length == 0) return true;
    if (!data || address + length > kRamBytes) return false;
    for (uint32_t at = 0; at < length; at += kRamWriteBytes) {
        const uint32_t size = std::min(kRamWriteBytes, length - at);
        // The RAM address travels in the 16-bit value field; the range check above keeps the cast
        // from cutting it.
        const UsbSetupPacket setup{kUsbVendorOut, request, static_cast<WORD>(address + at), 0, static_cast<WORD>(size)};
        DWORD moved = 0;
        // The kit takes the buffer as writable; an OUT transfer only reads it.
        if (kit_.WDU_TransferDefaultPipe(device_, 0, 0, const_cast<uint8_t*>(data + at), size, &moved,
                                         reinterpret_cast<const BYTE*>(&setup), kTimeoutMs) != WDU_OK)
            return false;
    }
    return true;
}

// The control register is written like a byte of internal RAM, with the same request; only its
// address depends on the controller family.
void EzUsbLoader::CpuControl(uint8_t hold) {
    const UsbSetupPacket setup{kUsbVendorOut, kRequestLoadInternal, fx2_ ? kCpuControlFx2 : kCpuControlFx, 0, 1};
    DWORD moved = 0;
    kit_.WDU_TransferDefaultPipe(device_, 0, 0, &hold, 1, &moved, reinterpret_cast<const BYTE*>(&setup), kTimeoutMs);
}

bool EzUsbLoader::DownloadRamLoader() {
    // The CPU is held while its program memory changes. An early return leaves it held, so a
    // partly written loader does not start.
    CpuControl(1);
    // Consecutive records go in one block, up to its size.
    uint8_t block[kMaxLoaderBlock];
    uint32_t blockStart = 0, blockBytes = 0;
    for (uint32_t r = 0; r < kUsbRamLoaderRecords; ++r) {
        const uint8_t* record = kUsbRamLoader + r * kLoadRecordBytes;
        if (record[4] != kLoaderDataRecord) break;
        const uint32_t count = record[0];
        // Low byte first: bytes 0x20 and 0x01 give address 0x0120.
        const uint32_t address = record[2] | uint32_t{record[3]} << 8;
        if (count > kLoadRecordData) return false;
        // The gathered block is sent when the record does not continue it or would overfill it. A
        // block of 32 bytes from 0x0100 grows only with a record at 0x0120.
        if (blockBytes && (blockStart + blockBytes != address || blockBytes + count > kMaxLoaderBlock)) {
            if (!WriteRam(blockStart, blockBytes, block, kRequestLoadInternal)) return false;
            blockBytes = 0;
        }
        if (!blockBytes) blockStart = address;
        std::memcpy(block + blockBytes, record + 5, count);
        blockBytes += count;
    }
    // The loop sends a block only when a later record forces it, so the last one is still waiting
    // here. With no data records its length is 0 and WriteRam does nothing.
    if (!WriteRam(blockStart, blockBytes, block, kRequestLoadInternal)) return false;
    CpuControl(0);
    return true;
}

bool EzUsbLoader::DownloadFirmware(const char* text, uint32_t length) {
    auto image = std::make_unique<HexImage>();
    if (!ParseIntelHex(image.get(), text, length)) return false;
    const auto external = [](const HexSegment& s) { return s.start >= kExternalRamStart; };
    // The RAM loader is needed only for external segments, and it has to be running before the
    // first kRequestLoadExternal write, which it serves.
    if (std::any_of(image->segments.begin(), image->segments.end(), external) && !DownloadRamLoader()) return false;
    for (const HexSegment& segment : image->segments)
        if (external(segment) && !WriteRam(segment.start, segment.length, image->Bytes(segment), kRequestLoadExternal))
            return false;
    // This stops the RAM loader too, so the external segments must be finished by now. The
    // internal ones need no loader and may overwrite it.
    CpuControl(1);
    for (const HexSegment& segment : image->segments)
        if (!external(segment) && !WriteRam(segment.start, segment.length, image->Bytes(segment), kRequestLoadInternal))
            return false;
    // Starts the new program, which may then take the controller off the bus and enumerate it
    // anew.
    CpuControl(0);
    return true;
}

}  // namespace lorix
