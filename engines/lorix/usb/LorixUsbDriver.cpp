// The driver thread's preparation of a new Lorix scanner and the queries it makes.
#include "lorix/usb/LorixUsbDriver.h"

#include <algorithm>
#include <cstring>

#include "common/EventLogger.h"
#include "lorix/family/LorixTraits.h"
#include "lorix/protocol/LorixUsb.h"
#include "lorix/usb/EzUsbLoader.h"
#include "lorix/usb/LorixFirmware.h"
#include "protocol/LinkFrames.h"
#include "transport/UsbDevice.h"
#include "transport/WdUtils.h"
#include "usbkit/UsbSetupPacket.h"

namespace lorix {

namespace {

constexpr DWORD kQueryTimeoutMs = 10000;
constexpr DWORD kResetSettleMs = 1000;
constexpr DWORD kRetryPauseMs = 1000;
constexpr int kDownloadAttempts = 2;
// Characters without the terminator; buffers are one larger because QueryFwVersion adds a zero
// after the text.
constexpr DWORD kVersionTextCharacters = 48;
// Both products of the known-device table are of the FX2 family.
constexpr bool kFx2 = true;

// The two link queries as they go on the wire: target, 0x02, 0x00, the command (low byte
// first), no parameter, the CRC-16/X.25 of bytes 1 to 5 (low byte first) and 0x03.
constexpr BYTE kVersionQuery[] = {0x74, 0x02, 0x00, 0x16, 0x00, 0x00, 0xB3, 0x8A, 0x03};
// Command 0x0102 goes out as 0x02 0x01 and CRC 0x759F as 0x9F 0x75. A change to bytes 1 to 5 needs
// a new CRC.
constexpr BYTE kStatusQuery[] = {0x72, 0x02, 0x00, 0x02, 0x01, 0x00, 0x9F, 0x75, 0x03};
constexpr uint32_t kVersionBytes = 4;

// Shortens the handle to 32 bits for the %08x of the log lines; it serves only to recognise a
// device there.
unsigned Handle(WDU_DEVICE_HANDLE device) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(device)); }

// One vendor request on the default pipe with index 0. `length` is both the length announced in
// the setup packet and the size of the buffer, and the kit's status is returned as it is so that
// callers can log it.
DWORD Transfer(CWdUtils& kit, WDU_DEVICE_HANDLE device, bool in, BYTE request, WORD value, void* data, WORD length,
               DWORD* moved) {
    const UsbSetupPacket setup{in ? kUsbVendorIn : kUsbVendorOut, request, value, 0, length};
    return kit.WDU_TransferDefaultPipe(device, in ? 1 : 0, 0, data, length, moved,
                                       reinterpret_cast<const BYTE*>(&setup), kQueryTimeoutMs);
}

// A link query and its reply of exactly `replyBytes` bytes, its CRC and terminator whole; the
// kit's status of the query (WDU_OK when it went) in `queryStatus`.
bool LinkQuery(CWdUtils& kit, WDU_DEVICE_HANDLE device, const BYTE (&query)[9], BYTE* reply, WORD replyBytes,
               DWORD* queryStatus) {
    // The kit takes a writable buffer, so the constant query is sent from a copy.
    BYTE frame[sizeof query];
    std::memcpy(frame, query, sizeof frame);
    DWORD moved = 0;
    *queryStatus = Transfer(kit, device, false, kRequestLinkOut, 0, frame, sizeof frame, &moved);
    // Callers tell the two failures apart by this status: not WDU_OK means the query did not go
    // out, WDU_OK with a false result means the reply was missing or malformed.
    if (*queryStatus != WDU_OK) return false;
    // Clears the count of the OUT transfer, so that the frame check sees only what the reply
    // brought.
    moved = 0;
    return Transfer(kit, device, true, kRequestLinkIn, 0, reply, replyBytes, &moved) == WDU_OK &&
           linkframe::CheckReplyFrame(reply, moved, replyBytes, nullptr);
}

// The major number is the top byte: 0x03080504 gives 3.
uint32_t Major(uint32_t version) { return version >> 24; }

// A third-generation scanner runs 3.8.5.4, an older one 2.6.1.0; any other version is replaced.
bool Accepted(uint32_t version) {
    return Major(version) >= 3 ? version == kFirmwareGeneration3 : version == kFirmwareGeneration2;
}

