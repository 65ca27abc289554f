// A device's image-quality analysis: the engine's parameters and last error, the verdicts and
// values of a listed document's image-quality block, and the bridge thread's analysis of a
// document before its images are delivered. Every call fails with device error 28 (and the
// software-error trap) while the image-quality engine is not loaded.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"
#include "device/IqaBlock.h"
#include "device/DocumentTable.h"

class CRecognitionBindings;

// What the image-quality analysis asks of its device.
class ImageQualityDevice : public DocumentLookupDevice {
public:
    virtual int SetDeviceError(uint32_t code, int line) = 0;
    // The image spec of slot 0 to 3 (front 1, front 2, rear 1, rear 2) of the record in force.
    virtual ImageSpec GetImageSpec(uint32_t slot) const = 0;
    // The SNMP software-error trap of this device.
    virtual void SendSoftwareErrorTrap(int32_t code, const char* text) = 0;

protected:
    ~ImageQualityDevice() = default;
};

class CImageQualityChecks {
public:
    CImageQualityChecks(CDocumentTable& documents, CRecognitionBindings& recognition, ImageQualityDevice& device)
        : documents_(documents), recognition_(recognition), device_(device) {}
    CImageQualityChecks(const CImageQualityChecks&) = delete;
    CImageQualityChecks& operator=(const CImageQualityChecks&) = delete;

    int SetIQAParameter(uint32_t slot, uint32_t test, uint32_t kind, int32_t value);
    int GetIQALastError(int32_t* code);
    // The text of the image-quality engine's last error into `buffer`, cut to `size` - 1
    // characters; 0 also for a code the engine has no text for.
    int GetIQALastErrorString(char* buffer, uint32_t size);
    // The verdict of `test` (from 1), or measured value `test` (from 0), of image slot `slot`
    // in a listed document's image-quality block; a slot or test outside the block fails with
    // device error 37 and writes nothing.
    int GetIQAResults(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* results);
    int GetIQAValues(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* values);
    // The analysis of a document before its images are delivered: `result` 1 once an enabled
    // slot was analysed, else 0.
    int IQAProcessing(uint32_t documentId, int32_t* result);
    // The family's rule for a front that the dimension test pairs with a rear not in yet.
    void SetPairWaitsForRear(bool waits) { pairWaitsForRear_ = waits; }

private:
    // True when the image-quality engine is loaded; else device error 28 and its trap.
    bool IqaEngineLoaded();
    // One read of a listed document's image-quality block for `operation`.
    int ReadIqaBlock(const char* operation, uint32_t documentId, uint32_t slot, uint32_t test, int32_t* out,
                     bool (IqaBlock::*read)(uint32_t, uint32_t, int32_t*) const);

    CDocumentTable& documents_;
    CRecognitionBindings& recognition_;
    ImageQualityDevice& device_;
    bool pairWaitsForRear_ = false;
};
