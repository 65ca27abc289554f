// Image-quality parameters, errors, block reads and the analysis before delivery.
#include "device/ImageQualityChecks.h"

#include "common/EventLogger.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "device/RecognitionBindings.h"
#include "ocr/IqaEngine.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kSwTrapIqa = 5;

}  // namespace

bool CImageQualityChecks::IqaEngineLoaded() {
    if (recognition_.IsIqaReady()) return true;
    device_.SetDeviceError(kDeviceErrorOcrEngine, __LINE__);
    LOG_LINE(device_.LogSerial(), LOG_ERROR, "-IQA Engine Not Loaded");
    device_.SendSoftwareErrorTrap(kSwTrapIqa, "IQA Engine Not Loaded");
    return false;
}

int CImageQualityChecks::SetIQAParameter(uint32_t slot, uint32_t test, uint32_t kind, int32_t value) {
    return IqaEngineLoaded() ? recognition_.Iqa()->IQASetParameter(slot, test, kind, value) : 0;
}

int CImageQualityChecks::GetIQALastError(int32_t* code) {
    if (!code || !IqaEngineLoaded()) return 0;
    *code = static_cast<int32_t>(recognition_.Iqa()->LastError());
    return 1;
}

int CImageQualityChecks::GetIQALastErrorString(char* buffer, uint32_t size) {
    if (!buffer || !IqaEngineLoaded()) return 0;
    return recognition_.Iqa()->IQAGetErrorString(buffer, size);
}

int CImageQualityChecks::ReadIqaBlock(const char* operation, uint32_t documentId, uint32_t slot, uint32_t test,
                                      int32_t* out, bool (IqaBlock::*read)(uint32_t, uint32_t, int32_t*) const) {
    if (!IqaEngineLoaded()) return 0;
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* record = hold.Find(documentId);
    if (!record) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding OVERLOAD %s ID %u", operation, documentId);
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    if (!(record->iqa.*read)(slot, test, out)) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Invalid parameters");
        device_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return 1;
}

int CImageQualityChecks::GetIQAResults(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* results) {
    return ReadIqaBlock("GetIQAResults", documentId, slot, test, results, &IqaBlock::Result);
}

int CImageQualityChecks::GetIQAValues(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* values) {
    return ReadIqaBlock("GetIQAValues", documentId, slot, test, values, &IqaBlock::Value);
}

int CImageQualityChecks::IQAProcessing(uint32_t documentId, int32_t* result) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-IQAProcessing(%u,0x%p)", documentId, static_cast<void*>(result));
    const uint64_t start = platform::GetClock().NowMs();
    *result = 0;
    {
        CDocumentTable::Hold hold(documents_);
        if (!hold.FindOrOverload(documentId, device_, "-OVERLOAD : IQAProcessing ID %u")) return 0;
    }
    bool success = true;
    if (recognition_.IsIqaReady()) {
        for (uint32_t slot = 0; slot < IqaBlock::kSlots; ++slot) {
            if (!IQAIsImageEnabled(*recognition_.Iqa(), slot)) continue;
            *result = 1;
            // The images stay the record's until the event that this step precedes delivers them.
            ImageEntry image{}, second{};
            uint32_t secondSlot = slot;
            const bool rearWanted = slot < 2 && (device_.GetImageSpec(slot + 2).Format & 0xFFFF) != 0;
            {
                CDocumentTable::Hold hold(documents_);
                const DocumentRecord* r = hold.Find(documentId);
                if (!r || r->iqa.slots[slot].analysed || !r->images[slot].buffer) continue;
                image = r->images[slot];
                const bool paired = slot < 2 && IQAIsTest16Active(*recognition_.Iqa(), slot, 1, 0, 0);
                if (paired && r->images[slot + 2].buffer) {
                    secondSlot = slot + 2;
                    second = r->images[secondSlot];
                } else if (paired && rearWanted && pairWaitsForRear_) {
                    // Checked with its rear at a later event; until then not analysed.
                    continue;
                } else if (slot >= 2 && IQAIsTest17Enabled(*recognition_.Iqa(), slot)) {
                    second = image;
                }
            }
            uint8_t block[kIqaResultBlockBytes];
            const bool checked = CheckImage(*recognition_.Iqa(), image.buffer, image.size,
                                            int(device_.GetImageSpec(slot).Resolution), second.buffer, second.size,
                                            int(device_.GetImageSpec(secondSlot).Resolution), slot, block) == 1;
            success = success && checked;
            if (!checked) continue;
            CDocumentTable::Hold hold(documents_);
            if (DocumentRecord* r = hold.Find(documentId)) r->iqa.Store(slot, block);
        }
    }
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-IQAProcessing IQA (%.2f ms)",
             static_cast<double>(platform::GetClock().NowMs() - start));
    return success ? 1 : 0;
}
