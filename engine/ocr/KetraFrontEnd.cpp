// The recognition front end: its loading, initialisation and release, and the channel and
// document table of each device's recognition context.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "ocr/KetraEntries.h"
#include "ocr/OcrEngine.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "settings/RecognitionGlue.h"

namespace {

// Keeps the one recognition front end of the process and opens a channel, a table and a document
// on it for each OCR context. OCRSetEngineConfig can name the library and folder beforehand;
// OCREngineInitialization loads, binds and initialises. OCREngineStartUp and OCREngineShutDown
// then work through the entries that OCRKetra hands out. The mutex covers configuration, loading
// and release, while `loaded` is read without it. Contexts have to be shut down before the library
// is released, because a shut-down without entries returns 0 and closes nothing.
struct FrontEndState {
    std::mutex mutex;
    HMODULE module = nullptr;
    std::atomic<bool> loaded{false};  // bound
    bool initialised = false;
    KetraEntries entries;
    std::string parameterFolder;
    std::string libraryFile;
    int refuseForeign = 0;  // the OCR kit's readings refused
};

// A static local is built on the first call, and the language makes that safe between threads, so
// the state does not depend on the start order of other globals.
FrontEndState& State() {
    static FrontEndState state;
    return state;
}

// The system folder of the original layout: the common data folder here.
std::string SystemFolder() { return platform::CommonAppDataFolder(); }

}  // namespace

// Answers -1 when the front end is already initialised, as well as on a failure. `*frontEnd` is
// set once the entries are bound, so it is filled even when the initialisation after it is
// refused.
int OCREngineInitialization(HMODULE** frontEnd, EventLogger::LogCallback callback) {
    FrontEndState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineInitialization(%d,0x%p)", s.initialised ? 1 : 0,
             reinterpret_cast<void*>(callback));
    if (s.initialised || !frontEnd) return -1;
    const auto start = std::chrono::steady_clock::now();
    const std::string file = s.libraryFile.empty() ? std::string("CorvanOCR.dll") : s.libraryFile;
    LOG_LINE(0, LOG_MESS, "-OCR-MICR+OCR start loading engine");
    // A module left from an attempt that failed at the binding or the initialisation is used
    // again, which keeps the number of loads at one for the single FreeLibrary of the release.
    if (!s.module) s.module = OCRLoadLibrary(file.c_str());
    if (!s.module) {
        LOG_LINE(0, LOG_ERROR, "-OCR-MICR+OCR load engine failed (%s, Err = %u)", file.c_str(), GetLastError());
        return -1;
    }
    if (!s.entries.BindRecognition(s.module)) {
        LOG_LINE(0, LOG_ERROR, "-OCR-MICR+OCR load engine functions failed (Err=%u)", GetLastError());
        return -1;
    }
    if (s.entries.setLogCallback) s.entries.setLogCallback(callback);
    OCRSetFrontEndLogEntry(s.entries.setLogCallback);
    // Must be set before the log line below: the version text is fetched through OCRKetra, which
    // gives null until then. That path takes no lock, and must not, because the mutex is already
    // held here and is not recursive.
    s.loaded = true;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LOG_LINE(0, LOG_MESS, "-OCR-MICR+OCR engine loaded (Ver.%s) (%.1f ms)", OCRGetKetraVersionString().c_str(), ms);
    *frontEnd = &s.module;
    if (s.parameterFolder.empty()) s.parameterFolder = SystemFolder() + "/CorvanOCRParms";
    const int answer = s.entries.init(s.parameterFolder.c_str());
    // Both 0 and 32 are accepted as success; other answers leave the module loaded and bound but
    // not initialised, so the call can be repeated.
    if (answer != 0 && answer != 32) {
        LOG_LINE(0, LOG_ERROR, "-OCR-MICR+OCR init failed (%d, \"%s\")", answer, s.parameterFolder.c_str());
        return -1;
    }
    s.initialised = true;
    return 0;
}

int OCRFreeEngineLibrary() {
    FrontEndState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialised) return -1;
    // Withdrawn before the module is freed, because the entry is a function inside that library.
    OCRSetFrontEndLogEntry(nullptr);
    if (s.module) FreeLibrary(s.module);
    s.module = nullptr;
    s.loaded = false;
    s.initialised = false;
    s.entries = KetraEntries();
    return 0;
}

// Goes by the module alone, so it also releases one whose initialisation was refused, which
// OCRFreeEngineLibrary turns away. `initialised` is left as it is; a following
// OCRFreeEngineLibrary finds no module to free and resets it.
int OCRFreeKetraModule() {
    FrontEndState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.module) return 0;
    OCRSetFrontEndLogEntry(nullptr);
    const int result = FreeLibrary(s.module);
    s.module = nullptr;
    s.loaded = false;
    s.entries = KetraEntries();
    return result;
}

