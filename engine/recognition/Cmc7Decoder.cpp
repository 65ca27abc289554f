// The CMC-7 peak extractor, character delimiter and bar-gap decoder.
#include "recognition/Cmc7Decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/sync.h"
#include "recognition/VostralLog.h"
#include "recognition/WaveformFilters.h"

namespace {

// The code table: bit i set = the gap between bars i + 1 and i + 2 is long.
struct Cmc7Code {
    char character;
    int code;
};
constexpr Cmc7Code kCodes[] = {
    {'1', 34}, {'2', 24}, {'3', 40}, {'4', 36}, {'5', 6}, {'6', 10}, {'7', 48}, {'8', 18},
    {'9', 20}, {'0', 12}, {':', 33}, {';', 17}, {'<', 9}, {'=', 5},  {'>', 3},
};

constexpr int kLongGapLimit = 26;         // a gap this long or longer is never a long bar gap
constexpr uint32_t kPositionPitch = 110;  // samples per character position, for spaces
constexpr uint32_t kFirstDelimit = 2500;  // delimiting starts after this many samples
constexpr size_t kDelimitPeaks = 10;
constexpr uint32_t kDelimitLead = 300;
constexpr uint32_t kWindow = 105;
constexpr size_t kMaxCharacterPeaks = 29;
// A step of the signal within this share of the line's height is level: the flattened top of a
// weak bar's edge then follows the flat-stretch test instead of ending at the first unit dip.
constexpr double kFlatShare = 0.005;
// A character's window of peaks must reach a mean magnitude of 250, or of this share of the line's
// peak height when the line is weaker: a weakly magnetised line or a head of lower gain still
// gives characters, while the level stays above the noise of the line's own gaps.
constexpr double kWindowShare = 0.25;

// The line's peak height: the magnitude that 1 % of its samples exceed, so that a spike or a
// smear does not set it.
double LineHeight(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0;
    std::vector<int> magnitudes(samples.size());
    std::transform(samples.begin(), samples.end(), magnitudes.begin(), [](int16_t x) { return std::abs(int{x}); });
    const auto at = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() * 99 / 100);
    std::nth_element(magnitudes.begin(), at, magnitudes.end());
    return *at;
}

// Character states of the decoder:
//   reading samples --(10 peaks pending, 300 samples past the first, after sample 2500)-->
//   delimiting --(wait)--> reading samples
//   delimiting --(skip)--> delimiting with the next peak as candidate
//   delimiting --(character)--> spaces to emit --> character to emit --> reading samples
//   all samples read --> one last delimiting --> end of line
class CCmc7Decoder {
public:
    void Setup(const std::vector<int16_t>& samples, int spacesMode, char rejectSymbol, int leadingSpaces);
    char NextChar();
    uint32_t LastEnd() const { return lastEnd_; }

private:
    struct Peak {
        uint32_t position;
        int amplitude;  // positive: rising edge, negative: falling edge
    };
    enum class Found { Wait, Skip, Character };

    void ReadSample();
    void AddPeak(uint32_t position);
    Found FindCharacter();
    bool DelimitWhileReading() const;
    char Emit();
    char Decode() const;

    const std::vector<int16_t>* samples_ = nullptr;
    uint32_t index_ = 0;  // next sample to read
    double mean_ = 0;
    uint32_t meanCount_ = 0;
    double threshold_ = 120;
    double height_ = 0;  // the line's peak height
    int flatStep_ = 0;   // sample differences up to this size count as level signal
    std::array<int, 16> differences_{};
    bool flat_ = false;
    int flatSlope_ = 0;
    uint32_t flatEnd_ = 0;
    bool skipNext_ = false;
    bool withdrawPending_ = false;  // the last peak is weak: kept only if the signal leaves it
    uint32_t withdrawAt_ = 0;

    std::vector<Peak> peaks_;
    size_t first_ = 0;  // first pending peak
    size_t charFirst_ = 0, charLast_ = 0;
    uint32_t charStart_ = 0, charEnd_ = 0;
    uint32_t decoded_ = 0;
    uint32_t previousStart_ = 0, previousLastPeak_ = 0;
    uint32_t lastEnd_ = 0;

    int spacesMode_ = 0;
    char reject_ = '?';
    bool leadingSpaces_ = false;
    uint32_t spacesToEmit_ = 0;
    char waiting_ = 0;  // a character behind the spaces still to emit
    bool allRead_ = false;
    bool finished_ = false;
};

