// Loading and binding of the outside libraries, each with the log lines of its own.
#include "device/OutsideLibraries.h"

#include "corvanupd/CorvanUpd.h"

#include "platform/module.h"
#include "platform/sync.h"
#include "settings/RecognitionGlue.h"

namespace {

struct EntryName {
    COutsideLibraries::Entry entry;
    const char* exportName;
    const char* missingLog;  // null: bound silently
};

// Print-quality analysis, in binding order; a missing entry is a trace line.
constexpr EntryName kPqaEntries[] = {
    {COutsideLibraries::PQA_isPQAEnabled, "tarselIsPQAEnabled",
     "PQA ->Unable to load tarselIsPQAEnabled from CorvanPQA.dll"},
    {COutsideLibraries::PQA_setLoadRegistry, "tarselSetLoadRegistry",
     "PQA ->Unable to load tarselSetLoadRegistry from CorvanPQA.dll"},
    {COutsideLibraries::PQA_setRegistryEngine, "tarselSetEngineReg",
     "PQA ->Unable to load tarselSetEngineReg from CorvanPQA.dll"},
    {COutsideLibraries::PQA_setImage, "tarselSetImage", "PQA ->Unable to load tarselSetImage from CorvanPQA.dll"},
    {COutsideLibraries::PQA_makeAnalysis, "tarselMakeAnalysis",
     "PQA ->Unable to load tarselMakeAnalysis from CorvanPQA.dll"},
    {COutsideLibraries::PQA_getAlarmStatus, "tarselGetAlarmStatus",
     "PQA ->Unable to load tarselGetAlarmStatus from CorvanPQA.dll"},
    {COutsideLibraries::PQA_getDarknessStatus, "tarselGetDarknessStatus",
     "PQA ->Unable to load tarselGetDarknessStatus from CorvanPQA.dll"},
    {COutsideLibraries::PQA_getNozzlesStatus, "tarselGetNozzlesStatus",
     "PQA ->Unable to load tarselGetNozzlesStatus from CorvanPQA.dll"},
};

// Micro-perforation OCR, in binding order; a missing entry is a warning.
constexpr EntryName kUpOcrEntries[] = {
    {COutsideLibraries::OCR_updateOCRList, "addOCREngine", nullptr},
    {COutsideLibraries::OCR_setFrontImageMeMicr, "upSetFrontImage",
     "MICROPERFORATION ->Unable to get upSetFrontImage from CorvanUpOcr.dll"},
    {COutsideLibraries::OCR_setRearImageMeMicr, "upSetRearImage",
     "MICROPERFORATION ->Unable to get upSetRearImage from CorvanUpOcr.dll"},
    {COutsideLibraries::OCR_getUPerfRearMe, "upGetUperfStringRear",
     "MICROPERFORATION ->Unable to get upGetUperfStringRear from CorvanUpOcr.dll"},
    {COutsideLibraries::OCR_getUPerfFrontMe, "upGetUperfStringFront",
     "MICROPERFORATION ->Unable to get upGetUperfStringFront from CorvanUpOcr.dll"},
    {COutsideLibraries::OCR_getOCRBFrontMe, "upGetOcrbStringFront",
     "MICROPERFORATION ->Unable to get upGetOcrbStringFront from CorvanUpOcr.dll"},
    {COutsideLibraries::OCR_setLogCallback, "OCR_setLogCallback",
     "MICROPERFORATION ->Unable to get OCR_setLogCallback from CorvanUpOcr.dll"},
};

using SetLogCallbackFn = void (*)(EventLogger::LogCallback);
using UpdateOcrListFn = void (*)(uint32_t);

}  // namespace

HMODULE COutsideLibraries::Load(const std::string& folder, const char* file) {
    return platform::LoadLibraryFromFolder(folder, RecognitionLibraryFile(file));
}

void COutsideLibraries::Bind(const std::string& folder, uint32_t logSerial, bool serialGiven,
                             EventLogger::LogCallback callback, LibrarySet libraries) {
    serial_ = logSerial;
    if (libraries & Only({kPqa})) BindPqa(folder);
    if (libraries & Only({kUpOcr})) BindUpOcr(folder, serialGiven, callback);
    if (libraries & Only({kMoe})) BindMoe(folder, callback);
    if (libraries & Only({kUpd})) BindUpd(folder);
}

