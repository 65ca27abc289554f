// The session interface: engine start-up, sessions and their settings, the passes over one
// image, and the answers about the result.
#include "glyptor/GlyptorMain.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <opencv2/imgproc.hpp>
#include <openssl/crypto.h>

#include "TimeProfile.h"
#include "common/PerformanceTimer.h"
#include "glyptor/Binarize.h"
#include "glyptor/DeNoise.h"
#include "glyptor/GlyptorDeSkew.h"
#include "glyptor/GlyptorLocalize.h"
#include "glyptor/GlyptorUtilities.h"
#include "glyptor/Recognize.h"
#include "glyptor/Segment.h"

namespace {

constexpr int kWorkingDpi = kWorkingResolution;

void Info(SSessionData& session, const char* text, const char* operation = "ProcessImage") {
    session.log.Log({1, text}, operation);
}
void Warning(SSessionData& session, const char* text, const char* operation = "ProcessImage") {
    session.log.Log({2, text}, operation);
}
void Error(SSessionData& session, const char* text, const char* operation = "ProcessImage") {
    session.log.Log({3, text}, operation);
}

bool EndsWith(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

Glyptor_SImageData* NewWorkImage(const Glyptor_SImageData& normalised) {
    auto* image = new (std::nothrow) Glyptor_SImageData;
    if (!image) return nullptr;
    image->height = CGlyptorMain::kBandRows;
    image->width = normalised.width;
    image->stride = normalised.stride;
    image->bitsPerPixel = 8;
    image->puchImageData = new (std::nothrow) uint8_t[static_cast<size_t>(normalised.stride) * CGlyptorMain::kBandRows];
    if (!image->puchImageData) {
        delete image;
        return nullptr;
    }
    std::memset(image->puchImageData, 255, static_cast<size_t>(normalised.stride) * CGlyptorMain::kBandRows);
    return image;
}

void FreeWorkImage(Glyptor_SImageData*& image) {
    if (!image) return;
    delete[] image->puchImageData;
    delete image;
    image = nullptr;
}

// Copies the result of the pass just read into its pass record.
void KeepPass(const stResultData& result, SPassResult& pass) {
    pass.nFont = result.nFont;
    pass.fSkew = result.fSkew;
    pass.nNoOfSymbols = result.nNoOfSymbols;
    pass.nLineConfidence = result.nLineConfidence;
    std::memcpy(pass.pstSymbols, result.pstSymbols, sizeof(SSymbolData) * static_cast<size_t>(result.nNoOfSymbols));
    std::memcpy(pass.pchText, result.pchText, static_cast<size_t>(result.nNoOfSymbols));
}

}  // namespace

CGlyptorMain::CGlyptorMain() {
    try {
        EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
        ready_ = true;
        // OpenSSL is set up here, before the init thread uses it: its clean-up at the process's
        // exit is then registered before this object's destructor and so runs after the
        // destructor has joined the thread. Set up by the thread, it ran first, under a thread
        // still reading the parameter files (a process that ends right after loading).
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        try {
            initThread_ = std::thread(InitThread, this);
        } catch (const std::system_error& e) {
            LOG_LINE(0, LOG_ERROR, "--TMICR Failing to start InitThread (Err=%d)", e.code().value());
            ready_ = false;
            std::lock_guard<std::mutex> lock(initMutex_);
            initialised_ = true;
        }
        LOG_LINE(0, LOG_MESS, "--TMICR - MICR+OCR engine version %s", kVersion);
    } catch (...) {
        LOG_LINE(0, LOG_ERROR, "--TMICR - Failing to load MICR+OCR engine");
        ready_ = false;
    }
}

CGlyptorMain::~CGlyptorMain() {
    if (initThread_.joinable()) initThread_.join();
    delete noise_.load();
    delete skew_.load();
    delete localize_.load();
    delete segment_.load();
    delete binarize_.load();
    delete recognise_.load();
    for (SSessionData* session : sessions_) FreeSession(session);
    if (EventLogger::IsCreated()) EventLogger::Destroy();
}

void CGlyptorMain::InitThread(CGlyptorMain* engine) { engine->Initialise(); }

void CGlyptorMain::Initialise() {
    LOG_LINE(0, LOG_MESS, "--TMICR - MICR+OCR init engine start");
    const PerformanceTimer timer;
    try {
        skew_.store(new CGlyptorDeSkew, std::memory_order_release);
        noise_.store(new CDeNoise, std::memory_order_release);
        localize_.store(new CGlyptorLocalize, std::memory_order_release);
        recognise_.store(new CRecognize, std::memory_order_release);
        segment_.store(new CSegment(*recognise_.load(std::memory_order_acquire)), std::memory_order_release);
        binarize_.store(new CBinarize, std::memory_order_release);
        LOG_LINE(0, LOG_MESS, "--TMICR - MICR+OCR init engine completed (%.1f ms)", timer.ElapsedMs());
    } catch (const std::exception& e) {
        LOG_LINE(0, LOG_ERROR, "--TMICR - Failing to init MICR+OCR engine: %s", e.what());
        ready_ = false;
    } catch (...) {
        LOG_LINE(0, LOG_ERROR, "--TMICR - Failing to init MICR+OCR engine");
        ready_ = false;
    }
    // This thread is done with OpenSSL (the parameter files' key): its state is freed now. Left
    // to the thread's exit, it leaks when the process ends first (a host that exits right after
    // opening a session): OpenSSL's clean-up at the process's exit drops the thread's handler.
    OPENSSL_thread_stop();
    std::lock_guard<std::mutex> lock(initMutex_);
    initialised_ = true;
    initDone_.notify_all();
}

bool CGlyptorMain::WaitUntilInitialised() {
    std::unique_lock<std::mutex> lock(initMutex_);
    initDone_.wait(lock, [this] { return initialised_; });
    return ready_;
}

int CGlyptorMain::GetVectIndexForMICRSessionHandle(unsigned handle, int* index) const {
    const unsigned slot = handle - kFirstHandle;
    if (slot < sessions_.size() && sessions_[slot] && sessions_[slot]->nInUse == 1) {
        if (index) *index = static_cast<int>(slot);
        return 0;
    }
    if (index) *index = -1;
    return 1;
}

SSessionData* CGlyptorMain::Session(unsigned handle) const {
    int index = -1;
    return GetVectIndexForMICRSessionHandle(handle, &index) == 0 ? sessions_[static_cast<size_t>(index)] : nullptr;
}

Glyptor_Status CGlyptorMain::InitializeSessionData(SSessionData* session) {
    *session = SSessionData{};
    return Glyptor_SUCCESS;
}

void CGlyptorMain::FreeSession(SSessionData* session) {
    if (!session) return;
    delete[] session->stResult.pstSymbols;
    delete[] session->stResult.pchText;
    delete[] session->stPass0.pstSymbols;
    delete[] session->stPass0.pchText;
    delete[] session->stPass1.pstSymbols;
    delete[] session->stPass1.pchText;
    for (Glyptor_SImageData** image : {&session->stResult.pstImage1, &session->stResult.pstImage2,
                                       &session->stResult.pstImage3, &session->stResult.pstImage4})
        FreeWorkImage(*image);
    delete session;
}

Glyptor_Status CGlyptorMain::OpenSession(unsigned* handle) {
    // Whether the engine started is known once its loading has finished.
    if (!WaitUntilInitialised()) return Glyptor_NOT_READY;
    if (!handle) return Glyptor_FAILURE;
    try {
        auto* session = new SSessionData;
        InitializeSessionData(session);
        session->stResult.pstSymbols = new SSymbolData[kMaxSymbols];
        session->stResult.pchText = new char[kMaxSymbols]();
        session->stPass0.pstSymbols = new SSymbolData[kMaxSymbols];
        session->stPass0.pchText = new char[kMaxSymbols]();
        session->stPass1.pstSymbols = new SSymbolData[kMaxSymbols];
        session->stPass1.pchText = new char[kMaxSymbols]();
        size_t slot = 0;
        while (slot < sessions_.size() && sessions_[slot] && sessions_[slot]->nInUse == 1) ++slot;
        if (slot == sessions_.size()) {
            sessions_.push_back(session);
        } else {
            FreeSession(sessions_[slot]);
            sessions_[slot] = session;
        }
        session->nHandle = static_cast<int32_t>(slot + kFirstHandle);
        *handle = static_cast<unsigned>(session->nHandle);
        return Glyptor_SUCCESS;
    } catch (const std::bad_alloc&) {
        return Glyptor_FAILURE;
    }
}

Glyptor_Status CGlyptorMain::CloseSession(unsigned handle) {
    int index = -1;
    if (GetVectIndexForMICRSessionHandle(handle, &index) != 0) return Glyptor_FAILURE;
    sessions_[static_cast<size_t>(index)]->nInUse = 0;
    FreeSession(sessions_[static_cast<size_t>(index)]);
    sessions_[static_cast<size_t>(index)] = nullptr;
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorMain::SetOCRProcessingParameters(unsigned handle, uint8_t type, const void* value) {
    SSessionData* session = Session(handle);
    if (!value || !session) return Glyptor_FAILURE;
    SConfigParameters& config = session->stConfig;
    const auto byte = [&] { return *static_cast<const uint8_t*>(value); };
    const auto integer = [&] {
        int32_t v = 0;
        std::memcpy(&v, value, sizeof(v));
        return v;
    };
    const char* message = nullptr;
    switch (type) {
        case 0: config.bSkewCorrection = byte(), message = "Skew Flag is set by user"; break;
        case 1: config.bUpsideDownSearch = byte(), message = "UpsideDownSearch Flag is set"; break;
        case 2: config.bNoiseRemoval = byte(), message = "Denoise Flag is set by user"; break;
        case 3: config.nFontType = integer(), message = "Font Type is set by user"; break;
        case 4: session->nResolution = integer(), message = "DPI is set by user"; break;
        case 5: config.nCharConfidence = integer(), message = "Character confidence is set by user"; break;
        case 6: config.nRecogMethodE13B = integer(), message = "Recognition method is chosen by user"; break;
        case 7: config.nRecogMethodCMC7 = integer(), message = "Recognition method is choosen by user"; break;
        case 8: config.bBinarization = byte(), message = "Binarize Flag is set by user"; break;
        default: Warning(*session, "unknown parameter type", "SetOCRProcessingParameters"); return Glyptor_SUCCESS;
    }
    Info(*session, message, "SetOCRProcessingParameters");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorMain::InitializeImageMemory(SSessionData* session, const Glyptor_SImageData& normalised) {
    stResultData& result = session->stResult;
    result.pstImage1 = NewWorkImage(normalised);
    result.pstImage2 = NewWorkImage(normalised);
    result.pstImage3 = NewWorkImage(normalised);
    if (session->stConfig.bUpsideDownSearch) result.pstImage4 = NewWorkImage(normalised);
    if (!result.pstImage1 || !result.pstImage2 || !result.pstImage3 ||
        (session->stConfig.bUpsideDownSearch && !result.pstImage4)) {
        ReleaseImageMemory(session);
        return Glyptor_FAILURE;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorMain::ReleaseImageMemory(SSessionData* session) {
    if (!session) return Glyptor_FAILURE;
    FreeWorkImage(session->stResult.pstImage1);
    FreeWorkImage(session->stResult.pstImage2);
    FreeWorkImage(session->stResult.pstImage3);
    FreeWorkImage(session->stResult.pstImage4);
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorMain::LoadInputImage(SSessionData* session, const char* input, unsigned kind, unsigned size) {
    if (!session || !input) return Glyptor_FAILURE;
    ReleaseImageMemory(session);
    Glyptor_SImageData decoded;
    decoded.resolution = static_cast<uint32_t>(session->nResolution);
    bool ok = CGlyptorUtilities::LoadImageFileToSImage(input, decoded, kind == 1 ? 1 : 2, size) == Glyptor_SUCCESS;
    if (!ok) LOG_LINE(0, LOG_ERROR, "--TMICR - ERROR in cpy_image_from_buffer");
    cv::Mat image;
    if (ok) {
        session->stConfig.bBinarization = decoded.bitsPerPixel == 1 ? 0 : 1;
        // Whatever the source's depth, the decoded pixels are one byte each, as work images are.
        decoded.bitsPerPixel = 8;
        image.create(static_cast<int>(decoded.height), static_cast<int>(decoded.width), CV_8UC1);
        ok = CGlyptorUtilities::CopyIntoIplImage(&decoded, image) == Glyptor_SUCCESS;
        if (!ok) LOG_LINE(0, LOG_ERROR, "--TMICR - ERROR the pointer iplSrcImg is NULL!");
    }
    if (!ok) LOG_LINE(0, LOG_ERROR, "--TMICR - ERROR in copy stImage to iplImage ");
    // The work resolution is 200 dpi; sizes are rounded up to multiples of 4.
    if (ok && session->nResolution != kWorkingDpi) {
        const double scale = session->nResolution == 0 ? 1.0 : static_cast<double>(kWorkingDpi) / session->nResolution;
        const auto roundUp = [](double value) { return (static_cast<int>(value) + 3) / 4 * 4; };
        const int width = std::max(4, roundUp(decoded.width * scale)),
                  height = std::max(4, roundUp(decoded.height * scale));
        cv::Mat resized;
        cv::resize(image, resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        image = resized;
        ok = CGlyptorUtilities::CopyFromIplImage(image, &decoded) == Glyptor_SUCCESS;
        if (!ok) LOG_LINE(0, LOG_ERROR, "--TMICR - ERROR in modifying DPI ");
    }
    if (ok) ok = InitializeImageMemory(session, decoded) == Glyptor_SUCCESS;
    if (!ok) LOG_LINE(0, LOG_ERROR, "--TMICR - ERROR in InitializeImageMemory() ");
    if (ok) {
        CGlyptorLocalize localize;
        ok = localize.FindROI(kWorkingDpi, &decoded, &session->stResult.pstImage1, session->log) == Glyptor_SUCCESS;
    }
    if (!ok) LOG_LINE(0, LOG_ERROR, "--TMICR - ERROR in FindROI() ");
    if (ok) {
        session->nBandOffset = static_cast<int32_t>(decoded.height) - static_cast<int>(kWorkingDpi * 0.7);
        if (Glyptor_SImageData* top = session->stResult.pstImage4) {
            const uint32_t rows = std::min<uint32_t>(top->height, decoded.height);
            const uint32_t width = std::min(top->width, decoded.width);
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(top->puchImageData + static_cast<size_t>(y) * top->stride,
                            decoded.puchImageData + static_cast<size_t>(y) * decoded.stride, width);
        }
    }
    CGlyptorUtilities::FreeImageMemory(decoded.puchImageData);
    return ok ? Glyptor_SUCCESS : Glyptor_FAILURE;
}

Glyptor_Status CGlyptorMain::ProcessImage(unsigned handle, const char* input, unsigned kind, char* text,
                                          unsigned* count, unsigned size) {
    if (!count) return Glyptor_FAILURE;
    const PerformanceTimer total;
    SSessionData* session = Session(handle);
    if (!session) return Glyptor_FAILURE;
    try {
        const int dpi = session->nResolution;
        bool accepted = input && text && (dpi == 100 || dpi == 200 || dpi == 300 || dpi == 600);
        if (accepted && kind == 1) {
            accepted = false;
            for (const char* extension : {"jpg", "JPG", "jpeg", "JPEG", "bmp", "BMP", "tif", "TIF", "tiff", "TIFF"})
                accepted = accepted || EndsWith(input, extension);
        } else if (accepted) {
            accepted = kind == 2 && size > 100;
        }
        if (!accepted || !WaitUntilInitialised()) {
            ReleaseImageMemory(session);
            return Glyptor_FAILURE;
        }
        const PerformanceTimer load;
        if (LoadInputImage(session, input, kind, size) != Glyptor_SUCCESS) {
            Error(*session, "LoadImage Failure");
            ReleaseImageMemory(session);
            return Glyptor_FAILURE;
        }
        const double loadMs = load.ElapsedMs();
        Glyptor_Status status = Glyptor_SUCCESS;
        const bool completed = ProcessPasses(*session, text, count, &status);
        if (completed) TimeProfile::Instance().Append(loadMs, total.ElapsedMs());
        ReleaseImageMemory(session);
        return completed ? status : Glyptor_FAILURE;
    } catch (const std::exception& e) {
        LOG_LINE(0, LOG_ERROR, "--CGlyptorMain::ProcessImage, caught exception: %s", e.what());
    } catch (...) {
        LOG_LINE(0, LOG_ERROR, "--CGlyptorMain::ProcessImage, caught exception...");
    }
    // A fault inside one session answers its error; the engine stays usable.
    session->stResult.nNoOfSymbols = 0;
    ReleaseImageMemory(session);
    return Glyptor_FAILURE;
}

bool CGlyptorMain::ProcessPasses(SSessionData& session, char* text, unsigned* count, Glyptor_Status* status) {
    const int passes = session.stConfig.bUpsideDownSearch ? 2 : 1;
    bool completed[2] = {false, false};
    Glyptor_Status statuses[2] = {Glyptor_SUCCESS, Glyptor_SUCCESS};
    for (int pass = 0; pass < passes; ++pass) {
        SPassResult& record = pass == 0 ? session.stPass0 : session.stPass1;
        record.nNoOfSymbols = 0;
        completed[pass] = ProcessPass(session, pass, &statuses[pass]);
    }
    // The reading kept is that of the pass that read the line with more confidence (the
    // turned pass on a tie): a pass that failed or found nothing does not lose the other's.
    int chosen = -1;
    double best = -1;
    for (int pass = 0; pass < passes; ++pass) {
        if (!completed[pass]) continue;
        const SPassResult& record = pass == 0 ? session.stPass0 : session.stPass1;
        double score = 0;
        for (int i = 0; i < record.nNoOfSymbols; ++i) score += record.pstSymbols[i].dConfidence;
        if (score >= best) {
            best = score;
            chosen = pass;
        }
    }
    if (chosen < 0) return false;
    const SPassResult& kept = chosen == 0 ? session.stPass0 : session.stPass1;
    stResultData& result = session.stResult;
    result.nFont = kept.nFont;
    result.fSkew = kept.fSkew;
    result.nNoOfSymbols = kept.nNoOfSymbols;
    result.nLineConfidence = kept.nLineConfidence;
    result.bCodelineFound = kept.nNoOfSymbols > 0 ? 1 : 0;
    std::memcpy(result.pstSymbols, kept.pstSymbols, sizeof(SSymbolData) * static_cast<size_t>(kept.nNoOfSymbols));
    std::memcpy(result.pchText, kept.pchText, static_cast<size_t>(kept.nNoOfSymbols));
    if (kept.bCodelineFound) {
        *count = static_cast<unsigned>(kept.nNoOfSymbols);
        for (int i = 0; i < kept.nNoOfSymbols; ++i) text[i] = kept.pstSymbols[i].chSymbol;
    }
    *status = statuses[chosen];
    return true;
}

bool CGlyptorMain::ProcessPass(SSessionData& session, int pass, Glyptor_Status* status) {
    stResultData& result = session.stResult;
    SConfigParameters& config = session.stConfig;
    SPassResult& passResult = pass == 0 ? session.stPass0 : session.stPass1;
    Glyptor_SImageData* band = result.pstImage1;
    CGlyptorDeSkew* skew = skew_.load(std::memory_order_acquire);
    CDeNoise* noise = noise_.load(std::memory_order_acquire);
    CGlyptorLocalize* localize = localize_.load(std::memory_order_acquire);
    CBinarize* binarize = binarize_.load(std::memory_order_acquire);
    CSegment* segment = segment_.load(std::memory_order_acquire);

    if (pass == 1) {
        CGlyptorDeSkew turn;
        if (turn.DeSkew(result.pstImage4, 180, band, session.log) == Glyptor_SUCCESS)
            Info(session, "Image is rotated for upside down search");
        else Error(session, "Image rotation failure for upside down search");
    }
    float angle = 0;
    passResult.bCodelineFound = 1;
    result.nNoOfSymbols = 0;
    for (Glyptor_SImageData* image : {result.pstImage2, result.pstImage3}) {
        image->height = band->height;
        image->width = band->width;
        image->stride = band->stride;
        image->bitsPerPixel = band->bitsPerPixel;
    }
    bool turned = false;
    if (config.bSkewCorrection && skew) {
        if (skew->GetSkew(0, band, &angle, session.log) == Glyptor_SUCCESS) {
            if (skew->DeSkew(band, -angle, result.pstImage2, session.log) == Glyptor_SUCCESS) {
                CGlyptorUtilities::CopyInImageToOutImg(result.pstImage2, result.pstImage3);
                turned = true;
            } else {
                Error(session, " DeSkew of image failed");
            }
        } else {
            Error(session, " Skew detection failed");
            angle = 0;
        }
    }
    if (!turned) {
        CGlyptorUtilities::CopyInImageToOutImg(band, result.pstImage3);
        CGlyptorUtilities::CopyInImageToOutImg(band, result.pstImage2);
    }
    result.fSkew = angle;

    if (config.nFontType != kFontCMC7 && config.bNoiseRemoval) {
        if (noise) {
            if (noise->RemoveNoise(1, result.pstImage2, band, session.log) == Glyptor_FAILURE) {
                Error(session, "Denoising is failed", "Process Image");
                return false;
            }
        } else {
            CGlyptorUtilities::CopyInImageToOutImg(result.pstImage2, band);
        }
    } else {
        CGlyptorUtilities::CopyInImageToOutImg(result.pstImage3, band);
    }

    SGlyptorRect region{0, 0, static_cast<int32_t>(result.pstImage2->height),
                        static_cast<int32_t>(result.pstImage2->width)};
    double factor = 1.0;
    if (localize) {
        *status = localize->LocalizeCodelinePhase1(kWorkingDpi, band, &region, &factor, session.log);
        if (*status == Glyptor_FAILURE) {
            Error(session, "Localize phase1 is failed", "Process Image");
            return false;
        }
    }
    if (region.nHeight == static_cast<int32_t>(band->height)) {
        Warning(session, "No MICR codeline");
        passResult.bCodelineFound = 0;
        result.bCodelineFound = 0;
        return true;
    }
    passResult.bCodelineFound = 1;
    result.bCodelineFound = 1;

    if (config.bBinarization) {
        if (binarize && binarize->Binarize(0, band, region, 0.4f, result.pstImage2, session.log) == Glyptor_FAILURE) {
            Error(session, "Binarization Failure");
            return false;
        }
    } else {
        CGlyptorUtilities::CopyInImageToOutImg(band, result.pstImage2);
    }

    std::vector<SGlyptorRect> whiteSpaces;
    std::unique_ptr<std::vector<SGlyptorRect>[]> fields;
    int fieldCount = 0, font = kFontE13B;
    if (!localize) return false;
    *status = localize->LocalizeCodelinePhase2(config, result.pstImage2, region, whiteSpaces, fields, fieldCount, &font,
                                               session.log);
    if (*status == Glyptor_FAILURE) {
        Error(session, "Localization phase2 Failure");
        return false;
    }
    result.nFont = config.nFontType == kFontDetect ? font : config.nFontType;
    if (!segment) return false;
    if (result.nFont == kFontE13B) {
        for (int f = fieldCount - 1; f >= 0 && *status == Glyptor_SUCCESS; --f) {
            if (fields[static_cast<size_t>(f)].empty()) continue;
            *status =
                segment->DoCharacterSegmentation(kWorkingDpi, 0, config.nRecogMethodE13B, result.pstImage3,
                                                 result.pstImage2, fields[static_cast<size_t>(f)], result, session.log);
            if (*status != Glyptor_SUCCESS) LOG_LINE(0, LOG_WARN, "--CGlyptorMain ::ProcessImage whitin FOR i = %i", f);
        }
        if (*status == Glyptor_FAILURE || whiteSpaces.empty()) {
            LOG_LINE(0, LOG_WARN, "--CGlyptorMain ::ProcessImage returning Glyptor_FAILURE");
            return false;
        }
    } else {
        if (whiteSpaces.empty()) {
            Error(session, "Count of White spaces is Zero");
            return false;
        }
        segment->DoCharacterSegmentationCMC7(kWorkingDpi, config.nRecogMethodCMC7, result.pstImage3, result.pstImage2,
                                             whiteSpaces, result, session.log);
    }
    double sum = 0;
    for (int i = 0; i < result.nNoOfSymbols; ++i) {
        result.pstSymbols[i].nYpos += session.nBandOffset;
        sum += static_cast<float>(result.pstSymbols[i].dConfidence);
    }
    result.nLineConfidence = result.nNoOfSymbols > 0 ? static_cast<int32_t>(sum / result.nNoOfSymbols) : 0;
    KeepPass(result, passResult);
    if (result.nNoOfSymbols == 0) result.bCodelineFound = 0;
    return true;
}

Glyptor_Status CGlyptorMain::GetNumberOfSymbolsRecognized(unsigned handle, unsigned* count) {
    SSessionData* session = Session(handle);
    if (!count || !session) return Glyptor_FAILURE;
    *count = static_cast<unsigned>(session->stResult.nNoOfSymbols);
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorMain::GetResultDetails(unsigned handle, unsigned index, unsigned code, void* out,
                                              unsigned* outSize) {
    SSessionData* session = Session(handle);
    if (!out || !outSize || !session) return Glyptor_FAILURE;
    const stResultData& result = session->stResult;
    const auto count = static_cast<unsigned>(result.nNoOfSymbols);
    const bool ofSymbol = code <= 4 || code == 6;
    if (ofSymbol && index >= count) return Glyptor_FAILURE;
    // Index 0 is always the leftmost character: E-13B is stored right to left.
    const SSymbolData* symbol =
        index < count ? &result.pstSymbols[result.nFont == kFontE13B ? count - 1 - index : index] : nullptr;
    // Boxes are measured at 200 dpi; the caller works in the input image's pixels.
    const auto scaled = [&](int32_t value) {
        int mapped = value;
        CGlyptorUtilities::MapFromInDPI2OutDPI(value, &mapped, kWorkingDpi, session->nResolution);
        return static_cast<int32_t>(mapped);
    };
    const auto put32 = [&](int32_t value, const char* message) {
        std::memcpy(out, &value, sizeof(value));
        *outSize = 4;
        Info(*session, message, "GetResultDetails");
    };
    switch (code) {
        case 0: put32(scaled(symbol->nXpos), " Symbol X-Position is returned: "); break;
        case 1: put32(scaled(symbol->nYpos), " Symbol Y-Position is returned: "); break;
        case 2: put32(scaled(symbol->nHeight), " Symbol Height is returned: "); break;
        case 3: put32(scaled(symbol->nWidth), " Symbol Width is returned: "); break;
        case 4: put32(static_cast<int32_t>(symbol->dConfidence), " Symbol Confidence is returned: "); break;
        case 5: put32(result.nLineConfidence, " Code Line confidence is returned: "); break;
        case 6:
            *static_cast<char*>(out) = symbol->chSymbol;
            *outSize = 1;
            Info(*session, " Symbol is recognized as: ", "GetResultDetails");
            break;
        case 7:
            std::memcpy(out, &result.fSkew, sizeof(float));
            *outSize = 4;
            Info(*session, " Image skew is returned: ", "GetResultDetails");
            break;
        case 8: put32(result.nFont == kFontE13B ? 1 : 2, " MICR Font Type is returned: "); break;
        default: Warning(*session, "Wrong input Parameter", "GetResultDetails"); return Glyptor_FAILURE;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorMain::StartLogging(unsigned handle, const char* folder) {
    return folder && Session(handle) ? Glyptor_SUCCESS : Glyptor_FAILURE;
}

Glyptor_Status CGlyptorMain::StopLogging(unsigned handle) {
    return Session(handle) ? Glyptor_SUCCESS : Glyptor_FAILURE;
}

int CGlyptorMain::SetLogCallback(EventLogger::LogCallback callback) {
    if (callback) {
        EventLogger::SetLogCallback(callback);
        LOG_LINE(0, LOG_CALL, "--TMICR - SetLogCallback(MICR+OCR,0x%p)", reinterpret_cast<void*>(callback));
        LOG_LINE(0, LOG_MESS, "--TMICR - MICR+OCR engine version %s", kVersion);
    } else {
        LOG_LINE(0, LOG_CALL, "--TMICR - SetLogCallback(MICR+OCR,0x%p)", nullptr);
        EventLogger::SetLogCallback(nullptr);
    }
    return 1;
}

int CGlyptorMain::TestGetSessionData(unsigned handle, SSessionData** session) {
    if (session) *session = Session(handle);
    return 0;
}