void CCmc7Decoder::Setup(const std::vector<int16_t>& samples, int spacesMode, char rejectSymbol, int leadingSpaces) {
    *this = CCmc7Decoder();
    samples_ = &samples;
    spacesMode_ = spacesMode;
    reject_ = rejectSymbol;
    leadingSpaces_ = leadingSpaces != 0;
    double sum = 0;
    for (int16_t s : samples) sum += std::abs(static_cast<int>(s));
    meanCount_ = static_cast<uint32_t>(samples.size());
    mean_ = meanCount_ ? sum / meanCount_ : 0;
    threshold_ = mean_ > 120 ? 0.2 * mean_ : 120;
    height_ = LineHeight(samples);
    flatStep_ = static_cast<int>(kFlatShare * height_);
}

void CCmc7Decoder::AddPeak(uint32_t position) {
    const int amplitude = (*samples_)[position];
    peaks_.push_back({position, amplitude});
    withdrawPending_ = std::abs(amplitude) < 500;
    withdrawAt_ = index_;  // the sample after the one that revealed the peak
}

void CCmc7Decoder::ReadSample() {
    const std::vector<int16_t>& s = *samples_;
    const uint32_t k = index_++;
    const int step = k == 0 ? s[0] : s[k] - s[k - 1];
    const int dk = std::abs(step) <= flatStep_ ? 0 : step;
    differences_[k % differences_.size()] = dk;
    if (k < 2) return;

    if (withdrawPending_ && k == withdrawAt_) {
        withdrawPending_ = false;
        const Peak& peak = peaks_.back();
        const int away = peak.amplitude > 0 ? peak.amplitude - s[k] : s[k] - peak.amplitude;
        if (away <= 25 && peaks_.size() > first_) peaks_.pop_back();
    }

    const int before = differences_[(k - 2) % differences_.size()];
    const int x = s[k - 1];
    auto sameSign = [](int a, int b) { return (a > 0 && b > 0) || (a < 0 && b < 0); };
    if (flat_ && k < flatEnd_) {
        const int64_t turn = int64_t{flatSlope_} * dk;
        if (turn > 0) {
            flat_ = false;
        } else if (turn < 0) {
            flat_ = false;
            skipNext_ = true;
            if (sameSign(x, flatSlope_) && std::abs(x) >= threshold_ && std::llabs(turn) >= 101) AddPeak(k - 1);
        }
        return;
    }
    flat_ = false;
    if (skipNext_) {
        skipNext_ = false;
        return;
    }
    const int64_t product = int64_t{before} * dk;
    if (product < 0) {
        skipNext_ = true;
        if (sameSign(x, before) && std::abs(x) >= threshold_ && (std::llabs(product) >= 101 || std::abs(x) >= 501))
            AddPeak(k - 1);
    } else if (dk == 0 && before != 0) {
        flat_ = true;
        flatSlope_ = before;
        flatEnd_ = k + 14;
    } else if (before == 0) {
        skipNext_ = true;
    }
}

bool CCmc7Decoder::DelimitWhileReading() const {
    return index_ > kFirstDelimit && peaks_.size() - first_ >= kDelimitPeaks &&
           index_ - 1 >= peaks_[first_].position + kDelimitLead;
}

