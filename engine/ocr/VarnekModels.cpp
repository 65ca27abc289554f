// The neural reader's model loading: sessions, model folders and reading areas per font.
#include "ocr/VarnekModels.h"

#include <chrono>

#include "common/EventLogger.h"

namespace {

struct FontModel {
    const char* folder;
    const char* name;  // in the log
};
// By font code 1 to 11.
constexpr FontModel kModels[CVarnekModels::kFonts] = {
    {"model_e13b", "E13B"},
    {"model_cmc7", "CMC7"},
    {"model_ocrb_alpha", "OCRB ALPHANUM"},
    {"model_ocrb_numeric", "OCRB NUM"},
    {"model_uperf_numeric", "UPERF NUM"},
    {"model_uperf_letter", "UPERF LETTER"},
    {"model_uperf_alphanum", "UPERF ALPHANUM"},
    {"model_genfont_numeric", "GEN NUM"},
    {"model_genfont_letter", "GEN LETTER"},
    {"model_genfont_alphanum", "GEN ALPHANUM"},
    {"model_recipient", "BEN CHECK"},
};

// Sessions open in this order; the field fonts are configured in font order after the two
// magnetic ones.
constexpr int kOpenOrder[] = {3, 4, 1, 2, 5, 6, 7, 8, 9, 10, 11};
constexpr int kFieldFonts[] = {3, 4, 5, 6, 7, 8, 9, 10, 11};

bool ValidFont(int font) { return font >= 1 && font <= CVarnekModels::kFonts; }

}  // namespace

CVarnekModels::CVarnekModels() { Reset(); }

void CVarnekModels::Reset() {
    for (std::atomic<int>& session : sessions_) session = -1;
    for (auto& areas : areas_)
        for (std::atomic<int>& area : areas) area = -1;
    magneticFonts_ = -1;
    ready_ = false;
    stop_ = false;
}

bool CVarnekModels::Begin(const VarnekEntries& entries, const std::string& modelRoot, platform::Signal& setUp) {
    entries_ = entries;
    modelRoot_ = modelRoot;
    setUp_ = &setUp;
    stop_ = false;
    if (thread_.Start("VarnekLoad", [this] { Load(); })) return true;
    Settle(0, setUp);
    return false;
}

void CVarnekModels::Settle(int count, platform::Signal& setUp) {
    magneticFonts_ = count;
    setUp.Set();
}

void CVarnekModels::End() {
    stop_ = true;
    if (thread_.Started()) {
        const unsigned id = thread_.Id();
        LOG_LINE(0, LOG_MESS, "-OCR-Waiting for VarnekLoadThread to finish (0x%x)", id);
        thread_.Join();
        LOG_LINE(0, LOG_MESS, "-OCR-VarnekLoadThread completed (0x%x)", id);
    }
    CloseAll();
    ready_ = false;
    entries_ = VarnekEntries();
}

int CVarnekModels::Session(int font) const { return ValidFont(font) ? sessions_[font - 1].load() : -1; }

int CVarnekModels::Area(int font, int which) const {
    return ValidFont(font) && (which == 0 || which == 1) ? areas_[font - 1][which].load() : -1;
}

void CVarnekModels::Load() {
    LOG_LINE(0, LOG_CALL, "-OCR-[VARNEK]: Starting VarnekLoadThread...");
    const auto start = std::chrono::steady_clock::now();
    bool allocated = true;
    for (int font : kOpenOrder) {
        sessions_[font - 1] = entries_.openSession(font);
        allocated = allocated && sessions_[font - 1] != -1;
    }
    if (!allocated) {
        LOG_LINE(0, LOG_ERROR, "-OCR-[VARNEK]: Cannot allocate font modules");
        CloseAll();
        Settle(0, *setUp_);
    } else {
        int magnetic = 0;
        for (int font : {kCmc7, kE13b}) {
            if (!Configure(font)) continue;
            ++magnetic;
            if (font == kCmc7) {
                AddArea(font, 0, 0, 0, 1, 1, 1, 1);
                AddArea(font, 1, -10, 0, 1, 1, 1, 1);
            } else {
                AddArea(font, 0, 0, 0, 1, 1, 1, 1);
                AddArea(font, 1, -10, 0, 5, 5, 1, 1);
            }
        }
        Settle(magnetic, *setUp_);
        for (int font : kFieldFonts)
            if (Configure(font)) AddArea(font, 0, 0, 0, 1, 1, 1, 1);
    }
    bool any = false;
    for (const std::atomic<int>& session : sessions_) any = any || session != -1;
    if (!any) LOG_LINE(0, LOG_ERROR, "-OCR-[VARNEK]: Unable to find at least one model!");
    else ready_ = true;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LOG_LINE(0, LOG_RETURN, "-OCR-[VARNEK]: ...End of VarnekLoadThread(%u) %.1f ms", 0u, ms);
}

bool CVarnekModels::Configure(int font) {
    std::atomic<int>& session = sessions_[font - 1];
    if (session == -1) return false;
    const FontModel& model = kModels[font - 1];
    // A model skipped at a stop is closed like one that is missing, without a log line.
    if (stop_) {
        entries_.closeSession(session.exchange(-1));
        return false;
    }
    const std::string folder = modelRoot_ + model.folder;
    const bool fits = folder.size() < MAX_PATH;
    if (!fits || entries_.setConfigFolder(session, folder.c_str(), static_cast<int>(folder.size())) != 0) {
        entries_.closeSession(session.exchange(-1));
        LOG_LINE(0, LOG_ERROR, "-OCR-[VARNEK]: Unable to find %s font model in dir %s", model.name, modelRoot_.c_str());
        return false;
    }
    LOG_LINE(0, LOG_MESS, "-OCR-[VARNEK]: Loaded %s font", model.name);
    return true;
}

void CVarnekModels::AddArea(int font, int which, int height, int width, int left, int right, int top, int bottom) {
    areas_[font - 1][which] = entries_.addRectTextEx(sessions_[font - 1], height, width, left, right, top, bottom);
}

void CVarnekModels::CloseAll() {
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const int session = sessions_[i].exchange(-1);
        if (session != -1 && entries_.closeSession) entries_.closeSession(session);
        for (std::atomic<int>& area : areas_[i]) area = -1;
    }
}
