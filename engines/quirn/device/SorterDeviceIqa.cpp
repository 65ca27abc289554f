// The device's image-quality analysis: the engine's parameters and errors, the blocks of a
// listed document, and the bridge thread's analysis of a document before its images go.
#include "common/EventLogger.h"
#include "ocr/IqaEngine.h"
#include "platform/clock.h"
#include "quirn/device/SorterDevice.h"
#include "snmp/Snmp.h"

namespace {

constexpr int32_t kSwTrapIqa = 5;

}  // namespace

// Gate for the parameter, error and result calls: a missing engine sets the device error and sends
// a trap if SNMP is there. IQAProcessing does not use it, so documents pass without an error when
// there is no engine.
bool CSorterDevice::IqaEngineLoaded() {
    if (recognition_.IsIqaReady()) return true;
    SetDeviceError(kDeviceErrorOcrEngine, __LINE__);
    LOG_LINE(numericSerial_, LOG_ERROR, "-IQA Engine Not Loaded");
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendSwErrorTrap(this, CSnmp::kQuirnEngineType, kSwTrapIqa, "IQA Engine Not Loaded", &error);
    return false;
}

int CSorterDevice::SetIQAParameter(uint32_t slot, uint32_t test, uint32_t kind, int32_t value) {
    return IqaEngineLoaded() ? recognition_.Iqa()->IQASetParameter(slot, test, kind, value) : 0;
}

int CSorterDevice::GetIQALastError(int32_t* code) {
    // The pointer is tested first, so a null one returns 0 without raising the engine error.
    if (!code || !IqaEngineLoaded()) return 0;
    *code = static_cast<int32_t>(recognition_.Iqa()->LastError());
    return 1;
}

int CSorterDevice::GetIQALastErrorString(char* buffer, uint32_t size) {
    if (!buffer || !IqaEngineLoaded()) return 0;
    return recognition_.Iqa()->IQAGetErrorString(buffer, size);
}

// Shared body of the two queries below, which differ just in the IqaBlock reader they pass in.
int CSorterDevice::ReadIqaBlock(const char* operation, uint32_t documentId, uint32_t slot, uint32_t test, int32_t* out,
                                bool (IqaBlock::*read)(uint32_t, uint32_t, int32_t*) const) {
    if (!IqaEngineLoaded()) return 0;
    // Held until the method returns, because the record pointer belongs to the table and is read
    // through further down.
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* record = hold.Find(documentId);
    if (!record) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD %s ID %u", operation, documentId);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    if (!(record->iqa.*read)(slot, test, out)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Invalid parameters");
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return 1;
}

int CSorterDevice::GetIQAResults(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* results) {
    return ReadIqaBlock("GetIQAResults", documentId, slot, test, results, &IqaBlock::Result);
}

int CSorterDevice::GetIQAValues(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* values) {
    return ReadIqaBlock("GetIQAValues", documentId, slot, test, values, &IqaBlock::Value);
}

// The two outcomes are separate: the result turns 1 once a slot is enabled for analysis, while the
// return value is 0 for an unlisted document or a failed check. Without an engine it returns 1
// with a result of 0.
int CSorterDevice::IQAProcessing(uint32_t documentId, int32_t* result) {
    LOG_LINE(numericSerial_, LOG_CALL, "-IQAProcessing(%u,0x%p)", documentId, static_cast<void*>(result));
    const uint64_t start = platform::GetClock().NowMs();
    *result = 0;
    {
        CDocumentTable::Hold hold(documents_);
        if (!hold.Find(documentId)) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD : IQAProcessing ID %u", documentId);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
    }
    bool success = true;
    if (recognition_.IsIqaReady()) {
        for (uint32_t slot = 0; slot < IqaBlock::kSlots; ++slot) {
            if (!IQAIsImageEnabled(*recognition_.Iqa(), slot)) continue;
            *result = 1;
            // The images stay the record's until the event that this step precedes delivers them.
            ImageEntry image{}, second{};
            uint32_t secondSlot = slot;
            {
                // The list is held just to copy the image entries and again to store the block, so
                // other threads can reach the documents during the slow check between.
                CDocumentTable::Hold hold(documents_);
                const DocumentRecord* r = hold.Find(documentId);
                // A slot already analysed or without an image is passed over and does not count as
                // a failure.
                if (!r || r->iqa.slots[slot].analysed || !r->images[slot].buffer) continue;
                image = r->images[slot];
                // Slots 0 and 1 are paired with 2 and 3, so slot 0 is checked together with the
                // image of slot 2 if there is one.
                if (slot < 2 && IQAIsTest16Active(*recognition_.Iqa(), slot, 1, 0, 0) && r->images[slot + 2].buffer) {
                    secondSlot = slot + 2;
                    second = r->images[secondSlot];
                } else if (slot >= 2 && IQAIsTest17Enabled(*recognition_.Iqa(), slot)) {
                    // Here the image is its own partner, and secondSlot stays the same so that the
                    // resolution matches. If neither case applies, the second image is empty.
                    second = image;
                }
            }
            uint8_t block[kIqaResultBlockBytes];
            const bool checked =
                CheckImage(*recognition_.Iqa(), image.buffer, image.size, int(GetImageSpec(slot).Resolution),
                           second.buffer, second.size, int(GetImageSpec(secondSlot).Resolution), slot, block) == 1;
            // One failed check makes the return value 0, but the remaining slots are still
            // analysed.
            success = success && checked;
            if (!checked) continue;
            CDocumentTable::Hold hold(documents_);
            // Looked up again because the record may have left the list during the check; its
            // result is then dropped without an error.
            if (DocumentRecord* r = hold.Find(documentId)) r->iqa.Store(slot, block);
        }
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-IQAProcessing IQA (%.2f ms)",
             static_cast<double>(platform::GetClock().NowMs() - start));
    return success ? 1 : 0;
}
