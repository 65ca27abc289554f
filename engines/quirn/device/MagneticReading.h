// A device's magnetic reading: the code-line head's timed capture into the scanner's magnetic
// channel and its read-back, the magnetic-stripe card reader's requests, and the code-line
// reader that recognises each document's magnetic signal with the scale the scanner reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "device/MicrLineReader.h"
#include "device/ScannerCommands.h"

struct RegistryParams;

class CMagneticReading {
public:
    // `cmc7Mutex` is shared by every process that decodes CMC-7 lines (null: not shared).
    CMagneticReading(ScannerCommands& commands, const RegistryParams* params, uint32_t logSerial, HANDLE cmc7Mutex);
    CMagneticReading(const CMagneticReading&) = delete;
    CMagneticReading& operator=(const CMagneticReading&) = delete;

    int CaptureMicr(uint32_t milliseconds, uint32_t channel);
    // The byte count of the captured 16-bit samples.
    int ReadMicrSize(uint32_t* size);
    // The captured samples into `buffer`, at most `size` bytes; `count` gets the bytes received.
    int ReadMicrWaveform(uint32_t kind, void* buffer, uint32_t size, uint32_t* count);
    // The raw stripe data of the last card, at most `size` bytes; `received` gets their count.
    int GetMagCardData(uint8_t* buffer, uint32_t size, uint32_t* received);
    int EnableMagcardPolling(int on);

    // The reader holds the sample buffers and the training-set selection; the document's MICR
    // step has it recognise the document's block.
    CMicrLineReader& Reader() { return reader_; }
    // The reader's settings: the engine's and the scanner's magnetic-signal scale.
    MicrReaderSettings Settings() const { return MicrReaderSettingsFrom(params_, signalScale_); }
    // The magnetic-signal scale of the scanner's system data, read at connection.
    uint32_t SignalScale() const { return signalScale_; }
    void SetSignalScale(uint32_t scale) { signalScale_ = scale; }
    // The bytes of the last document's magnetic signal that the scanner sent.
    uint32_t LastTransferBytes() const { return lastTransferBytes_; }
    void SetLastTransferBytes(uint32_t bytes) { lastTransferBytes_ = bytes; }

private:
    ScannerCommands& commands_;
    const RegistryParams* params_;
    CMicrLineReader reader_;
    std::atomic<uint32_t> signalScale_{0};
    std::atomic<uint32_t> lastTransferBytes_{0};
};