CCmc7Decoder::Found CCmc7Decoder::FindCharacter() {
    const size_t pending = peaks_.size() - first_;
    if (pending == 0) return Found::Wait;
    const Peak c = peaks_[first_];
    const uint32_t readAfter = index_ - 1 - c.position;
    const int gap = decoded_ ? static_cast<int>(c.position) - static_cast<int>(previousLastPeak_) : 35;
    const bool fewSamples = meanCount_ < 201;
    const double minimumMean = fewSamples ? 250 : std::max(0.4 * mean_, std::min(250.0, kWindowShare * height_));
    const double strongLevel = fewSamples ? 220 : 0.8 * mean_;
    const double weakLevel = fewSamples ? 60 : 0.3 * mean_;
    auto skip = [this] {
        ++first_;
        return Found::Skip;
    };
    auto peak = [this](size_t i) -> const Peak* { return i < peaks_.size() ? &peaks_[i] : nullptr; };

    // 1. Enough peaks and samples, and a plausible first rising edge.
    if (pending < kDelimitPeaks || (decoded_ && c.position < previousStart_ + kWindow))
        return readAfter < kWindow || pending < 2 ? Found::Wait : skip();
    if (readAfter < kWindow) return Found::Wait;
    const bool strong = c.amplitude >= strongLevel;
    if (!strong && (c.amplitude <= weakLevel || gap < 16)) return skip();
    if (strong && decoded_ && gap < 16) return skip();
    const Peak* after = peak(first_ + 1);

    // 2. A weak candidate needs close neighbours and the character grid.
    if (!strong) {
        for (size_t j = first_ + 1; j < peaks_.size(); ++j)
            if (peaks_[j].amplitude > 0) {
                if (peaks_[j].position - c.position >= 24) return skip();
                break;
            }
        if (after && after->amplitude < 0 && after->position - c.position >= 11) return skip();
        if (after && decoded_ && gap > 35) {
            const uint32_t phase = (after->position - previousStart_) % 120;
            if (phase >= 36 && phase <= 109) return skip();
        }
    }

    // 3. The window of peaks that can belong to this character.
    int total = 0, positives = 0, negatives = 0, doubled = 0, gaps = 0;
    long lastNegative = -1, lastPositivePosition = -1, lastNegativePosition = -1;
    size_t last = first_;
    double sumAbs = 0;
    for (size_t j = first_; j < peaks_.size() && peaks_[j].position <= c.position + kWindow; ++j) {
        const Peak& p = peaks_[j];
        ++total;
        sumAbs += std::abs(p.amplitude);
        last = j;
        if (p.amplitude > 0) {
            ++positives;
            if (lastPositivePosition >= 0) {
                if (p.position - lastPositivePosition < 7) ++doubled;
                if (p.position - lastPositivePosition > 23) ++gaps;
            }
            lastPositivePosition = p.position;
        } else {
            ++negatives;
            if (lastNegativePosition >= 0 && p.position - lastNegativePosition < 7) ++doubled;
            lastNegativePosition = p.position;
            lastNegative = static_cast<long>(j);
        }
    }
    const double windowMean = sumAbs / total;
    if (windowMean < minimumMean || lastNegative < 0) return skip();
    const double r = (decoded_ ? 0.3 : 0.4) * windowMean;
    size_t ell = static_cast<size_t>(lastNegative);

    // 4. The start must be as strong as its neighbours (unless it follows at the usual gap).
    if (!(decoded_ && gap >= 20 && gap < 36)) {
        double sum = 0;
        int n = 0;
        for (size_t j = first_; j <= first_ + 3 && j < peaks_.size(); ++j, ++n) sum += std::abs(peaks_[j].amplitude);
        if (sum / n < r) return skip();
        if (after && after->amplitude < 0) {
            if ((std::abs(c.amplitude) + std::abs(after->amplitude)) / 2.0 < r) return skip();
        } else if (after) {
            const Peak* second = peak(first_ + 2);
            const bool close = after->position - c.position < 20 &&
                               (!second || second->amplitude <= 0 || second->position - c.position >= 20);
            if (!close) return skip();
        }
    }

    // 5. The end: back over a weak last pair, or a falling edge dwarfed by the one before.
    bool checked = false;
    if (total > 15 && positives > 7 && negatives > 7 && ell >= first_ + 2 && peaks_[ell - 1].amplitude > 0 &&
        (std::abs(peaks_[ell - 1].amplitude) + std::abs(peaks_[ell].amplitude)) / 2.0 < r) {
        ell -= 2;
        checked = true;
    } else if (ell > first_ && peaks_[ell - 1].amplitude < 0 &&
               (std::abs(peaks_[ell - 1].amplitude) > 10 * std::abs(peaks_[ell].amplitude) ||
                peaks_[ell].position - c.position > 99)) {
        --ell;
        --total;
    }

    // 6. Shape of the window.
    if (!checked) {
        if (c.amplitude > 0) {
            const Peak& tail = peaks_[last];
            if (total >= 15 && tail.amplitude > 0 && tail.amplitude >= 0.76 * c.amplitude) return skip();
            if (after && after->amplitude > 0 && tail.amplitude > 0) return skip();
        }
        const bool clean = doubled == 0 && gaps == 0;
        if (!(clean || total - gaps - doubled > 10) || total < 10 || total > 18) return skip();
    }

    // 7. Final check.
    for (size_t j = first_ + 1; j < peaks_.size() && peaks_[j].amplitude > 0; ++j)
        if (peaks_[j].amplitude >= 3 * c.amplitude) return skip();  // c was a false start
    if (total < 12 ? !(positives == 5 && (negatives == 5 || negatives == 6))
                   : !(total < 16 || decoded_ == 0 || gap > 15))
        return skip();

    // 8. Limits of the character.
    if (!(peaks_[ell].amplitude < 0 && peaks_[ell].position - c.position >= 71)) return skip();
    size_t begin = first_;
    if (after && after->amplitude > 0 && ell - begin + 1 > 14) ++begin;
    while (ell > begin && ell - begin + 1 > 13 && peaks_[ell - 1].amplitude < 0) --ell;
    charFirst_ = begin;
    charLast_ = ell;
    charStart_ = peaks_[begin].position;
    charEnd_ = peaks_[ell].position;
    first_ = ell + 1;
    return Found::Character;
}

