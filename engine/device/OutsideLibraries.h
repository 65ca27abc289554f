// The device's bindings of the maker's outside libraries: print-quality analysis,
// micro-perforation OCR, the document filter and the firmware packages. Each is loaded only by
// full path from the engine's folder; a missing library or entry point is logged and skipped,
// and every user tests the entry point before calling it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/EventLogger.h"
#include "platform/wintypes.h"

class COutsideLibraries {
public:
    enum Library { kPqa, kUpOcr, kMoe, kUpd, kLibraries };
    enum Entry {
        PQA_isPQAEnabled,
        PQA_setLoadRegistry,
        PQA_setRegistryEngine,
        PQA_setImage,
        PQA_makeAnalysis,
        PQA_getAlarmStatus,
        PQA_getDarknessStatus,
        PQA_getNozzlesStatus,
        OCR_updateOCRList,
        OCR_setFrontImageMeMicr,
        OCR_setRearImageMeMicr,
        OCR_getUPerfRearMe,
        OCR_getUPerfFrontMe,
        OCR_getOCRBFrontMe,
        OCR_setLogCallback,
        MoCorvanFilterBuf2Buf,
        MoCorvanSetLogCallback,
        GetUpdatePackage,
        kEntries
    };

    // A set of libraries, one bit per Library.
    using LibrarySet = uint32_t;
    static constexpr LibrarySet kAllLibraries = (1u << kLibraries) - 1;
    static constexpr LibrarySet Only(std::initializer_list<Library> libraries) {
        LibrarySet set = 0;
        for (Library library : libraries) set |= 1u << library;
        return set;
    }

    COutsideLibraries() = default;
    ~COutsideLibraries() { Free(); }
    COutsideLibraries(const COutsideLibraries&) = delete;
    COutsideLibraries& operator=(const COutsideLibraries&) = delete;

    // Loads and binds the libraries of `libraries` from `folder`, in order; hands the host's log
    // callback to the libraries that take one and registers the device's serial number (when it
    // has one) with the micro-perforation reader. The others are not looked for.
    void Bind(const std::string& folder, uint32_t logSerial, bool serialGiven, EventLogger::LogCallback callback,
              LibrarySet libraries = kAllLibraries);
    // Frees every loaded library and forgets its entry points.
    void Free();

    bool IsLoaded(Library library) const { return modules_[library] != nullptr; }
    // The bound entry point, null when missing.
    void* Get(Entry entry) const { return entries_[entry]; }

private:
    HMODULE Load(const std::string& folder, const char* file);
    void BindPqa(const std::string& folder);
    void BindUpOcr(const std::string& folder, bool serialGiven, EventLogger::LogCallback callback);
    void BindMoe(const std::string& folder, EventLogger::LogCallback callback);
    void BindUpd(const std::string& folder);

    uint32_t serial_ = 0;
    HMODULE modules_[kLibraries] = {};
    void* entries_[kEntries] = {};
};
