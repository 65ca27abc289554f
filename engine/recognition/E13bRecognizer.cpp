// The E-13B recogniser's stages, its module-wide tables and the last result details.
#include "recognition/E13bRecognizer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "recognition/E13bClassifier.h"
#include "recognition/E13bFraming.h"
#include "recognition/TrainingSets.h"
#include "recognition/VostralLog.h"
#include "recognition/WaveformFilters.h"

namespace {

using trelvin::CE13bClassifier;
using trelvin::CharacterFrame;
using trelvin::FrameVerdict;

constexpr uint32_t kFrame = 100;
constexpr uint32_t kPitch = 115;  // samples per character position when counting spaces
constexpr int kStretch = 7;       // percent, for the retries of rejected frames

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The line's character pitch in samples: the middle of the distances between neighbouring
// frames that are one position apart at any speed the transport runs (kPitch when none is).
uint32_t LinePitch(const std::vector<CharacterFrame>& frames) {
    std::vector<uint32_t> distances;
    for (size_t i = 1; i < frames.size(); ++i) {
        const uint32_t d = frames[i].start - frames[i - 1].start;
        if (d >= 100 && d <= 150) distances.push_back(d);
    }
    if (distances.empty()) return kPitch;
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return distances[distances.size() / 2];
}

// The report mode 4 files, in the folder of the device's debug file.
class EvaluationFiles {
public:
    explicit EvaluationFiles(const char* debugFile)
        : folder_(debugFile ? std::filesystem::path(debugFile).parent_path() : std::filesystem::path()) {}

    // The Gaussian terms of the best class of one frame; a file that cannot be written is skipped.
    void Terms(bool first, const double* terms) {
        File file = Open("valutazioni.txt", first);
        if (!file) return;
        for (int i = 0; i < 99; ++i) std::fprintf(file.get(), "%.2lf\n", terms[i]);
        std::fprintf(file.get(), "=\n");
    }

    // One frame's samples: to Frame_<n>.txt when asked, and to frame.txt. 0, −1 or −14.
    int Frame(bool first, uint32_t number, bool perFrameFile, const double* frame, uint32_t logId) {
        if (perFrameFile) {
            File dump = Open("Frame_" + std::to_string(number) + ".txt", false);
            if (!dump) return -1;
            for (uint32_t k = 0; k < kFrame; ++k) std::fprintf(dump.get(), "%.2lf\t", frame[k]);
            std::fprintf(dump.get(), "\n");
        }
        File summary = Open("frame.txt", first);
        if (!summary) return -14;
        for (uint32_t k = 0; k < kFrame; ++k) std::fprintf(summary.get(), "%.0lf\n", frame[k]);
        std::fprintf(summary.get(), "\n=\n");
        VST_LOG(logId, "ErrorFrameFiles %d\n", errno);
        return 0;
    }

private:
    File Open(const std::string& name, bool create) const {
        return File(std::fopen((folder_ / name).c_str(), create ? "w" : "a"), std::fclose);
    }

    std::filesystem::path folder_;
};

class CE13bRecognizer {
public:
    int Read(double* samples, uint32_t count, char* line, uint32_t maxFrames, char rejectSymbol, int reportMode,
             const char* debugFile, int spacesMode, int highPass, int frameDump, int frameDumpSelect, int smoothing,
             uint32_t family, uint32_t headVersion, uint32_t matrixVersion, uint32_t logId, uint32_t* endPosition,
             int leadingSpaces, bool retryRejects);
    int Details(char* gaussianCharacters, int32_t* gaussianScores, char* nearestCharacters, int32_t* nearestScores,
                int32_t* count) const;

private:
    char Retry(const CE13bClassifier& classifier, const double* samples, uint32_t count, const CharacterFrame& frame,
               uint32_t index, char rejectSymbol, uint32_t logId) const;
    void ReportReject(const CharacterFrame& frame, const FrameVerdict& verdict, const double* x, uint32_t logId) const;
    void ClearDetails();