void COutsideLibraries::BindPqa(const std::string& folder) {
    LOG_LINE(serial_, LOG_TRACE, "MICROPERFORATION ->Load CorvanPQA.dll");
    if (!(modules_[kPqa] = Load(folder, "CorvanPQA.dll"))) {
        LOG_LINE(serial_, LOG_TRACE, "PQA ->Unable to load CorvanPQA.dll");
        return;
    }
    for (const EntryName& e : kPqaEntries)
        if (!(entries_[e.entry] = GetProcAddress(modules_[kPqa], e.exportName)))
            LOG_LINE(serial_, LOG_TRACE, "%s", e.missingLog);
}

void COutsideLibraries::BindUpOcr(const std::string& folder, bool serialGiven, EventLogger::LogCallback callback) {
    LOG_LINE(serial_, LOG_TRACE, "MICROPERFORATION ->Load CorvanUpOcr.dll");
    if (!(modules_[kUpOcr] = Load(folder, "CorvanUpOcr.dll"))) {
        LOG_LINE(serial_, LOG_TRACE, "MICROPERFORATION ->Unable to load CorvanUpOcr.dll");
        return;
    }
    for (const EntryName& e : kUpOcrEntries)
        if (!(entries_[e.entry] = GetProcAddress(modules_[kUpOcr], e.exportName)) && e.missingLog)
            LOG_LINE(serial_, LOG_WARN, "%s", e.missingLog);
    if (auto setLog = reinterpret_cast<SetLogCallbackFn>(entries_[OCR_setLogCallback])) setLog(callback);
    if (auto update = reinterpret_cast<UpdateOcrListFn>(entries_[OCR_updateOCRList]); update && serialGiven) {
        LOG_LINE(serial_, LOG_MESS, "MICROPERFORATION -> addOCREngine(%u)", serial_);
        update(serial_);
    }
}

void COutsideLibraries::BindMoe(const std::string& folder, EventLogger::LogCallback callback) {
    LOG_LINE(serial_, LOG_TRACE, "ENG-MOE ->Load CorvanMOE.dll");
    if (!(modules_[kMoe] = Load(folder, "CorvanMOE.dll"))) {
        LOG_LINE(serial_, LOG_WARN, "ENG-MOE ->MOE LIBRARY - NOT AVAILABLE error = %i",
                 static_cast<int>(GetLastError()));
        return;
    }
    LOG_LINE(serial_, LOG_TRACE, "ENG-MOE ->MOE LIBRARY LOADED");
    entries_[MoCorvanFilterBuf2Buf] = GetProcAddress(modules_[kMoe], "MoCorvanFilterBuf2Buf");
    entries_[MoCorvanSetLogCallback] = GetProcAddress(modules_[kMoe], "MoCorvanSetLogCallback");
    if (!entries_[MoCorvanFilterBuf2Buf]) {
        LOG_LINE(serial_, LOG_ERROR, "ENG-MOE ->MOE LIBRARY NOT LOADED");
        return;
    }
    LOG_LINE(serial_, LOG_TRACE, "ENG-MOE ->MOE FUNCTIONS LOADED");
    if (auto setLog = reinterpret_cast<SetLogCallbackFn>(entries_[MoCorvanSetLogCallback])) setLog(callback);
}

void COutsideLibraries::BindUpd(const std::string& folder) {
    LOG_LINE(serial_, LOG_TRACE, "[UPD]: Load CorvanUpd.dll ...");
    if ((modules_[kUpd] = Load(folder, "CorvanUpd.dll"))) {
        LOG_LINE(serial_, LOG_TRACE, "[UPD]: ...LOADED");
        LOG_LINE(serial_, LOG_TRACE, "[UPD]: Getting UPD function address...");
        entries_[GetUpdatePackage] = GetProcAddress(modules_[kUpd], kGetUpdatePackageExport);
    }
    if (entries_[GetUpdatePackage]) LOG_LINE(serial_, LOG_TRACE, "[UPD]: ...OK!");
    else LOG_LINE(serial_, LOG_WARN, "[UPD]: ...FAILED! Error = %i", static_cast<int>(GetLastError()));
}

void COutsideLibraries::Free() {
    constexpr const char* kUnloadLogs[kLibraries] = {
        "MICROPERFORATION ->Unload CorvanPQA.dll", "MICROPERFORATION ->unload CorvanUpOcr.dll",
        "ENG-MOE ->Unload CorvanMOE.dll", "MICROPERFORATION ->Unload CorvanUPD.dll"};
    // In the order the filter, micro-perforation, print-quality and package libraries go.
    for (Library library : {kMoe, kUpOcr, kPqa, kUpd}) {
        if (!modules_[library]) continue;
        LOG_LINE(serial_, LOG_TRACE, "%s", kUnloadLogs[library]);
        FreeLibrary(modules_[library]);
        modules_[library] = nullptr;
    }
    for (void*& entry : entries_) entry = nullptr;
}