char CCmc7Decoder::Decode() const {
    const size_t count = charLast_ - charFirst_ + 1;
    double positiveSum = 0, negativeSum = 0;
    int positiveCount = 0, negativeCount = 0;
    for (size_t i = charFirst_; i <= charLast_; ++i) {
        if (peaks_[i].amplitude > 0) {
            positiveSum += peaks_[i].amplitude;
            ++positiveCount;
        } else {
            negativeSum += peaks_[i].amplitude;
            ++negativeCount;
        }
    }
    const double spread =
        (positiveCount ? positiveSum / positiveCount : 0) - (negativeCount ? negativeSum / negativeCount : 0);

    // Doubled edges merge while the character has too many peaks; a small rising-falling
    // blip is dropped from a very busy one.
    std::vector<Peak> taken;
    size_t remaining = count;
    int positivesTaken = 0, negativesTaken = 0;
    for (size_t i = charFirst_; i <= charLast_; ++i) {
        const Peak& p = peaks_[i];
        if (remaining > 14 && !taken.empty() && (taken.back().amplitude > 0) == (p.amplitude > 0)) {
            if (p.amplitude > 0) taken.back() = p;  // rising: the later, falling: the earlier
            --remaining;
            continue;
        }
        if (remaining >= 16 && p.amplitude > 0 && i + 1 <= charLast_ && peaks_[i + 1].amplitude < 0 &&
            peaks_[i + 1].position - p.position <= 4 && positivesTaken == negativesTaken &&
            (p.amplitude - peaks_[i + 1].amplitude) / 2.0 < spread / 3) {
            ++i;
            remaining -= 2;
            continue;
        }
        taken.push_back(p);
        ++(p.amplitude > 0 ? positivesTaken : negativesTaken);
    }
    if (taken.size() > kMaxCharacterPeaks) return reject_;

    auto reading = [this, &taken](bool rising, int& edges) {
        std::vector<int> at;
        for (const Peak& p : taken)
            if ((p.amplitude > 0) == rising) at.push_back(static_cast<int>(p.position - charStart_));
        edges = static_cast<int>(at.size());
        if (at.size() != 7) return reject_;
        int gaps[6];
        for (int i = 0; i < 6; ++i) gaps[i] = at[static_cast<size_t>(i) + 1] - at[static_cast<size_t>(i)];
        return VstCmc7CharacterFromGaps(gaps, reject_);
    };
    int risingEdges = 0, fallingEdges = 0;
    const char rising = reading(true, risingEdges);
    const char falling = reading(false, fallingEdges);
    if (rising == reject_) return taken.size() >= 12 && fallingEdges == 7 ? falling : reject_;
    if (risingEdges == 7 && fallingEdges == 7 && falling != reject_ && falling != rising) return reject_;
    return rising;
}

char CCmc7Decoder::Emit() {
    if (charLast_ - charFirst_ + 1 < 5) {
        finished_ = true;
        return 0;
    }
    const char character = Decode();
    uint32_t spaces = 0;
    if (spacesMode_ != 0 && (decoded_ || leadingSpaces_)) {
        const uint32_t gap = decoded_ ? charStart_ - previousStart_ : charStart_ + kPositionPitch;
        const uint32_t positions = gap / kPositionPitch;
        if (positions >= 2) spaces = spacesMode_ == 1 ? 1 : positions - 1;
    }
    previousStart_ = charStart_;
    previousLastPeak_ = charEnd_;
    lastEnd_ = charEnd_;
    ++decoded_;
    if (spaces == 0) return character;
    spacesToEmit_ = spaces - 1;
    waiting_ = character;
    return ' ';
}

