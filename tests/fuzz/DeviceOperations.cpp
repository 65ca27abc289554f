// The device operations of the device-replies fuzz target.
#include "DeviceOperations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/DocumentRecord.h"
#include "quirn/device/SorterDevice.h"
#include "quirn/protocol/FlashBlocks.h"

namespace fuzz {

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void ReadImageSize(CSorterDevice& device, uint32_t image) {
    ImageLinesRecord lines;
    ImageSizeGeometry geometry;
    device.ReadImageSize(image, &lines, &geometry, 0, 0);
}

// A side's image as the transfer thread reads it; a DIB it gives lies inside the buffer.
void ReadSide(CSorterDevice& device, uint8_t side) {
    static std::vector<BYTE> dib(CSorterDevice::kMaxSideDibBytes + 64);
    std::memset(dib.data() + CSorterDevice::kMaxSideDibBytes, 0xA5, 64);
    if (device.ReadDibImageBuffer(side, dib.data(), CSorterDevice::kMaxSideDibBytes, 0, 0)) {
        int32_t width = 0, height = 0;
        std::memcpy(&width, dib.data() + 4, 4);
        std::memcpy(&height, dib.data() + 8, 4);
        Expect(width > 0 && height > 0 &&
                   CSorterDevice::kSideDibPixelOffset + uint64_t{static_cast<uint32_t>(width)} * height <=
                       CSorterDevice::kMaxSideDibBytes,
               "a side image larger than its buffer");
    }
    for (size_t i = CSorterDevice::kMaxSideDibBytes; i < dib.size(); ++i)
        Expect(dib[i] == 0xA5, "a side image written past its buffer");
}

void ReadFlashBlock(CSorterDevice& device, uint32_t kind) {
    std::vector<uint8_t> block(quirn::kFlashBlocks[kind].size);
    device.ReadNewDataFromFlash(block.data(), kind);
}

void ReadCounters(CSorterDevice& device, uint32_t row) {
    std::vector<uint8_t> buffer(kHistoricalBufferBytes);
    if (row == 0) device.ServiceData().FlashReadHistoricalData(buffer.data(), static_cast<uint32_t>(buffer.size()));
    else device.GetHistoricalData(row, buffer.data(), static_cast<uint32_t>(buffer.size()));
}

void ReadWaveform(CSorterDevice& device) {
    uint32_t bytes = 0;
    if (!device.Magnetic().ReadMicrSize(&bytes)) return;
    std::vector<uint8_t> samples(std::min<uint32_t>(bytes, 1u << 20));
    uint32_t count = 0;
    if (device.Magnetic().ReadMicrWaveform(0, samples.data(), static_cast<uint32_t>(samples.size()), &count))
        Expect(count <= samples.size(), "more samples counted than the buffer holds");
}

void ReadCard(CSorterDevice& device) {
    uint8_t stripe[1024];
    uint32_t received = 0;
    if (device.Magnetic().GetMagCardData(stripe, sizeof stripe, &received))
        Expect(received <= sizeof stripe, "more stripe bytes counted than the buffer holds");
}

void ReadMotorStats(CSorterDevice& device) {
    static std::vector<uint32_t> samples(CDeviceDiagnostics::kMotorStatsBytes / 4);
    uint32_t count = 0;
    if (device.Diagnostics().GetMotorStats(samples.data(), &count))
        Expect(count * 12ull <= CDeviceDiagnostics::kMotorStatsBytes, "more motor samples than their room");
}

void ReadSerialPort(CSorterDevice& device) {
    uint8_t waiting = 0;
    if (!device.FPGARs232GetLen(&waiting)) return;
    uint8_t bytes[256];
    device.FPGARs232Read(bytes, waiting);
}

void ReadIdentity(CSorterDevice& device) {
    device.ReadFwVersion();
    device.ReadFpgaVersion();
    device.ReadBoardInformation();
    Expect(device.ServiceData().BoardText().size() < 64, "a board text longer than its field");
}

// The documents 1 to 4 of a run in the device's document table.
void ListDocuments(CSorterDevice& device) {
    static DocumentRecord copy;
    for (uint32_t id = 1; id <= 4; ++id)
        if (!device.Bookkeeping().Table().Copy(id, &copy)) device.CreateNewDoc(id, kDocTypeCheque);
}

// What the feeding step of a run reads: the length of the document the scanner names (kept in
// its record), the feeder and track sensors, and the track cleared into pocket 1.
void FeedingStep(CSorterDevice& device) {
    ListDocuments(device);
    uint32_t id = 0, length = 0;
    device.StoreDocumentLength(&id, &length);
    int empty = 0, free = 0;
    device.IsFeederEmpty(&empty);
    device.IsSelectedFeederEmpty(1, &empty);
    device.IsTrackFree(&free);
    device.FreeTrack(1, 0);
}

// A run reading magnetic lines in `font`: the scanner's event names the document and its sample
// count, the samples are read into the buffer manager and the line is recognised and kept in
// the document's record.
void TransferMagneticLine(CSorterDevice& device, uint8_t font) {
    _DeviceParameters record{};
    device.GetDeviceParameters(&record);
    record.MicrEnable = 1;
    record.MicrFont = font % 9;
    if (!device.SetDeviceParameters(record)) return;
    device.SetDocTypesProcessing();
    device.SelectDocTypeParameters(kDocTypeCheque);
    ListDocuments(device);
    device.MICRTransfer();
    static DocumentRecord copy;
    for (uint32_t id = 1; id <= 4; ++id)
        if (device.Bookkeeping().Table().Copy(id, &copy))
            Expect(strnlen(copy.codeline, kCodelineAreaBytes) < kCodelineAreaBytes, "a code line without its end");
}

using Operation = void (*)(CSorterDevice&);

// By DeviceOperation, up to the ones that take a byte.
constexpr Operation kOperations[] = {
    [](CSorterDevice& d) { d.ReadSorterStatus(__LINE__); },
    [](CSorterDevice& d) { d.ReadSorterError(__LINE__); },
    [](CSorterDevice& d) {
        uint32_t photos = 0;
        d.GetPhotosStatus(&photos);
    },
    [](CSorterDevice& d) { ReadImageSize(d, 1); },
    [](CSorterDevice& d) { ReadImageSize(d, 4); },
    [](CSorterDevice& d) { ReadSide(d, 1); },
    [](CSorterDevice& d) { ReadSide(d, 2); },
    [](CSorterDevice& d) {
        std::vector<uint8_t> data(8192);
        uint32_t received = 0;
        if (d.ReadAcquiredData(1, 0, data.data(), static_cast<uint32_t>(data.size()), &received))
            Expect(received <= data.size(), "more acquired data counted than the buffer holds");
    },
    [](CSorterDevice& d) {
        for (uint32_t kind = 1; kind <= 7; ++kind) {
            uint32_t first = 0, second = 0;
            d.GetEventData(kind, &first, &second);
        }
    },
    ReadIdentity,
    [](CSorterDevice& d) { d.ReadDeviceConfiguration(); },
    [](CSorterDevice& d) { d.ReadCISTypes(); },
    [](CSorterDevice& d) { ReadFlashBlock(d, quirn::kFactoryData); },
    [](CSorterDevice& d) { ReadFlashBlock(d, quirn::kDeviceData); },
    [](CSorterDevice& d) { ReadFlashBlock(d, quirn::kSystemData); },
    [](CSorterDevice& d) { ReadFlashBlock(d, quirn::kCalibData); },
    [](CSorterDevice& d) { ReadFlashBlock(d, quirn::kImgCompData); },
    [](CSorterDevice& d) { ReadCounters(d, 0); },
    [](CSorterDevice& d) { ReadCounters(d, 7); },
    ReadWaveform,
    ReadCard,
    [](CSorterDevice& d) {
        uint8_t result = 0;
        d.Diagnostics().DoubleFeedingDetectionResult(&result);
    },
    [](CSorterDevice& d) {
        uint8_t results[80];
        d.Diagnostics().GetUltrasoundDfdResult(results, sizeof results);
    },
    ReadMotorStats,
    [](CSorterDevice& d) {
        uint8_t table[256];
        d.Diagnostics().ReadPhotocellDacTable(table, sizeof table);
    },
    [](CSorterDevice& d) {
        CisCalibrationValues values;
        d.Diagnostics().MiniUploadCISValues(&values, 1);
    },
    [](CSorterDevice& d) { d.Diagnostics().ReadBoardRevision(); },
    ReadSerialPort,
    [](CSorterDevice& d) {
        uint8_t bytes[64];
        d.ReadE2Prom(0x40, bytes, sizeof bytes);
    },
    [](CSorterDevice& d) { d.TraceFwLogInfo(); },
    FeedingStep,
};
static_assert(sizeof kOperations / sizeof kOperations[0] == kTransferMagneticLine, "one function per operation");

}  // namespace

bool TakesParameter(uint8_t operation) { return operation % kDeviceOperations == kTransferMagneticLine; }

void RunDeviceOperation(CSorterDevice& device, uint8_t operation, uint8_t parameter) {
    const uint8_t kind = operation % kDeviceOperations;
    if (kind == kTransferMagneticLine) TransferMagneticLine(device, parameter);
    else kOperations[kind](device);
}

}  // namespace fuzz
