// The engine's device entries for the device's status, its settings and extended parameters,
// pockets, counters, sensor details, image quality, printing and endorsement, as rows of the
// entry frame.
#include "quirn/entry/DeviceOperationEntries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "device/DeviceStatusByte.h"
#include "entry/PrintDataEntry.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/QuirnEntryRow.h"
#include "pipeline/EngineMemory.h"

namespace {

constexpr StateSet kParameterStates = In(kDeviceStateChangeParameters);
constexpr StateSet kSetUpStates = In(kDeviceStateChangeParameters, kDeviceStateOffLine);
constexpr StateSet kRunStates = In(kDeviceStateOnLine, kDeviceStateFeeding);
constexpr StateSet kPrinterStates = In(kDeviceStateOnLine, kDeviceStateOffLine);

// The historical rows behind the host's counters 0 (documents), 1 (cards), 2 (franking).
constexpr uint32_t kCounterRows[] = {2, 3, 10};
constexpr uint32_t kFrankingCounter = 2;
constexpr uint32_t kFrankingGroup = 0;
constexpr uint32_t kInkDropsRow = 12;
constexpr uint32_t kInkDropsGroup = 1;

constexpr int kAdjustmentLimit = 100;
constexpr uint32_t kMaxQvtLines = 2;

// A code of the extended parameters: 0 is success; any other is the device's error 54.
int ExtendedResult(CSorterDevice& device, DWORD code) {
    if (code == CExtendedParams::kOk) return 1;
    device.SetDeviceError(kDeviceErrorExtendedParameters, __LINE__);
    return 0;
}

// A failure of the image-quality engine: API error 27 and its report.
int IqaResult(EntryFrame& frame, const CSorterDevice& device, int result) {
    if (result) return 1;
    frame.App().SetApiError(kApiErrorIqa);
    QuirnApp(frame).ReportIqaError(static_cast<int32_t>(device.NumericSerial()));
    return 0;
}

constexpr DeviceEntry<int, char*, int> kGetDeviceStateString{
    .spec = {.name = "devfunc028", .line = "GetDeviceStateString(%d,0x%08lx,%d)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, char* buffer, int size) { return buffer && size > 0; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, char* buffer, int size) {
            const char* name = device.GetStateName();
            std::memset(buffer, 0, static_cast<size_t>(size));
            std::memcpy(buffer, name, std::min(std::strlen(name), static_cast<size_t>(size) - 1));
            frame.Log(__LINE__, LOG_RETURN, "DeviceState : %s", buffer);
            return 1;
        }};

constexpr DeviceEntry<int, unsigned char*> kGetDeviceStatus{
    .spec = {.name = "devfunc082", .line = "GetDeviceStatus(%u,0x%08lx)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, unsigned char* status) { return status != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, unsigned char* status) {
            DeviceStatusFacts facts;
            facts.statusWord = device.StatusWord();
            facts.sorterError = device.SorterErrorWord();
            facts.trackToFree = device.Feeding().errorStop;
            facts.maintenancePending = device.HeadService().MaintenancePending();
            facts.freeTrackRunning = device.FreeTrackRunning();
            *status =
                DeviceStatusByte(facts, device.Traits(), [&device](int* free) { return device.IsTrackFree(free); });
            frame.Log(__LINE__, LOG_RETURN, "Device Status: %d", *status);
            return 1;
        }};

constexpr DeviceEntry<int, unsigned int, void*, unsigned int> kSetExtendedParameter{
    .spec = {.name = "devfunc080", .line = "SetExtendedParameter(%u,%u,%p,%u)", .states = kParameterStates},
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned int number, void* value, unsigned int size) {
        return ExtendedResult(device, device.ExtendedParams().SetParam(number, value, size));
    }};

constexpr DeviceEntry<int, unsigned int, unsigned int*, void*, unsigned int*> kGetExtendedParameter{
    .spec = {.name = "devfunc081", .line = "GetExtendedParameter(%u,%u,*p,%p,%p)", .states = kParameterStates},
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned int number, unsigned int* type, void* value,
                    unsigned int* size) {
        return ExtendedResult(device, device.ExtendedParams().GetParam(number, type, value, size));
    }};

