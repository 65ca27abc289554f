// The settings sheet's copies and its parameter-file operations.
#include "settings/SettingsSheet.h"

#include "platform/user_prompt.h"
#include "settings/StandardDefaults.h"

namespace demo {

CSettingsSheet::CSettingsSheet() = default;

void CSettingsSheet::LoadParamsFromIni(int kind, _DeviceParameters& record, const std::string& path) {
    CParameterFile::Load(kind, {record, Block(kind), extended_}, path);
}

void CSettingsSheet::SetStandardDefaults(int kind, _DeviceParameters& record) {
    demo::SetStandardDefaults(kind, {record, Block(kind), extended_}, Block(KindCheque).DeviceCode, recognitionEngine_);
}

}  // namespace demo

namespace demo {

void CSettingsSheet::AllocFwParams(int count) {
    fwParamCount_ = count > 0 ? count : 0;
    fwParams_.assign(static_cast<size_t>(fwParamCount_), _AParameter{});
}

void CSettingsSheet::FreeFwParams() {
    fwParams_.clear();
    fwParamCount_ = 0;
}

void CSettingsSheet::SetWindow(std::function<int(CSettingsSheet&)> run, std::function<void()> close) {
    run_ = std::move(run);
    close_ = std::move(close);
}

int CSettingsSheet::DoModal() {
    if (!run_ || open_) return IDCANCEL;
    open_ = true;
    const int result = run_(*this);
    open_ = false;
    return result;
}

void CSettingsSheet::Close() {
    if (open_ && close_) close_();
}

}  // namespace demo