// The names are used at the next OCREngineInitialization, so a library already loaded is not
// affected. Null is stored as an empty string, which selects the default there.
void OCRSetEngineConfig(const char* parameterFolder, const char* libraryFile, int refuseForeign) {
    FrontEndState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.parameterFolder = parameterFolder ? parameterFolder : "";
    s.libraryFile = libraryFile ? libraryFile : "";
    s.refuseForeign = refuseForeign;
}

bool OCRRefusesForeignReader() {
    FrontEndState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.refuseForeign != 0;
}

int OCRIsKetraLoaded() { return State().loaded ? 1 : 0; }

// Points into the shared state, so a release empties the table behind a pointer obtained earlier.
// Callers should fetch it for each operation, as the functions here do, and not keep it.
const KetraEntries* OCRKetra() {
    const FrontEndState& s = State();
    return s.loaded ? &s.entries : nullptr;
}

const char* OCRKetraIdentification() {
    const KetraEntries* ketra = OCRKetra();
    return ketra ? ketra->getId() : nullptr;
}

std::string OCRGetKetraVersionString() {
    const char* id = OCRKetraIdentification();
    if (!id) return std::string();
    // An identification that contains "Ketra" is replaced by a fixed text; another one is cut to
    // 31 characters.
    if (std::strstr(id, "Ketra")) return "CorvanOCR (v.4.1)";
    return std::string(id).substr(0, 31);
}

void OCRSetTablePath(OcrContext& context, const char* path) { context.tablePath = path ? path : ""; }

void OCRLogKetraLastError(const OcrContext& context) {
    const KetraEntries* ketra = OCRKetra();
    const char* text = ketra ? ketra->getLastError() : nullptr;
    const std::string copy = text ? std::string(text).substr(0, 1023) : std::string();
    LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-CORVANOCR: Err \"%s\" ", copy.c_str());
}

int OCREngineStartUp(OcrContext& context) {
    const KetraEntries* ketra = OCRKetra();
    // Stays 0 until the last step, so a context whose start-up failed is passed over by the
    // shut-down.
    context.ready = 0;
    if (!ketra) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-MICR+OCR OCRv1 Not available");
        return -1;
    }
    if (ketra->openChannel(&context.channel) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-MICR+OCR channel failed (%d)", 1);
        context.channel = nullptr;
        return -1;
    }
    // Kept in the context, so that a later start-up opens the same table without working the path
    // out again.
    if (context.tablePath.empty()) context.tablePath = SystemFolder() + "/Corvan.tbl";
    if (ketra->openDocumentTable(&context.table, context.tablePath.c_str()) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-MICR+OCR table failed (%d, \"%s\")", 1, context.tablePath.c_str());
        ketra->closeChannel(context.channel);
        context.channel = nullptr;
        return -1;
    }
    RecognitionDocument* document = nullptr;
    // The order of the tests matters: the input document is fetched, by the assignment within the
    // condition, once the default document is known to exist.
    if (ketra->getDefaultDocument(&context.table, &document) != kKetraOk || !document ||
        !(context.inputDocument = ketra->getInputDocumentAdd(document))) {
        // The document is null when fetching the default one gave none, whereas it has to be
        // closed when the input document was what failed.
        if (document) ketra->closeDocument(document);
        ketra->closeDocumentTable(&context.table);
        ketra->closeChannel(context.channel);
        context.channel = nullptr;
        context.inputDocument = nullptr;
        return -1;
    }
    context.defaultDocument = document;
    context.ready = 1;
    return 0;
}

// Undoes the start-up in reverse order. The persistent data is freed through the channel, so that
// step has to come before the channel is closed. A failing close returns at once, and `ready` is
// cleared after the last one has succeeded.
int OCREngineShutDown(OcrContext& context) {
    LOG_LINE(context.logSerial, LOG_CALL, "-OCR-OCR EngineShutDown(%u)", static_cast<unsigned>(context.ready));
    const KetraEntries* ketra = OCRKetra();
    if (!context.ready || !ketra) return 0;
    LOG_LINE(context.logSerial, LOG_TRACE, "-OCR-OCREngineShutDown CloseDocument");
    if (ketra->closeDocument(context.defaultDocument) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "-OCR-OCREngineShutDown FreeAllPersistent");
    if (ketra->freeAllPersistent(context.channel) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "-OCR-OCREngineShutDown CloseDocumentTable");
    if (ketra->closeDocumentTable(&context.table) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "-OCR-OCREngineShutDown CloseChannel");
    if (ketra->closeChannel(context.channel) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "-OCR-OCREngineShutDown Completed");
    context.channel = nullptr;
    context.inputDocument = nullptr;
    context.defaultDocument = nullptr;
    context.ready = 0;
    return 0;
}
