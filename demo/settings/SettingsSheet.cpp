// The settings sheet's copies and its parameter-file operations.
#include "settings/SettingsSheet.h"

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