constexpr DeviceEntry<int, int, int, int> kSetImageAdjustment{
    .spec = {.name = "devfunc044",
             .states = In(kDeviceStateChangeParameters, kDeviceStateOnLine),
             .result = ResultMode::AsIs},
    .check =
        [](EntryFrame&, int contrast, int brightness, int) {
            const auto inRange = [](int v) { return v >= -kAdjustmentLimit && v <= kAdjustmentLimit; };
            return inRange(contrast) && inRange(brightness);
        },
    .operation =
        [](EntryFrame&, CSorterDevice& device, int contrast, int brightness, int front) {
            device.SetImageAdjustment(contrast, brightness, front);
            return 1;
        },
    // The line leaves the device out.
    .line =
        [](EntryFrame& frame, uint32_t, int contrast, int brightness, int front) {
            frame.Log(__LINE__, LOG_EXCALL, "SetImageAdjustment(%d,%d,%d)", contrast, brightness, front);
        }};

constexpr DeviceEntry<int, int> kSetGlyptorFontOverride{
    .spec = {.name = "devfunc104",
             .line = "SetGlyptorFontOverride(%u, %i)",
             .locked = false,
             .states = kParameterStates,
             .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, int override) {
        device.SetGlyptorFontOverride(override);
        return 1;
    }};

constexpr DeviceEntry<int, uint32_t> kSetHandDropDly{
    .spec = {.name = "devfunc020", .line = "SetHandDropDly(%d,%d)", .states = kSetUpStates},
    .check = [](EntryFrame&, uint32_t milliseconds) { return milliseconds >= 100 && milliseconds <= 59999; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    uint32_t milliseconds) { return device.SetHandDropDelay(milliseconds); }};

constexpr DeviceEntry<int, unsigned char> kSetFeederLimit{
    .spec = {.name = "devfunc022", .line = "SetFeederLimit(%u,%d)", .states = kSetUpStates},
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char documents) {
        return device.SetFeederLimit(documents);
    }};

constexpr DeviceEntry<int, unsigned char*> kGetAvailablePockets{
    .spec = {.name = "devfunc018",
             .line = "GetAvailablePockets(%u,0x%08lx)",
             .states = kSetUpStates,
             .order = CheckOrder::StateThenArguments,
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, unsigned char* pockets) { return pockets != nullptr; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, unsigned char* pockets) {
            *pockets = static_cast<unsigned char>(device.Configuration().pockets);
            return 1;
        }};

constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetHistoricalCounter{
    .spec = {.name = "devfunc066",
             .line = "GetHistoricalCounter(%u,%u,0x%p)",
             .states = kIdleStates,
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t counter, uint32_t* value) { return counter <= kFrankingCounter && value; },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t counter,
                    uint32_t* value) { return device.GetHistoricalData(kCounterRows[counter], value, sizeof *value); }};

constexpr DeviceEntry<int, uint32_t> kResetHistoricalCounter{
    .spec = {.name = "devfunc067",
             .line = "ResetHistoricalCounter(%u,%u)",
             .states = kIdleStates,
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t counter) { return counter == kFrankingCounter; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    uint32_t) { return device.ServiceData().ResetHistoricalData(kFrankingGroup); }};

// A side above 1 has no sensor: the engine's failure.
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetCisTypeDetails{
    .spec = {.name = "f132",
             .line = "GETCISTYPEDETAILS(%d,%d)",
             .locked = false,
             .states = NotIn(kDeviceStateStandBy, kDeviceStateFeeding),
             .order = CheckOrder::StateThenArguments,
             .result = ResultMode::OneOr14Clearing},
    .check = [](EntryFrame&, uint32_t, uint32_t* details) { return details != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, uint32_t side, uint32_t* details) {
            if (side > 1) return 0;
            *details = device.Acquisition().sensorDetails[side];
            frame.Log(__LINE__, LOG_RETURN, "CISTypeDetails: 0x%08x", *details);
            return 1;
        }};

constexpr DeviceEntry<int, unsigned int, uint32_t, uint32_t, int> kSetIqaParameter{
    .spec = {.name = "devfunc061",
             .line = "SetIQAParameter(%u,%u,%u,%u,%u)",
             .locked = false,
             .states = kParameterStates},
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned int image, uint32_t test, uint32_t kind, int value) {
        return device.ImageQuality().SetIQAParameter(image, test, kind, value);
    }};

constexpr DeviceEntry<int, int*> kGetIqaLastError{
    .spec = {.name = "devfunc069", .line = "GetIQALastError(%u,%p)", .locked = false, .result = ResultMode::AsIs},
    .check = [](EntryFrame&, int* error) { return error != nullptr; },
    .operation = [](EntryFrame& frame, CSorterDevice& device,
                    int* error) { return IqaResult(frame, device, device.ImageQuality().GetIQALastError(error)); }};

