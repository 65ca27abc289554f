// Recognition libraries: looked for in the library folder, none of them bound in this build.
#include "settings/OcrEngine.h"

#include <mutex>
#include <string>

#include "platform/module.h"
#include "platform/sync.h"
#include "settings/RecognitionGlue.h"

namespace {

struct RecognitionState {
    std::mutex mutex;
    HANDLE varnekSetUp = nullptr;
    int magneticFonts = -1;
    std::string libraryFile;  // the front end's; the parameter folder counts once it is bound
};

RecognitionState& State() {
    static RecognitionState state;
    return state;
}

// Looks for a library in the library folder. Found, it is released again: this build binds no
// entry of it. True when it was found.
bool FoundUnbindable(const char* name) {
    HMODULE module = OCRLoadLibrary(name);
    if (!module) return false;
    FreeLibrary(module);
    return true;
}

}  // namespace

int OCREngineInit() {
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineInit()");
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool kitFound = FoundUnbindable("VUVAD.DLL");
    if (!kitFound) LOG_LINE(0, LOG_WARN, "-OCR-VUVAD library loading failed (Err = %u)", GetLastError());
    const bool barcodeFound = FoundUnbindable("SoftekBarcode.DLL");
    if (!barcodeFound) LOG_LINE(0, LOG_WARN, "-OCR-SOFTEK Library loading failed (Err = %u)", GetLastError());
    if (!s.varnekSetUp) s.varnekSetUp = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!s.varnekSetUp) {
        LOG_LINE(0, LOG_ERROR, "VARNEK Unable to create VarnekSetUpEvent event (%u)", GetLastError());
        return 0;
    }
    if (FoundUnbindable("Varnek.dll"))
        LOG_LINE(0, LOG_ERROR, "-OCR-VARNEK Get Procedure Address failed");
    else
        LOG_LINE(0, LOG_WARN, "-OCR-VARNEK OCR Library loading failed (Err = %u)", GetLastError());
    s.magneticFonts = 0;
    if (!SetEvent(s.varnekSetUp))
        LOG_LINE(0, LOG_ERROR, "VARNEK OCR Library Unable to set VarnekSetUpEvent event (%u)", GetLastError());
    if (kitFound || barcodeFound) LOG_LINE(0, LOG_ERROR, "-OCR-Get Procedure Address failed");
    return 0;
}

int OCREngineInitialization(HMODULE** frontEnd, EventLogger::LogCallback callback) {
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineInitialization(%d,0x%p)", 0, reinterpret_cast<void*>(callback));
    LOG_LINE(0, LOG_MESS, "-OCR-MICR+OCR start loading engine");
    const std::string file = s.libraryFile.empty() ? std::string("CorvanOCR.dll") : s.libraryFile;
    if (!frontEnd) return -1;
    *frontEnd = nullptr;
    if (!FoundUnbindable(file.c_str())) {
        LOG_LINE(0, LOG_ERROR, "-OCR-MICR+OCR load engine failed (%s, Err = %u)", file.c_str(), GetLastError());
        return -1;
    }
    LOG_LINE(0, LOG_ERROR, "-OCR-MICR+OCR load engine functions failed (Err=%u)", static_cast<DWORD>(ERROR_INVALID_DATA));
    return -1;
}

int OCREngineExit() {
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineExit()");
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineExit(%d)", 1);
    return 1;
}

// The front end is never initialised in this build.
int OCRFreeEngineLibrary() { return -1; }

void OCRSetEngineConfig(const char* /*parameterFolder*/, const char* libraryFile, int /*refuseForeign*/) {
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.libraryFile = libraryFile ? libraryFile : "";
}

HANDLE OCRVarnekSetUpEvent() {
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.varnekSetUp;
}

bool OCRVarnekLoadThreadExists() { return false; }

int OCRMagneticFontCount() {
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.magneticFonts;
}

void OCRSetTablePath(OcrContext& context, const char* path) { context.tablePath = path ? path : ""; }

int OCREngineStartUp(OcrContext& context) {
    context.ready = 0;
    LOG_LINE(0, LOG_ERROR, "-OCR-MICR+OCR OCRv1 Not available");
    return -1;
}

int OCREngineShutDown(OcrContext& context) {
    LOG_LINE(0, LOG_CALL, "-OCR-OCR EngineShutDown(%u)", static_cast<unsigned>(context.ready));
    return 0;
}

int OCRGetCodeline(OcrContext& /*context*/, const void* /*bitmap*/, char* buffer, int length, uint32_t /*fontCode*/,
                   int /*threshold*/, uint32_t /*timeoutMs*/) {
    if (buffer && length > 0) buffer[0] = '\0';
    return -1;
}
