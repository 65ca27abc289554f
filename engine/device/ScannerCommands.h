// What a part of the device uses to talk to its scanner: vendor requests and bulk reads over
// the device's transport, the command and bulk-data mutexes that keep exchanges whole, the
// status read and the acquired-data and FPGA serial commands, the failure reports of a command,
// and what gates commands (firmware version) or cuts waits short (the shut-down). The device
// implements it; each part that sends commands (diagnostics, magnetic readers, ...) sees only this.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clocked_sync.h"
#include "platform/wintypes.h"

class ScannerCommands {
public:
    // The numeric serial number that tags the device's log lines.
    virtual uint32_t LogSerial() const = 0;
    virtual uint32_t FirmwareVersion() const = 0;
    // Taken around every exchange that must not interleave with another (command), and around
    // a bulk read with the request that starts it (bulk data). Both are recursive.
    virtual platform::RecursiveMutex& CommandMutex() = 0;
    virtual platform::RecursiveMutex& BulkDataMutex() = 0;
    // One vendor request. An IN request must bring the whole reply unless `received` takes the
    // count.
    virtual bool VendorRequest(bool out, BYTE request, DWORD value, DWORD index, void* data, DWORD length,
                               DWORD* received = nullptr) = 0;
    // One vendor request under the command mutex, as most commands go: a failure is reported
    // once the mutex is let go, as a failed command whose trap names `callText` (none without
    // one). True when the request went through.
    bool VendorCommand(bool out, BYTE request, DWORD value, DWORD index, void* data, DWORD length,
                       const char* callText = nullptr, DWORD* received = nullptr) {
        bool ok;
        {
            std::lock_guard<platform::RecursiveMutex> command(CommandMutex());
            ok = VendorRequest(out, request, value, index, data, length, received);
        }
        if (!ok) CommandFailed(callText);
        return ok;
    }
    // A request and the bulk read that it starts, as one exchange under the command and
    // bulk-data mutexes: `size` bytes into `buffer`, all of which must come unless `got` takes
    // the count. Reported as VendorCommand reports a failure.
    bool RequestBulkRead(BYTE request, DWORD value, DWORD index, void* buffer, uint32_t size, DWORD timeoutMs,
                         const char* callText = nullptr, DWORD* got = nullptr) {
        bool ok;
        DWORD received = 0;
        {
            std::lock_guard<platform::RecursiveMutex> command(CommandMutex());
            std::lock_guard<platform::RecursiveMutex> bulk(BulkDataMutex());
            ok = VendorRequest(true, request, value, index, nullptr, 0) &&
                 ReadBulkInto(buffer, size, size, timeoutMs, &received) && (got || received == size);
        }
        if (got) *got = received;
        if (!ok) CommandFailed(callText);
        return ok;
    }
    // A request, with `header` as its data (none when null), and the bulk write of `length`
    // bytes on `pipe` that it announces, as one exchange under both mutexes; reported as above.
    bool RequestBulkWrite(BYTE request, DWORD value, DWORD index, void* header, DWORD headerLength, DWORD pipe,
                          const void* data, DWORD length, DWORD timeoutMs, const char* callText = nullptr) {
        bool ok;
        {
            std::lock_guard<platform::RecursiveMutex> command(CommandMutex());
            std::lock_guard<platform::RecursiveMutex> bulk(BulkDataMutex());
            ok = VendorRequest(true, request, value, index, header, headerLength) &&
                 WriteBulk(pipe, data, length, timeoutMs);
        }
        if (!ok) CommandFailed(callText);
        return ok;
    }
    // Reads `transfer` bytes from the bulk pipe keeping the first `size` of them in `buffer`;
    // `got` counts the bytes kept. Call with the bulk-data mutex held.
    virtual bool ReadBulkInto(void* buffer, uint32_t size, uint32_t transfer, DWORD timeoutMs, DWORD* got) = 0;
    // Writes `length` bytes on an OUT pipe. Call with the bulk-data mutex held.
    virtual bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) = 0;
    // A failed command: device error 2 and, with a call text, the trap that names it.
    virtual void CommandFailed(const char* callText) = 0;
    // The SNMP device-error trap of this device (a refused argument, ...).
    virtual void SendDeviceErrorTrap(int32_t type, const char* text) = 0;
    // 1 when stored; 0 for a code out of range.
    virtual int SetDeviceError(uint32_t code, int line) = 0;
    // The status word of this read into `word`; 0 when the read failed.
    virtual int ReadSorterStatus(int line, uint32_t* word = nullptr) = 0;
    // One data set of the scanner into `buffer` (`size` bytes, never more).
    virtual int ReadAcquiredData(uint8_t selector, uint32_t unused, void* buffer, uint32_t size,
                                 uint32_t* received) = 0;
    // Bytes for the FPGA's serial port (the ultrasonic module).
    virtual int FPGARs232Write(const void* data, uint32_t length) = 0;
    // Waits `ms`, less when the device shuts down meanwhile; true when the whole pause passed.
    virtual bool PauseUnlessShutDown(DWORD ms) const = 0;

protected:
    ~ScannerCommands() = default;
};
