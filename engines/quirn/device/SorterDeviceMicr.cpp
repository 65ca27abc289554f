// The device's magnetic reading of a document: the waveform and recogniser-debug folders of a
// run and the recognition of the document's magnetic block into its code line.
#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/EngineMemory.h"

namespace {

// The device's data folder: <data folder>/Corvan/QE<serial number>/.
constexpr const char* kDeviceFolderName = "Corvan";
constexpr uint32_t kDeviceFamilyCode = 7;
constexpr uint32_t kDeviceFolderChars = 1024;

}  // namespace

void CSorterDevice::PrepareMicrFolders(const _DeviceParameters& record) {
    char folder[kDeviceFolderChars] = {};
    const bool wanted = record.MicrSaveSamples != 0 || record.Reserved1 == 1;
    if (wanted &&
        !COmnelUtils().CreateDeviceFolder(kDeviceFolderName, kDeviceFamilyCode, serialNumber_, folder, sizeof folder))
        folder[0] = '\0';
    magnetic_->Reader().PrepareFolders(folder, record);
}

// The recognition runs without the document-list mutex: the CMC-7 decoder it may wait for is
// shared by every process, and the other threads go on with the documents meanwhile. The reader
// keeps its buffers under its own lock.
int CSorterDevice::MicrProcessing(uint32_t documentId, const _DeviceParameters& parameters) {
    const uint32_t start = GetPerformanceTimeMs();
    LOG_LINE(numericSerial_, LOG_MESS, "-MicrProcessing ID %u", documentId);
    bool listed = false;
    {
        CDocumentTable::Hold hold(bookkeeping_.Table());
        listed = hold.Find(documentId) != nullptr;
        if (!listed) LOG_LINE(numericSerial_, LOG_ERROR, "-MICR OVERLOAD ID %d", static_cast<int>(documentId));
    }
    int result = 0;
    if (!listed) {
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
    } else {
        result = magnetic_->Reader().RecogniseNextBlock(documentId, bufferManager_, parameters, magnetic_->Settings());
        if (result == 1)
            result = bookkeeping_.Codelines().SetMICRCodeline(documentId, magnetic_->Reader().Line().c_str(),
                                                              static_cast<uint8_t>(magnetic_->Reader().Type()));
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-MicrProcessing ID %u end (%.1f ms)", documentId,
             static_cast<double>(GetPerformanceTimeMs() - start));
    return result;
}
