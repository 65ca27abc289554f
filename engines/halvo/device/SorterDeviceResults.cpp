// The Halvo device's side of its recognition results: the recognition context, the OCR
// libraries' reading, the registry's OCR overrides and the SNMP trap counters.
#include <cstring>

#include "common/ParamsOverride.h"
#include "halvo/device/SorterDevice.h"
#include "ocr/OcrEngine.h"
#include "snmp/Snmp.h"

namespace halvo {

namespace {

// The override entries of the OCR font and threshold.
constexpr DWORD kOverrideOcrFont = 166;
constexpr DWORD kOverrideOcrThreshold = 167;
constexpr DWORD kOcrTimeoutMs = 1000;

DWORD NumberOverride(CParamsOverride* overrides, DWORD entry) {
    OverrideEntry e{};
    if (!overrides || overrides->GetParamEntry(entry, &e) != CParamsOverride::kOk || !e.present) return 0;
    DWORD number = 0;
    std::memcpy(&number, e.value, sizeof number);
    return number;
}

}  // namespace

bool CSorterDevice::OcrAvailable() const {
    return services_.ocrEnginesLoaded && services_.ocrEnginesLoaded() && IsOcrReady();
}

int CSorterDevice::ReadOcr(const void* bitmap, char* text, int length, uint32_t code, int threshold) {
    OcrContext* context = OcrRecognition();
    return context ? OCRGetCodeline(*context, bitmap, text, length, code, threshold, kOcrTimeoutMs) : -1;
}

DWORD CSorterDevice::OcrFontOverride() const { return NumberOverride(overrides_.get(), kOverrideOcrFont); }
DWORD CSorterDevice::OcrThresholdOverride() const { return NumberOverride(overrides_.get(), kOverrideOcrThreshold); }

void CSorterDevice::CountTrap(int32_t counter) {
    if (snmp_) snmp_->UpdateTrapCounters(&snmpSubject_, counter);
}

}  // namespace halvo
