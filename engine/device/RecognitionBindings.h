// A device's bindings of the recognition side: the outside libraries loaded from the engine's
// folder, and its code-line recognition and image-quality contexts with the recognition front
// end. A family binds the libraries it uses; the device starts the contexts when it is made,
// ends them at its shut-down (or, without one, when it goes) and lets the libraries go with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/EngineServices.h"
#include "device/OutsideLibraries.h"
#include "settings/IqaContext.h"
#include "settings/OcrContext.h"

class CRecognitionBindings {
public:
    CRecognitionBindings() = default;
    CRecognitionBindings(const CRecognitionBindings&) = delete;
    CRecognitionBindings& operator=(const CRecognitionBindings&) = delete;

    // Loads and binds the family's outside libraries from the engine's folder (see
    // COutsideLibraries).
    void BindLibraries(const EngineServices& services, uint32_t logSerial, bool serialGiven,
                       COutsideLibraries::LibrarySet libraries = COutsideLibraries::kAllLibraries);
    // Starts the recognition and image-quality contexts with the engine's settings; the device's
    // serial text names it to the image-quality engine.
    void StartContexts(const EngineServices& services, uint32_t logSerial, const char* serialText);
    // Ends both contexts (at the device's shut-down, or when the device goes without one);
    // `logTag` names the device in the log.
    void EndContexts(uint32_t logTag);
    void FreeLibraries() { libraries_.Free(); }

    COutsideLibraries& Libraries() { return libraries_; }
    const COutsideLibraries& Libraries() const { return libraries_; }
    // True when the recognition front end is ready for this device.
    bool IsOcrReady() const { return ocr_ && ocr_->ready; }
    bool IsIqaReady() const { return iqa_ && iqa_->ready; }
    // The contexts; null once ended.
    OcrContext* Ocr() { return ocr_.get(); }
    IqaContext* Iqa() { return iqa_.get(); }

private:
    COutsideLibraries libraries_;
    std::unique_ptr<OcrContext> ocr_;
    std::unique_ptr<IqaContext> iqa_;
};