// Step 1: the Lorix program, at once into an empty controller, else unless the version is the
// one expected. False when the driver quits.
bool CheckFirmware(CWdUtils& kit, UsbDeviceEntry& entry) {
    // The handle is read once, so that every step below works on the same device.
    WDU_DEVICE_HANDLE device = entry.device.load();
    // An empty controller has no program to answer the version query, so it goes straight to the
    // download.
    if (entry.match.productId != kProductEmpty) {
        uint32_t version = 0;
        char text[kVersionTextCharacters + 1] = {};
        DWORD textLength = kVersionTextCharacters;
        if (QueryFwVersion(kit, device, &version, text, &textLength)) {
            LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] New Device Fw ver. %08x (%s)", version, text);
            // The entry is left unchanged here: the version does not tell whose program runs, and
            // ListScanner sets `firmwareState` from the status word.
            if (Accepted(version)) return true;
        } else {
            LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] FW Version failed. Download brand new FW");
        }
    }
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] New Device 0x%08x", Handle(device));
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] VID: 0x%04x PID: 0x%04x FW: %u", entry.match.vendorId,
             entry.match.productId, entry.firmwareState);
    // The device is reset and given time to settle before the first RAM write; the wait also
    // notices that the driver quits.
    kit.WDU_ResetDevice(device, 0);
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] WDU_ResetDevice(0) on 0x%08x", Handle(device));
    if (!UsbDevice::WaitUnlessQuit(kResetSettleMs)) return false;
    bool loaded = false;
    for (int attempt = 1; attempt <= kDownloadAttempts && !loaded; ++attempt) {
        LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] Downloading FW on 0x%08x", Handle(device));
        // Each attempt begins anew, parsing the text and writing every segment, because a failed
        // one may have left the controller's RAM partly written.
        loaded = EzUsbLoader(kit, device, kFx2).DownloadFirmware(kLorixUsbFirmware, kLorixUsbFirmwareLength);
        if (loaded) {
            LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] LX FW download succesfully on 0x%08x", Handle(device));
            // With the state no longer kFirmwareNotHandled, PrepareScanner skips this step if it
            // meets the entry again.
            entry.firmwareState = kFirmwareLorix;
            break;
        }
        LOG_LINE(0, LOG_ERROR,
                 "[ThreadFunction(Lorix)] attempt %d of downloading firmware on 0x%08x failed: trying again...",
                 attempt, Handle(device));
        if (!UsbDevice::WaitUnlessQuit(kRetryPauseMs)) return false;
    }
    if (!loaded)
        LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] FW downloaded unsuccesfully after %d tries", kDownloadAttempts);
    // Zero means unlisted, and ListScanner runs only for such an entry. Failed downloads also end
    // here and return true, since false is kept for quitting; the state then stays
    // kFirmwareNotHandled and a later call tries again.
    entry.uniqueId = 0;
    return true;
}

// Step 2, for a scanner running a program: its program settled (the other maker's replaced),
// then its serial number and unique id. A failed query leaves it unlisted for the next scan.
// False when the driver quits.
bool ListScanner(CWdUtils& kit, UsbDeviceEntry& entry, int32_t* nextUniqueId) {
    WDU_DEVICE_HANDLE device = entry.device.load();
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] New Device 0x%08x", Handle(device));
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] VID: 0x%04x PID: 0x%04x", entry.match.vendorId,
             entry.match.productId);
    uint32_t version = 0;
    char text[kVersionTextCharacters + 1] = {};
    DWORD textLength = kVersionTextCharacters;
    // As with the other failed queries here, the result is true but `uniqueId` stays 0, which is
    // what makes PrepareScanner come back to this scanner.
    if (!QueryFwVersion(kit, device, &version, text, &textLength)) {
        LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] Version failed");
        return true;
    }
    // Up to major 2 the version settles it and no status is asked for: 0x02060100 has major 2.
    // From 3 on, both makers' programs can report the same version, so the status bit has to
    // decide.
    if (Major(version) <= 2) {
        entry.firmwareState = kFirmwareOther;
    } else {
        uint32_t status = 0;
        if (!QueryStatus(kit, device, &status)) {
            LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] Status failed");
            return true;
        }
        if (status & kStatusGeneration3) {
            entry.firmwareState = kFirmwareLorix;
        } else {
            LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] Attached Device is MyLorix. FW Downloading");
            // The same order as in CheckFirmware: reset, settle, then load, here with the program
            // for the other maker's boards and a single attempt.
            kit.WDU_ResetDevice(device, 1);
            if (!UsbDevice::WaitUnlessQuit(kResetSettleMs)) return false;
            if (EzUsbLoader(kit, device, kFx2).DownloadFirmware(kMyLorixUsbFirmware, kMyLorixUsbFirmwareLength)) {
                LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] KVX FW download succesfully on 0x%08x", Handle(device));
                entry.firmwareState = kFirmwareOther;
            }
        }
    }
    entry.serialBytes = kSerialCharacters;
    if (!QuerySerialNumber(kit, device, entry.serialNumber, &entry.serialBytes)) {
        LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] Serial Number failed");
        return true;
    }
    // QuerySerialNumber does not terminate the text, so `serialNumber` needs room for
    // kSerialCharacters and this zero.
    entry.serialNumber[entry.serialBytes] = '\0';
    // Given last, once the serial number is in the entry, because a nonzero id marks the scanner
    // as listed. A counter at 5 gives id 5 and moves to 6; it must not stand at 0, which would
    // read as unlisted.
    entry.uniqueId = (*nextUniqueId)++;
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] VID: 0x%04x PID: 0x%04x", entry.match.vendorId,
             entry.match.productId);
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] Unique ID assigned: %ld", static_cast<long>(entry.uniqueId));
    LOG_LINE(0, LOG_MESS, "[ThreadFunction(Lorix)] Serial number: %s", entry.serialNumber);
    return true;
}