    trelvin::CE13bFramer framer_;
    bool detailsRecorded_ = false;
    uint32_t lastFrame_ = 0;
    std::array<char, kVstMaxDetailFrames> gaussianCharacters_{};
    std::array<int32_t, kVstMaxDetailFrames> gaussianScores_{};
    std::array<char, kVstMaxDetailFrames> nearestCharacters_{};
    std::array<int32_t, kVstMaxDetailFrames> nearestScores_{};
};

std::mutex g_recognizerMutex;
CE13bRecognizer g_recognizer;

void CE13bRecognizer::ClearDetails() {
    gaussianCharacters_.fill(' ');
    nearestCharacters_.fill(' ');
    gaussianScores_.fill(-1);
    nearestScores_.fill(-1);
}

char CE13bRecognizer::Retry(const CE13bClassifier& classifier, const double* samples, uint32_t count,
                            const CharacterFrame& frame, uint32_t index, char rejectSymbol, uint32_t logId) const {
    double stretched[kFrame];
    VST_LOG(logId, "Modification STR L char : %u", index);
    trelvin::VstResampleFrame(samples, count, frame.start, kStretch, stretched);
    const char longer = classifier.Classify(stretched, rejectSymbol, false).character;
    VST_LOG(logId, "Modification STR S char : %u", index);
    trelvin::VstResampleFrame(samples, count, frame.start, -kStretch, stretched);
    const char shorter = classifier.Classify(stretched, rejectSymbol, false).character;
    if (longer == shorter || shorter == rejectSymbol) return longer;
    if (longer == rejectSymbol) return shorter;
    return rejectSymbol;
}

void CE13bRecognizer::ReportReject(const CharacterFrame& frame, const FrameVerdict& verdict, const double* x,
                                   uint32_t logId) const {
    const std::string indent(52, ' ');
    const trelvin::CandidateReport& r = verdict.report;
    char head[512];
    std::snprintf(
        head, sizeof head,
        "MICR REJECT:\n%sFRAME LIMITS : %lu - %lu\n%sRESULTS      : '%c' %d - '%c' %d - '%c' %d - '%c' %d\n%s",
        indent.c_str(), static_cast<unsigned long>(frame.start), static_cast<unsigned long>(frame.end), indent.c_str(),
        r.character[0], r.score[0], r.character[1], r.score[1], r.character[2], r.score[2], r.character[3], r.score[3],
        indent.c_str());
    std::string text = head;
    for (uint32_t k = 0; k < kFrame; ++k) {
        char value[32];
        std::snprintf(value, sizeof value, "%.1f\t", x[k]);
        text += value;
    }
    VST_LOG(logId, "%s", text.c_str());
}

int CE13bRecognizer::Read(double* samples, uint32_t count, char* line, uint32_t maxFrames, char rejectSymbol,
                          int reportMode, const char* debugFile, int spacesMode, int highPass, int frameDump,
                          int frameDumpSelect, int smoothing, uint32_t family, uint32_t headVersion,
                          uint32_t matrixVersion, uint32_t logId, uint32_t* endPosition, int leadingSpaces,
                          bool retryRejects) {
    const VstTables held = VstTablesFor(family, headVersion, matrixVersion, logId);  // kept while recognising
    const trelvin::TrainingTables* tables = held.tables;
    if (!tables || !samples || !line) return -1;
    line[0] = '\0';
    detailsRecorded_ = false;
    if (count == 0) return -10;

    VST_LOG(logId, highPass ? "TRELVin : HPF Activated" : "TRELVin : HPF Not Activated");
    if (highPass)
        if (const int result = VstHighPassFilter(samples, count); result < 0) return result;
    if (smoothing)
        if (const int result = VstSmoothWaveform(samples, count); result < 0) return result;

    const bool record = reportMode == 2 || reportMode == 3 || reportMode == 4;
    const bool evaluate = reportMode == 4 && debugFile;
    try {
        if (const int result = framer_.FindCharacterFrames(samples, count); result < 0) return result;
    } catch (const std::bad_alloc&) {
        return -9;
    }
    const std::vector<CharacterFrame>& frames = framer_.Frames();
    if (frames.size() > maxFrames) return -1;
    if (record) ClearDetails();

    EvaluationFiles files(debugFile);
    const CE13bClassifier classifier(*tables, family);
    uint32_t length = 0;
    bool cut = false;
    auto append = [&](char c) {
        if (length < kVstMaxCodelineLength) line[length++] = c;
        else cut = true;
    };
    const uint32_t linePitch = LinePitch(frames);
    for (uint32_t i = 0; i < frames.size(); ++i) {
        const CharacterFrame& frame = frames[i];
        double x[kFrame];
        double terms[99];
        trelvin::VstNormalizedFrame(samples, count, frame.start, x);
        FrameVerdict verdict = classifier.Classify(x, rejectSymbol, record, evaluate ? terms : nullptr);
        if (retryRejects && verdict.character == rejectSymbol)
            verdict.character = Retry(classifier, samples, count, frame, i, rejectSymbol, logId);

        if (record && i < kVstMaxDetailFrames) {
            gaussianCharacters_[i] = verdict.gaussianCharacter;
            gaussianScores_[i] = verdict.gaussianScore;
            nearestCharacters_[i] = verdict.nearestCharacter;
            nearestScores_[i] = verdict.nearestScore;
            lastFrame_ = i;
            detailsRecorded_ = true;
        }
        if (evaluate) {
            files.Terms(i == 0, terms);
            if (const int result = files.Frame(i == 0, i + 1, frameDump != 0 && frameDumpSelect == 1, x, logId);
                result < 0)
                return result;
        }
        if (verdict.character == rejectSymbol) ReportReject(frame, verdict, x, logId);

        const uint32_t gap = i == 0 ? frame.start + kPitch : frame.start - frames[i - 1].start;
        const uint32_t positions = gap / kPitch;
        if (i > 0 && positions > 1) {
            // The positions the line's own pitch puts between the two frames: a character whose
            // ink the framing passed over is a reject, a blank one a space as the mode says (a
            // line short of a character that looks whole would be a corrupted line).
            const uint32_t between = std::max<uint32_t>(1, (gap + linePitch / 2) / linePitch) - 1;
            bool spaced = false;
            for (uint32_t k = 1; k <= between; ++k) {
                const uint32_t at = frames[i - 1].start + gap * k / (between + 1);
                if (framer_.HoldsInk(at)) {
                    VST_LOG(logId, "TRELVIN - Character passed over at sample %u", at);
                    append(rejectSymbol);
                } else if (spacesMode == 1 ? !spaced : spacesMode != 0) {
                    append(' ');
                    spaced = true;
                }
            }
            // Spaces as the position count by the standard pitch gives them, when no ink was found.
            if (!spaced && spacesMode != 0 && between == 0)
                for (uint32_t s = 0; s < (spacesMode == 1 ? 1 : positions - 1); ++s) append(' ');
        } else if (i == 0 && spacesMode != 0 && leadingSpaces && positions > 1) {
            for (uint32_t s = 0; s < (spacesMode == 1 ? 1 : positions - 1); ++s) append(' ');
        }
        append(verdict.character);
    }
    line[length] = '\0';
    if (cut) VST_LOG(logId, "TRELVIN - Codeline cut at %u characters", kVstMaxCodelineLength);
    if (endPosition) *endPosition = frames.empty() ? count : frames.back().start + 90;
    return 0;
}

int CE13bRecognizer::Details(char* gaussianCharacters, int32_t* gaussianScores, char* nearestCharacters,
                             int32_t* nearestScores, int32_t* count) const {
    if (!gaussianCharacters || !gaussianScores || !nearestCharacters || !nearestScores || !count) return -1;
    if (!detailsRecorded_) return -11;
    const uint32_t frames = lastFrame_ + 1;
    std::copy_n(gaussianCharacters_.begin(), frames, gaussianCharacters);
    std::copy_n(gaussianScores_.begin(), frames, gaussianScores);
    std::copy_n(nearestCharacters_.begin(), frames, nearestCharacters);
    std::copy_n(nearestScores_.begin(), frames, nearestScores);
    *count = static_cast<int32_t>(frames);
    return 0;
}

}  // namespace

