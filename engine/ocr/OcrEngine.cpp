// The engine-wide loading and release of the recognition libraries.
#include "ocr/OcrEngine.h"

#include <cstring>
#include <mutex>
#include <string>

#include "ocr/BarcodeLibrary.h"
#include "ocr/OcrKitLibrary.h"
#include "platform/clocked_sync.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "settings/RecognitionGlue.h"

namespace {

// Keeps the recognition libraries and the neural reader's models in one shared record, which the
// accessors at the end hand out. Start-up and exit hold its mutex throughout; the wait for the
// magnetic models takes it only to look for a loading thread, then blocks on the signal. Start-up
// loads the OCR kit, starts the neural reader's model loading and then turns to the barcode
// library; exit ends the models before it frees the library they run on.
struct RecognitionState {
    std::mutex mutex;
    // Set once the magnetic models are settled; Reset before each loading.
    platform::Signal varnekSetUp;
    HMODULE varnek = nullptr;
    VarnekEntries varnekEntries;
    CVarnekModels models;
    CBarcodeLibrary barcodes;
    COcrKitLibrary ocrKit;
};

// Built on the first call, which the language makes thread-safe, and kept until the process ends,
// so references to its members stay valid after an exit.
RecognitionState& State() {
    static RecognitionState state;
    return state;
}

// The folder of the model folders: "CorvanOCRParms" beside the loaded neural reader.
std::string ModelRoot(HMODULE varnek) {
    char path[MAX_PATH] = {};
    if (!GetModuleFileName(varnek, path, sizeof path)) return std::string();
    std::string root = path;
    const size_t slash = root.rfind('/');
    // Keeps everything up to the last slash: "/opt/kit/reader.so" leaves "/opt/kit/". A path
    // without a slash is emptied, which makes the result relative.
    root.erase(slash == std::string::npos ? 0 : slash + 1);
    return root + "CorvanOCRParms/";
}

// Loads and binds the neural reader and starts its model loading; without the library or its
// names the magnetic stage is settled with no model.
void LoadVarnek(RecognitionState& s) {
    if (s.varnek && s.models.ThreadExists()) return;  // loaded by an earlier start-up
    s.varnekSetUp.Reset();
    s.models.Reset();
    if (!s.varnek) s.varnek = OCRLoadLibrary("Varnek.dll");
    if (!s.varnek) {
        LOG_LINE(0, LOG_ERROR, "-OCR-VARNEK OCR Library loading failed (Err = %u)", GetLastError());
        s.models.Settle(0, s.varnekSetUp);
        return;
    }
    // After a failed binding the handle is kept, so exit still frees it and a later start-up binds
    // again without loading.
    if (!s.varnekEntries.Bind(s.varnek)) {
        LOG_LINE(0, LOG_ERROR, "-OCR-VARNEK Get Procedure Address failed");
        s.models.Settle(0, s.varnekSetUp);
        return;
    }
    s.models.Begin(s.varnekEntries, ModelRoot(s.varnek), s.varnekSetUp);
}

}  // namespace

int OCREngineInit() {
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineInit()");
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Held back until LoadVarnek has run, so a kit with missing names does not stop the neural
    // reader from starting; it does skip the barcode library below.
    const bool kitBound = s.ocrKit.Load();
    LoadVarnek(s);
    if (!kitBound || !s.barcodes.Load()) {
        LOG_LINE(0, LOG_ERROR, "-OCR-Get Procedure Address failed");
        return 0;
    }
    return s.varnek || s.ocrKit.Loaded() || s.barcodes.Loaded() ? 1 : 0;
}

int OCREngineExit() {
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineExit()");
    RecognitionState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    int result = 1;
    s.models.End();
    if (s.varnek) {
        result = FreeLibrary(s.varnek);
        if (!result) LOG_LINE(0, LOG_ERROR, "-OCR-FreeVarnekOCRlibrary failed");
        s.varnek = nullptr;
        s.varnekEntries = VarnekEntries();
    }
    if (s.ocrKit.Loaded()) result = s.ocrKit.Release();
    if (s.barcodes.Loaded()) result = s.barcodes.Release();
    LOG_LINE(0, LOG_CALL, "-OCR-OCREngineExit(%d)", result);
    return result;
}

void OCRWaitForVarnekSetUp() {
    RecognitionState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Without a thread the unlimited wait below might find nobody to set the signal.
        if (!s.models.ThreadExists()) return;
    }
    // Outside the lock: the engine's exit takes it to end the loading.
    s.varnekSetUp.WaitFor(INFINITE);
}

int OCRMagneticFontCount() { return State().models.MagneticFonts(); }

int OCRIsVarnekMicrFontReady(int micrFont) {
    // 0 marks a font other than these two, and Session is then not asked.
    const int font = micrFont == 3 ? CVarnekModels::kE13b : micrFont == 4 ? CVarnekModels::kCmc7 : 0;
    return font && State().models.Session(font) != -1 ? 1 : 0;
}

int OCRIsVarnekFontReady(int font) { return State().models.Session(font) != -1 ? 1 : 0; }

int OCRIsVuvadLoaded() { return State().ocrKit.Loaded() ? 1 : 0; }
int OCRIsSoftekLoaded() { return State().barcodes.Loaded() ? 1 : 0; }

int OCRCountRejects(const char* text, int length) {
    if (!text || length <= 0) return 0;
    int rejects = 0;
    // Stops at a terminator before `length`. Only '?' counts, not another reject symbol: "1?2?"
    // with length 3 gives 1.
    for (int i = 0; i < length && text[i]; ++i) rejects += text[i] == '?';
    return rejects;
}

const VarnekEntries& OCRVarnek() { return State().varnekEntries; }
const CVarnekModels& OCRVarnekModels() { return State().models; }
CBarcodeLibrary& OCRBarcodeLibrary() { return State().barcodes; }
COcrKitLibrary& OCROcrKit() { return State().ocrKit; }
