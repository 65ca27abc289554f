// The settings sheet of a device page: copies of everything the page keeps for the three
// document kinds, which the sheet's pages edit and the parameter files fill.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "settings/DocKindSettings.h"
#include "settings/ExtendedParms.h"
#include "model/IqaTable.h"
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
    IqaTables& Iqa() { return iqa_; }

    // The firmware parameters the Machine page edits: `count` records (none for 0 or less).
    void AllocFwParams(int count);
    void FreeFwParams();
    std::vector<_AParameter>& FwParams() { return fwParams_; }
    int FwParamCount() const { return fwParamCount_; }

    // What the device page hands over besides the settings.
    struct SnippetImage {
        std::string path;
        uint32_t resolution = 200;
    };
    SnippetImage& SnippetFront() { return snippetFront_; }
    SnippetImage& SnippetRear() { return snippetRear_; }
    void SetDeviceId(uint32_t id) { deviceId_ = id; }
    uint32_t DeviceId() const { return deviceId_; }
    // The Machine page's usage counters ("label\tvalue\r\n" per row).
    void SetCountersText(std::string text) { countersText_ = std::move(text); }
    const std::string& CountersText() const { return countersText_; }

    // The sheet's window: `run` shows it modally and answers IDOK or IDCANCEL; `close` ends
    // it from outside (the device went). Without a window the sheet answers IDCANCEL.
    void SetWindow(std::function<int(CSettingsSheet&)> run, std::function<void()> close);
    int DoModal();
    bool IsOpen() const { return open_; }
    void Close();

private:
    std::array<_DeviceParameters, kDocumentKinds> records_{};
    std::array<DocKindSettings, kDocumentKinds> blocks_{};
    ExtendedParmsRecord extended_;
    DeviceFeatureRecord features_{};
    bool recognitionEngine_ = false;
    IqaTables iqa_{};
    std::vector<_AParameter> fwParams_;
    int fwParamCount_ = 0;
    SnippetImage snippetFront_, snippetRear_;
    uint32_t deviceId_ = 0;
    std::string countersText_;
    std::function<int(CSettingsSheet&)> run_;
    std::function<void()> close_;
    bool open_ = false;
};

}  // namespace demo