// Runs the two steps on one entry and returns false only when the driver quits; failed transfers
// are logged and still give true. The kit is dereferenced at once, so it must exist before the
// first call.
bool PrepareScanner(UsbDeviceEntry& entry, int32_t* nextUniqueId) {
    CWdUtils& kit = *UsbDevice::Kit();
    if (entry.firmwareState == kFirmwareNotHandled && !CheckFirmware(kit, entry)) return false;
    // `match` still holds the product found at enumeration, so a scanner that was empty is not
    // listed right after its download; that waits for an entry with the running product.
    if (entry.match.productId == kProductRunning && entry.uniqueId == 0) return ListScanner(kit, entry, nextUniqueId);
    return true;
}

}  // namespace

// Copies the family's fixed USB identity and adds what the driver thread needs: the product id of
// an empty controller and the function that prepares a scanner.
UsbIdentity LorixUsbIdentity() {
    UsbIdentity identity = kTraits.usb;
    identity.emptyProductId = kProductEmpty;
    identity.prepare = &PrepareScanner;
    return identity;
}

// On entry `textLength` is the room in `text` without the terminator, so the buffer must hold one
// character more; on success it becomes the number copied. The outputs are untouched when the
// query fails.
bool QueryFwVersion(CWdUtils& kit, WDU_DEVICE_HANDLE device, uint32_t* version, char* text, DWORD* textLength) {
    BYTE reply[kFirmwareReplyBytes] = {};
    DWORD status = WDU_OK;
    if (!LinkQuery(kit, device, kVersionQuery, reply, sizeof reply, &status)) {
        if (status != WDU_OK)
            LOG_LINE(0, LOG_ERROR,
                     "[ThreadFunction(Lorix)] WDU_TransferDefaultPipe asking for FW Version failed 0x%08x (Err 0x%08x)",
                     Handle(device), status);
        else
            LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] WDU_TransferDefaultPipe reading FW Version failed 0x%08x",
                     Handle(device));
        return false;
    }
    // The text runs from byte 5 to its zero, and the version's four bytes follow within the reply.
    const BYTE* begin = reply + linkframe::kReplyHeaderBytes;
    // The search stops before the trailer, so a zero byte in the CRC cannot pass for the end of
    // the text.
    const BYTE* dataEnd = reply + sizeof reply - linkframe::kReplyTrailerBytes;
    const BYTE* end = static_cast<const BYTE*>(std::memchr(begin, 0, static_cast<size_t>(dataEnd - begin)));
    // A text without its zero, or one that leaves fewer than four bytes for the version, is
    // refused before those bytes are read.
    if (!end || end + 1 + kVersionBytes > dataEnd) {
        LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] WDU_TransferDefaultPipe reading FW Version failed 0x%08x",
                 Handle(device));
        return false;
    }
    *version = 0;
    // `end` points at the zero, so the version is end[1] to end[4], most significant byte first:
    // 3, 8, 5, 4 give 0x03080504.
    for (uint32_t i = 1; i <= kVersionBytes; ++i) *version = *version << 8 | end[i];
    const DWORD copied = std::min<DWORD>(*textLength, static_cast<DWORD>(end - begin));
    std::memcpy(text, begin, copied);
    text[copied] = '\0';
    *textLength = copied;
    return true;
}

// Asks for the board's status word, taken from the start of the reply's data; `status` is written
// only on success.
bool QueryStatus(CWdUtils& kit, WDU_DEVICE_HANDLE device, uint32_t* status) {
    BYTE reply[kStatusReplyBytes] = {};
    DWORD queryStatus = WDU_OK;
    if (!LinkQuery(kit, device, kStatusQuery, reply, sizeof reply, &queryStatus)) {
        LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] WDU_TransferDefaultPipe reading Status failed (0x%08x, 0x%08x)",
                 Handle(device), queryStatus);
        return false;
    }
    *status = linkframe::GetLinkWord(reply + linkframe::kReplyHeaderBytes);
    return true;
}

// Reads the serial number straight from the EEPROM, without a link frame; the EEPROM address goes
// in the request's value field. The characters are returned without a terminator.
bool QuerySerialNumber(CWdUtils& kit, WDU_DEVICE_HANDLE device, char* serial, DWORD* received) {
    BYTE bytes[kSerialCharacters] = {};
    DWORD moved = 0;
    const DWORD status =
        Transfer(kit, device, true, kRequestEepromRead, kEepromSerialAddress, bytes, sizeof bytes, &moved);
    // A short read is accepted and reported through `received`. A count above the buffer is
    // refused, because the copy below would read past its end.
    if (status != WDU_OK || moved > sizeof bytes) {
        LOG_LINE(0, LOG_ERROR, "[ThreadFunction(Lorix)] WDU_TransferDefaultPipe failed (0x%08x, 0x%08x)",
                 Handle(device), status);
        return false;
    }
    std::memcpy(serial, bytes, moved);
    *received = moved;
    return true;
}

}  // namespace lorix
