// The numbered extended parameters of a device: options beyond the device-parameter record,
// set by the host by number, overridable by name from the registry, checked before feeding.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/DeviceParameters.h"
#include "platform/registry.h"

struct ExtendedParamEntry {
    DWORD type;          // 0 number (every entry of this engine is one)
    DWORD registryType;  // type of its override value: REG_DWORD
    DWORD size;          // bytes of the value: 4
    DWORD lowerBound;
    DWORD upperBound;
    bool enforced;  // the bounds are checked when the entry is set or overridden
    DWORD value;
    char name[100];  // override value name; empty: not overridable
};

class CExtendedParams {
public:
    static constexpr DWORD kEntries = 21;

    // Entry numbers the engine reads by name.
    enum Entry : DWORD {
        kIgnoreCropError = 0,
        kEnableAutoOrientation = 1,
        kEnableAutoDeskew = 2,
        kMicrAllowOcrOnly = 3,
        kMicrMinLength = 4,
        kMicrMaxSkew = 5,
        kTapeMode = 6,
        kFeatureLength = 7,
        kFrontSnippetResolution = 8,
        kRearSnippetResolution = 9,
        kCappingIdleTimeout = 16,
        kPurgeMidPrintingThres = 17,
        kCleanMidPrintingThres = 18,
        kCappingDisconnectTimeout = 19,
        kEnableVLD = 20,
    };

    // Results of GetParam and SetParam.
    enum Result : DWORD {
        kOk = 0,
        kBadNumber = 1,
        kOutOfRange = 2,
        kNullPointer = 3,
        kBadSize = 4,
    };

    // Opens "<engineKeyPath>\Overrides\Extended", machine hive first, then the user hive.
    CExtendedParams(const char* engineKeyPath, uint32_t logSerial);
    virtual ~CExtendedParams();
    CExtendedParams(const CExtendedParams&) = delete;
    CExtendedParams& operator=(const CExtendedParams&) = delete;

    // Copies entry `number` into `value` (room for `*size` bytes); its type into `*type` and its
    // size into `*size`.
    DWORD GetParam(DWORD number, DWORD* type, void* value, DWORD* size);
    // Stores `size` bytes at `value` into entry `number` after its checks.
    DWORD SetParam(DWORD number, const void* value, DWORD size);
    // Applies the registry overrides that pass the entry's own check; 1.
    int LoadOverrides();
    // 1 when the entries fit the record, the recognition flag, the acquisition colours of both
    // sides (1 = grey) and the largest resolutions each side supports; 0 after logging every
    // conflict.
    int CheckExtendedParameters(const _DeviceParameters* record, DWORD micrOcr, DWORD frontColour, DWORD rearColour,
                                DWORD maxFrontResolution, DWORD maxRearResolution);

private:
    DWORD CheckParamValue(DWORD number, const void* value) const;

    std::array<ExtendedParamEntry, kEntries> entries_;
    mutable std::mutex mutex_;
    uint32_t logSerial_;
    std::string overridesPath_;
    HKEY overridesKey_ = nullptr;
};