constexpr DeviceEntry<int, char*, uint32_t> kGetIqaLastErrorString{
    .spec = {.name = "devfunc070",
             .line = "GetIQALastErrorString(%u,%p,%u)",
             .locked = false,
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, char* buffer, uint32_t) { return buffer != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, char* buffer, uint32_t size) {
            return IqaResult(frame, device, device.ImageQuality().GetIQALastErrorString(buffer, size));
        }};

// A read of a document's image-quality block while feeding: the output is checked first.
template <int (CImageQualityChecks::*Read)(uint32_t, uint32_t, uint32_t, int32_t*)>
constexpr DeviceEntry<int, uint32_t, unsigned int, uint32_t, int*> IqaBlockRead(const char* name, const char* line) {
    return {.spec = {.name = name, .line = line, .locked = false, .states = In(kDeviceStateFeeding)},
            .check = [](EntryFrame&, uint32_t, unsigned int, uint32_t, int* out) { return out != nullptr; },
            .operation = [](EntryFrame&, CSorterDevice& device, uint32_t documentId, unsigned int image, uint32_t test,
                            int* out) { return (device.ImageQuality().*Read)(documentId, image, test, out); }};
}

constexpr auto kGetIqaResults =
    IqaBlockRead<&CImageQualityChecks::GetIQAResults>("devfunc062", "GetIQAResults(%u,%u,%u,%u,%p)");
constexpr auto kGetIqaValues =
    IqaBlockRead<&CImageQualityChecks::GetIQAValues>("devfunc068", "GetIQAValues(%u,%u,%u,%u,%p)");

// The document is the one of the downstream-options event being delivered.
constexpr DeviceEntry<int, uint32_t, uint32_t> kEnableFranking{
    .spec = {.name = "devfunc064", .line = "EnableFranking(%u,%u,%u)", .states = In(kDeviceStateFeeding)},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t alignment, uint32_t position) {
        return device.Pockets().SetFranking(0, alignment, position);
    }};

// The endorsement carries account data: the log shows it masked like a code line.
constexpr DeviceEntry<int, uint32_t, LOGFONTA, char*, uint32_t, char*, uint32_t, uint32_t> kSendPrinterData{
    .spec = {.name = "devfunc041", .states = kRunStates, .order = CheckOrder::StateThenArguments},
    .check = PrintDataValid,
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, uint32_t, LOGFONTA font, char* text, uint32_t textPosition,
           char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource) {
            if (device.Printer().SendPrinterDataVesk(&font, text, textPosition, bitmap, bitmapPosition, bitmapSource))
                return 1;
            frame.Log(__LINE__, LOG_ERROR, "SendPrinterData failed");
            return 0;
        },
    .line =
        [](EntryFrame& frame, uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
           char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource) {
            WritePrintDataLine(frame, id, flags, font, text, textPosition, bitmap, bitmapPosition, bitmapSource,
                               QuirnApp(frame).Params().LogWholeCodelines != 0);
        }};

constexpr DeviceEntry<int, unsigned char> kSetQvtLines{
    .spec = {.name = "devfunc021", .line = "SetQVTLines(%d,%d)", .states = kSetUpStates},
    .check = [](EntryFrame&, unsigned char lines) { return lines <= kMaxQvtLines; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    unsigned char lines) { return device.Printer().SetQvtLines(lines); }};

constexpr DeviceEntry<int, uint32_t, uint32_t, void*, uint32_t> kSetPrinterParam{
    .spec = {.name = "devfunc084",
             .line = "SetPrinterParam(%u,%u,%u,0x%p,%u)",
             .states = kRunStates,
             .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t area, uint32_t type, void* value, uint32_t size) {
        return device.Printer().SetPrinterParam(area, type, value, size);
    }};

// The engine has no printer parameter to read.
constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetPrinterParam{
    .spec = {.name = "devfunc083",
             .line = "GetPrinterParam(%u,%u,0x%p,%u)",
             .states = kRunStates,
             .result = ResultMode::NotSupported}};

constexpr DeviceEntry<int, uint32_t> kServicePrinterHead{
    .spec = {.name = "devfunc085",
             .line = "ServicePrinterHead(%u, %u)",
             .states = In(kDeviceStateChangeParameters, kDeviceStateOnLine),
             .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t service) {
        return device.HeadService().RequestMaintenanceCartridge(service, 0, false);
    }};

constexpr DeviceEntry<int, int*, uint32_t*> kGetPrinterCartridgeInfo{
    .spec = {.name = "devfunc051", .line = "GetPrinterCartridgeInfo(%u,0x%08lx,0x%08lx)", .states = kPrinterStates},
    .operation = [](EntryFrame&, CSorterDevice& device, int* valid, uint32_t* cartridge) {
        return device.Printer().GetCartridgeInfo(valid, cartridge);
    }};