char CCmc7Decoder::NextChar() {
    if (spacesToEmit_) {
        --spacesToEmit_;
        return ' ';
    }
    if (waiting_) {
        const char character = waiting_;
        waiting_ = 0;
        return character;
    }
    if (finished_ || !samples_) return 0;
    while (index_ < samples_->size()) {
        ReadSample();
        while (DelimitWhileReading()) {
            const Found found = FindCharacter();
            if (found == Found::Character) return Emit();
            if (found == Found::Wait) break;
        }
    }
    // Everything is read: the pending peaks give at most one more character.
    if (!allRead_) {
        allRead_ = true;
        while (first_ < peaks_.size()) {
            const Found found = FindCharacter();
            if (found == Found::Character) return Emit();
            if (found == Found::Wait) break;
        }
    }
    finished_ = true;
    return 0;
}

std::vector<int16_t> g_samples;
CCmc7Decoder g_decoder;

// The decoder's lock: the named mutex shared by every process, or, when it cannot be made,
// one of this process.
class Cmc7Lock {
public:
    Cmc7Lock() {
        static HANDLE named = CreateMutex(nullptr, FALSE, "CorvanCMC7");
        static std::recursive_mutex local;
        named_ = named;
        if (named_ && WaitForSingleObject(named_, INFINITE) != WAIT_FAILED) return;
        named_ = nullptr;
        local_ = std::unique_lock<std::recursive_mutex>(local);
    }
    ~Cmc7Lock() {
        if (named_) ReleaseMutex(named_);
    }
    Cmc7Lock(const Cmc7Lock&) = delete;
    Cmc7Lock& operator=(const Cmc7Lock&) = delete;

private:
    HANDLE named_ = nullptr;
    std::unique_lock<std::recursive_mutex> local_;
};

int16_t ToSample(double x) {
    if (!(x == x)) return 0;
    return static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
}

}  // namespace

char VstCmc7CharacterFromGaps(const int* gaps, char rejectSymbol) {
    int sorted[6];
    std::copy(gaps, gaps + 6, sorted);
    std::sort(sorted, sorted + 6, std::greater<int>());
    const int secondLargest = sorted[1];
    int code = 0;
    for (int i = 0; i < 6; ++i)
        if (gaps[i] >= secondLargest && gaps[i] < kLongGapLimit) code |= 1 << i;
    for (const Cmc7Code& entry : kCodes)
        if (entry.code == code) return entry.character;
    return rejectSymbol;
}

void VstCmc7Setup(int spacesMode, char rejectSymbol, int leadingSpaces) {
    g_decoder.Setup(g_samples, spacesMode, rejectSymbol, leadingSpaces);
}

char VstCmc7NextChar() { return g_decoder.NextChar(); }

int VstReadCmc7Codeline(const double* samples, uint32_t count, char* line, uint32_t lineSize, char rejectSymbol,
                        int /*reserved1*/, const char* /*debugFile*/, int /*reserved2*/, int spacesMode, int highPass,
                        uint32_t* endPosition, int leadingSpaces) {
    if (!samples || !line || lineSize == 0) return -1;
    Cmc7Lock lock;
    std::vector<double> work;
    try {
        work.assign(samples, samples + count);
        g_samples.resize(count);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    if (highPass)
        if (const int result = VstHighPassFilter(work.data(), count); result < 0) return result;
    if (const int result = VstSmoothWaveform5(work.data(), count); result < 0) return result;
    std::transform(work.begin(), work.end(), g_samples.begin(), ToSample);

    VstCmc7Setup(spacesMode, rejectSymbol, leadingSpaces);
    uint32_t length = 0;
    bool cut = false;
    for (char c; (c = VstCmc7NextChar()) != 0;) {
        if (length + 1 < lineSize) line[length++] = c;
        else cut = true;
    }
    line[length] = '\0';
    if (cut) VST_LOG(0, "TRELVIN - CMC7 codeline cut at %u characters", lineSize - 1);
    if (endPosition) *endPosition = g_decoder.LastEnd();
    return 0;
}
