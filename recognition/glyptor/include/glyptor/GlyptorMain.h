// The code-line reader's session interface: sessions over document images, each with its own
// settings, reading the E-13B or CMC-7 code line of one image at a time (a second pass on the
// image turned half round when asked) and answering symbol by symbol. One call at a time per
// engine object: the front end serialises its calls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/EventLogger.h"
#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class CBinarize;
class CDeNoise;
class CGlyptorDeSkew;
class CGlyptorLocalize;
class CRecognize;
class CSegment;

// One open session.
struct SSessionData {
    int32_t nHandle = -1;  // slot index + 2000
    int32_t nInUse = 1;
    SConfigParameters stConfig;
    int32_t nReserved = 0;
    stResultData stResult;
    SPassResult stPass0;
    SPassResult stPass1;
    CGlyptorLogger log;
    int32_t nBandOffset = 0;    // row of the 200-dpi image where the code-line band starts
    int32_t nResolution = 200;  // of the input image
};

class SORVEL_EXPORT CGlyptorMain {
public:
    static constexpr uint32_t kFirstHandle = 2000;
    static constexpr int kBandRows = 140;  // the code-line band at the working resolution
    static constexpr const char* kVersion = "1.2.6.0";

    // Opens the shared log and starts loading the stages (the recogniser's data) on a thread
    // of its own; calls that process an image wait until it has finished.
    CGlyptorMain();
    // Waits for the loading thread, frees the stages and any session still open.
    ~CGlyptorMain();
    CGlyptorMain(const CGlyptorMain&) = delete;
    CGlyptorMain& operator=(const CGlyptorMain&) = delete;

    // Waits for the loading to finish; Glyptor_NOT_READY when it failed. The lowest free slot
    // is reused.
    Glyptor_Status OpenSession(unsigned* handle);
    Glyptor_Status CloseSession(unsigned handle);
    // Types: 0 skew correction, 1 upside-down search, 2 noise removal, 8 binarisation (one
    // byte each); 3 font type, 4 resolution, 5 character confidence, 6 and 7 the recognition
    // methods of E-13B and CMC-7 (32-bit integers). Any other type stores nothing.
    Glyptor_Status SetOCRProcessingParameters(unsigned handle, uint8_t type, const void* value);
    // Reads the code line of an image: kind 1 a BMP, JPEG or TIFF file named by `input`, kind
    // 2 a BMP file image of `size` bytes. `text` (200 bytes) receives one character per symbol,
    // in the order they are stored (right to left for E-13B), and *count their number.
    Glyptor_Status ProcessImage(unsigned handle, const char* input, unsigned kind, char* text, unsigned* count,
                                unsigned size);
    Glyptor_Status GetNumberOfSymbolsRecognized(unsigned handle, unsigned* count);
    // Detail `code` of symbol `index` (0 the leftmost): 0 x, 1 y, 2 height, 3 width (in pixels
    // of the input image), 4 confidence, 5 line confidence (int 32), 6 the character (1 byte),
    // 7 skew (float degrees), 8 font (1 E-13B, 2 CMC-7). An index at or beyond the symbols
    // read answers failure for the symbol's own details.
    Glyptor_Status GetResultDetails(unsigned handle, unsigned index, unsigned code, void* out, unsigned* outSize);
    Glyptor_Status StartLogging(unsigned handle, const char* folder);
    Glyptor_Status StopLogging(unsigned handle);
    // Hands the host's callback to the shared log (null clears it); answers 1.
    int SetLogCallback(EventLogger::LogCallback callback);
    // The session record of a valid handle, else null; answers 0.
    int TestGetSessionData(unsigned handle, SSessionData** session);

    // Decodes the input, normalises it to 200 dpi, cuts the code-line band into work image 1
    // (and the top band into work image 4 for the upside-down pass).
    Glyptor_Status LoadInputImage(SSessionData* session, const char* input, unsigned kind, unsigned size);

private:
    static void InitThread(CGlyptorMain* engine);
    void Initialise();
    bool WaitUntilInitialised();
    // The slot of a valid handle: 0, or 1 with *index -1.
    int GetVectIndexForMICRSessionHandle(unsigned handle, int* index) const;
    SSessionData* Session(unsigned handle) const;
    Glyptor_Status InitializeSessionData(SSessionData* session);
    Glyptor_Status InitializeImageMemory(SSessionData* session, const Glyptor_SImageData& normalised);
    Glyptor_Status ReleaseImageMemory(SSessionData* session);
    // The passes over the loaded image and the choice of the reading kept; false when no pass
    // came to its end. *status receives the last stage's status of the pass kept.
    bool ProcessPasses(SSessionData& session, char* text, unsigned* count, Glyptor_Status* status);
    // Reads one pass of the band in work image 1 into its pass record; false when it ended in
    // failure.
    bool ProcessPass(SSessionData& session, int pass, Glyptor_Status* status);
    static void FreeSession(SSessionData* session);

    std::atomic<CGlyptorDeSkew*> skew_{nullptr};
    std::atomic<CDeNoise*> noise_{nullptr};
    std::atomic<CGlyptorLocalize*> localize_{nullptr};
    std::atomic<CBinarize*> binarize_{nullptr};
    std::atomic<CSegment*> segment_{nullptr};
    std::atomic<CRecognize*> recognise_{nullptr};
    std::vector<SSessionData*> sessions_;
    std::atomic<bool> ready_{false};

    std::mutex initMutex_;
    std::condition_variable initDone_;
    bool initialised_ = false;  // the loading thread has finished, well or not
    std::thread initThread_;
};