constexpr DeviceEntry<int, uint32_t*> kReadPrinterDropsCounter{
    .spec = {.name = "devfunc049",
             .line = "ReadPrinterDropsCounter(%u,0x%08lx)",
             .states = kPrinterStates,
             .order = CheckOrder::StateThenArguments},
    .check = [](EntryFrame&, uint32_t* drops) { return drops != nullptr; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t* drops) {
            *drops = 0;
            return device.GetHistoricalData(kInkDropsRow, drops, sizeof *drops);
        }};

constexpr DeviceEntry<int> kResetPrinterDropsCounter{
    .spec = {.name = "devfunc050", .line = "ResetPrinterDropsCounter(%d)", .states = kPrinterStates},
    .operation = [](EntryFrame&, CSorterDevice& device) {
        return device.ServiceData().ResetHistoricalData(kInkDropsGroup);
    }};

constexpr DeviceEntry<int, uint32_t, uint32_t, void*> kGetVirtualEndorsementAreaProperty{
    .spec = {.name = "devfunc058",
             .line = "GetVirtualEndorsementAreaProperty(%d,%u,%u,0x%08lX)",
             .states = kIdleStates,
             .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t area, uint32_t property, void* value) {
        return device.Printer().GetVirtualEndorsementAreaProperty(area, property, value);
    }};

constexpr DeviceEntry<int, uint32_t, uint32_t, void*> kSetVirtualEndorsementAreaProperty{
    .spec = {.name = "devfunc059",
             .line = "SetVirtualEndorsementAreaProperty(%d,%u,%u,0x%08lX)",
             .states = kIdleStates,
             .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t area, uint32_t property, void* value) {
        return device.Printer().SetVirtualEndorsementAreaProperty(area, property, value);
    }};

constexpr DeviceEntry<int, uint32_t, char*, char*, uint32_t> kSetVirtualEndorsement{
    .spec = {.name = "devfunc060",
             .line = "SetVirtualEndorsement(%d,%u,0x%08lX,0x%08lX,%u)",
             .states = kRunStates,
             .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t area, char* text, char* bitmap, uint32_t source) {
        return device.Printer().SetVirtualEndorsement(area, text, bitmap, source);
    }};

// Not exported: the compression thread's release of a snippet record.
constexpr EngineEntry<int, _ImagesStruct*> kFreeSnippetBuffer{
    .spec = {.name = "FreeSnippetBuffer",
             .line = "FreeSnippetBuffer(0x%08lx)",
             .locked = false,
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, _ImagesStruct* record) { return record != nullptr; },
    .operation =
        [](EntryFrame& frame, _ImagesStruct* record) {
            frame.Log(__LINE__, LOG_EXCALL, "FreeSnippetBuffer ID %u", record->documentId);
            if (record->table) {
                for (uint32_t i = 0; i < kSnippetSlots; ++i) {
                    ImageEntry& entry = record->table[i];
                    if (entry.buffer) MemFree(entry.buffer);
                    entry.buffer = nullptr;
                }
                MemFree(record->table);
                record->table = nullptr;
            }
            MemFree(record);
            return 1;
        }};

const EntryExport kRows[] = {
    ExportOf(kGetDeviceStateString),
    ExportOf(kGetDeviceStatus),
    ExportOf(kSetExtendedParameter),
    ExportOf(kGetExtendedParameter),
    ExportOf(kSetImageAdjustment),
    ExportOf(kSetGlyptorFontOverride),
    ExportOf(kSetHandDropDly),
    ExportOf(kSetFeederLimit),
    ExportOf(kGetAvailablePockets),
    ExportOf(kGetHistoricalCounter),
    ExportOf(kResetHistoricalCounter),
    ExportOf(kGetCisTypeDetails),
    ExportOf(kSetIqaParameter),
    ExportOf(kGetIqaLastError),
    ExportOf(kGetIqaLastErrorString),
    ExportOf(kGetIqaResults),
    ExportOf(kGetIqaValues),
    ExportOf(kEnableFranking),
    ExportOf(kSendPrinterData),
    ExportOf(kSetQvtLines),
    ExportOf(kSetPrinterParam),
    ExportOf(kGetPrinterParam),
    ExportOf(kServicePrinterHead),
    ExportOf(kGetPrinterCartridgeInfo),
    ExportOf(kReadPrinterDropsCounter),
    ExportOf(kResetPrinterDropsCounter),
    ExportOf(kGetVirtualEndorsementAreaProperty),
    ExportOf(kSetVirtualEndorsementAreaProperty),
    ExportOf(kSetVirtualEndorsement),
};

}  // namespace