int VstReadCodeline(double* samples, uint32_t count, char* line, uint32_t maxFrames, char rejectSymbol, int reportMode,
                    const char* debugFile, int /*reserved2*/, int spacesMode, int highPass, int /*reserved3*/,
                    int frameDump, int /*reserved4*/, int /*reserved5*/, int frameDumpSelect, int smoothing,
                    int /*reserved6*/, uint32_t family, uint32_t headVersion, uint32_t matrixVersion, uint32_t logId,
                    uint32_t* endPosition, int leadingSpaces, int retryRejects) {
    std::lock_guard<std::mutex> lock(g_recognizerMutex);
    return g_recognizer.Read(samples, count, line, maxFrames, rejectSymbol, reportMode, debugFile, spacesMode, highPass,
                             frameDump, frameDumpSelect, smoothing, family, headVersion, matrixVersion, logId,
                             endPosition, leadingSpaces, retryRejects != 0);
}

int VstReadCodelineDisabled(double*, uint32_t, char*, uint32_t, char, int, const char*, int, int, int, int, int, int,
                            int, int, int, int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*, int, int) {
    return -13;
}

int VstGetLastResultDetails(char* gaussianCharacters, int32_t* gaussianScores, char* nearestCharacters,
                            int32_t* nearestScores, int32_t* count) {
    std::lock_guard<std::mutex> lock(g_recognizerMutex);
    return g_recognizer.Details(gaussianCharacters, gaussianScores, nearestCharacters, nearestScores, count);
}

int VstGetMeanPeakLevel(const double* samples, uint32_t count, int32_t* level) {
    if (!samples || !level) return 0;
    *level = static_cast<int32_t>(VstMeanLevelAbove(samples, count, 200));
    return *level;
}
