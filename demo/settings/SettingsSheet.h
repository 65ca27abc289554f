// The settings sheet of a device page: copies of everything the page keeps for the three
// document kinds, which the sheet's pages edit and the parameter files fill.
#pragma once

#include <array>
#include <string>

#include "settings/DocKindSettings.h"
#include "settings/ExtendedParms.h"
#include "settings/ParameterFile.h"

namespace demo {

inline constexpr int kDeviceFeatures = 44;
using DeviceFeatureRecord = std::array<uint32_t, kDeviceFeatures>;

class CSettingsSheet {
public:
    CSettingsSheet();

    // Reads one document kind from a parameter file into `record`, the sheet's block of that
    // kind and the sheet's extended parameters.
    void LoadParamsFromIni(int kind, _DeviceParameters& record, const std::string& path);
    // Fills `record` and the sheet's block of that kind with the standard defaults.
    void SetStandardDefaults(int kind, _DeviceParameters& record);

    DocKindSettings& Block(int kind) { return blocks_[static_cast<size_t>(kind)]; }
    _DeviceParameters& Record(int kind) { return records_[static_cast<size_t>(kind)]; }
    ExtendedParmsRecord& Extended() { return extended_; }
    DeviceFeatureRecord& Features() { return features_; }
    void SetRecognitionEngine(bool present) { recognitionEngine_ = present; }
    bool RecognitionEngine() const { return recognitionEngine_; }

private:
    std::array<_DeviceParameters, kDocumentKinds> records_{};
    std::array<DocKindSettings, kDocumentKinds> blocks_{};
    ExtendedParmsRecord extended_;
    DeviceFeatureRecord features_{};
    bool recognitionEngine_ = false;
};

}  // namespace demo