constinit const std::span<const EntryExport> kDeviceOperationRows{kRows};

int devfunc028(uint32_t id, char* buffer, int size) {
    if (!kGetDeviceStateString(id, buffer, size)) return 0;
    // After the lock is let go.
    LOG_LINE(0, LOG_RETURN, "GetDeviceStateString()");
    return 1;
}
int devfunc082(uint32_t id, unsigned char* status) { return kGetDeviceStatus(id, status); }
int devfunc080(uint32_t id, unsigned int number, void* value, unsigned int size) {
    return kSetExtendedParameter(id, number, value, size);
}
int devfunc081(uint32_t id, unsigned int number, unsigned int* type, void* value, unsigned int* size) {
    return kGetExtendedParameter(id, number, type, value, size);
}
int devfunc044(uint32_t id, int contrast, int brightness, int front) {
    return kSetImageAdjustment(id, contrast, brightness, front);
}
int devfunc104(uint32_t id, int override) { return kSetGlyptorFontOverride(id, override); }
int devfunc020(uint32_t id, uint32_t milliseconds) { return kSetHandDropDly(id, milliseconds); }
int devfunc022(uint32_t id, unsigned char documents) { return kSetFeederLimit(id, documents); }
int devfunc018(uint32_t id, unsigned char* pockets) { return kGetAvailablePockets(id, pockets); }
int devfunc066(uint32_t id, uint32_t counter, uint32_t* value) { return kGetHistoricalCounter(id, counter, value); }
int devfunc067(uint32_t id, uint32_t counter) { return kResetHistoricalCounter(id, counter); }
int f132(uint32_t id, uint32_t side, uint32_t* details) { return kGetCisTypeDetails(id, side, details); }
int devfunc061(uint32_t id, unsigned int image, uint32_t test, uint32_t kind, int value) {
    return kSetIqaParameter(id, image, test, kind, value);
}
int devfunc069(uint32_t id, int* error) { return kGetIqaLastError(id, error); }
int devfunc070(uint32_t id, char* buffer, uint32_t size) { return kGetIqaLastErrorString(id, buffer, size); }
int devfunc062(uint32_t id, uint32_t documentId, unsigned int image, uint32_t test, int* results) {
    return kGetIqaResults(id, documentId, image, test, results);
}
int devfunc068(uint32_t id, uint32_t documentId, unsigned int image, uint32_t test, int* values) {
    return kGetIqaValues(id, documentId, image, test, values);
}
int devfunc064(uint32_t id, uint32_t alignment, uint32_t position) { return kEnableFranking(id, alignment, position); }
int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition, char* bitmap,
               uint32_t bitmapPosition, uint32_t bitmapSource) {
    return kSendPrinterData(id, flags, font, text, textPosition, bitmap, bitmapPosition, bitmapSource);
}
int devfunc021(uint32_t id, unsigned char lines) { return kSetQvtLines(id, lines); }
int devfunc084(uint32_t id, uint32_t area, uint32_t type, void* value, uint32_t size) {
    return kSetPrinterParam(id, area, type, value, size);
}
int devfunc083(uint32_t id, uint32_t type, void* value, uint32_t size) {
    return kGetPrinterParam(id, type, value, size);
}
int devfunc085(uint32_t id, uint32_t service) { return kServicePrinterHead(id, service); }
int devfunc051(uint32_t id, int* valid, uint32_t* cartridge) { return kGetPrinterCartridgeInfo(id, valid, cartridge); }
int devfunc049(uint32_t id, uint32_t* drops) { return kReadPrinterDropsCounter(id, drops); }
int devfunc050(uint32_t id) { return kResetPrinterDropsCounter(id); }
int devfunc058(uint32_t id, uint32_t area, uint32_t property, void* value) {
    return kGetVirtualEndorsementAreaProperty(id, area, property, value);
}
int devfunc059(uint32_t id, uint32_t area, uint32_t property, void* value) {
    return kSetVirtualEndorsementAreaProperty(id, area, property, value);
}
int devfunc060(uint32_t id, uint32_t index, char* text, char* bitmap, uint32_t size) {
    return kSetVirtualEndorsement(id, index, text, bitmap, size);
}

int FreeSnippetBuffer(_ImagesStruct* record) { return kFreeSnippetBuffer(record); }
