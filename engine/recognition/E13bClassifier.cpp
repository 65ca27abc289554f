// Nearest-neighbour, warping and Gaussian classifiers of E-13B frames and their cascade.
#include "recognition/E13bClassifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace trelvin {

namespace {

// Turns a frame of 100 samples into one of the kClassCount symbols or the reject symbol. Classify
// first projects the frame and ranks it against the labelled rows of the training tables; a clear
// result ends there, and a doubtful one goes on to Warp and then to Gaussian, which both work on
// the frame itself and the class means. Each ranking names a best class and a rival with a score
// that sets the one against the other: low when the best class is far ahead, near 100 when the two
// are level. The thresholds for these scores depend on the family given to the constructor.
constexpr int kFrame = 100;
// Stands for "no row yet" in the nearest-row searches. Comparisons against it are strict, so a row
// at this distance or beyond is never taken.
constexpr int64_t kFarthest = 2147483647;
// Starting value for both best and second in Warp: a class whose path costs this much or more is
// not ranked, and a lone ranked class is scored against it.
constexpr double kWarpStart = 1000000;
constexpr double kRejectWarp = 85;
constexpr double kLog10E = 0.434294481903251;

// 'X' stands for "no class", such as the index −1 of a search that found nothing; Classify turns
// it into the reject symbol at the end.
char Symbol(int index) { return index >= 0 && index < static_cast<int>(kClassCount) ? kClassSymbols[index] : 'X'; }

// Scores of tables that hold extreme values can be infinite or not a number: those count as
// the worst score.
int8_t ScoreByte(double score) {
    // The NaN test has to come first because std::clamp hands a NaN through, and converting that,
    // or a value outside the target's range, to an integer is undefined.
    return std::isnan(score) ? 127 : static_cast<int8_t>(std::clamp(score, -128.0, 127.0));
}
int32_t ScoreWord(double score) {
    return std::isnan(score) ? INT32_MAX
                             : static_cast<int32_t>(std::clamp(score, double{INT32_MIN}, double{INT32_MAX}));
}

// The arguments are squared distances, so the root gives the ratio of the plain distances: best
// 900 and rival 3600 give 50. A rival at 0 means two classes fit exactly, which counts as a full
// tie, 100, and avoids dividing by zero.
double Ratio(double best, double rival) { return rival > 0 ? 100 * std::sqrt(best / rival) : 100; }

}  // namespace

// Scores equal to a limit fall into the undecided band, since Classify compares strictly: for
// family 1 a first score from 70 to 85 inclusive goes on to the warping.
const CE13bClassifier::Thresholds& CE13bClassifier::ThresholdsFor(uint32_t family) {
    // neighbours, accept first below, reject first above, accept warping below,
    // accept Gaussian below, reject Gaussian above
    static const Thresholds kPemba{1, 70, 85, 50, 50, 85};
    static const Thresholds kHalvo{5, 70, 95, 40, 40, 85};
    static const Thresholds kOthers{1, 50, 85, 30, 30, 70};
    return family == 1 ? kPemba : family == 2 ? kHalvo : kOthers;
}

CE13bClassifier::CE13bClassifier(const TrainingTables& tables, uint32_t family)
    : tables_(tables), thresholds_(ThresholdsFor(family)) {}

// Each component is its offset plus the weighted sum of all 100 samples. The weights are stored
// sample by sample, with one value per component in each group. The result is cut to whole numbers
// so that the row searches can work in integers.
void CE13bClassifier::Project(const double* frame, int64_t* projection) const {
    const uint32_t components = tables_.components;
    for (uint32_t c = 0; c < components; ++c) {
        double sum = tables_.projectionOffset[c];
        for (int k = 0; k < kFrame; ++k) sum += frame[k] * tables_.wRed[static_cast<size_t>(k) * components + c];
        // Within the stored samples' range (a sum that is not a number is as far as any).
        constexpr double kLimit = kMaxProjection;
        projection[c] = static_cast<int64_t>(std::isnan(sum) ? kLimit : std::clamp(sum, -kLimit, kLimit));
    }
}

// A cheap first pass that gives the full searches upper limits, so that they can abandon far rows
// early. For 1000 rows it measures 63. A class without a row among these stays at kFarthest, which
// only loosens the limit and never makes it wrong.
CE13bClassifier::Bounds CE13bClassifier::SampleBounds(const int64_t* projection) const {
    // Over every 16th row: the second-nearest class and the fifth-nearest row are at least as
    // near as their counterparts over all rows.
    constexpr uint32_t kStride = 16;
    const uint32_t components = tables_.components;
    std::array<int64_t, kClassCount> classNearest;
    classNearest.fill(kFarthest);
    std::array<int64_t, 5> nearest;
    nearest.fill(kFarthest);
    for (uint32_t r = 0; r < tables_.samples; r += kStride) {
        const int32_t* row = tables_.dataFast + static_cast<size_t>(r) * components;
        int64_t distance = 0;
        for (uint32_t c = 0; c < components; ++c) {
            const int64_t d = projection[c] - row[c];
            distance += d * d;
        }
        // Labels in the tables count from 1, so they must lie in 1 to kClassCount; a 0 would index
        // outside the array.
        int64_t& own = classNearest[static_cast<size_t>(tables_.labels[r] - 1)];
        own = std::min(own, distance);
        // The array stays sorted, so its last entry is the fifth-nearest distance so far and the
        // only one a nearer row has to displace.
        if (distance < nearest.back()) {
            nearest.back() = distance;
            std::sort(nearest.begin(), nearest.end());
        }
    }
    std::partial_sort(classNearest.begin(), classNearest.begin() + 2, classNearest.end());
    return {classNearest[1], nearest.back()};
}

// Keeps the nearest row and the nearest row of a different class in one pass. Throughout the loop
// best is not above rival, and their classes differ once both are set.
Ranking CE13bClassifier::NearestOne(const int64_t* projection) const {
    const uint32_t components = tables_.components;
    // A row farther than the current rival, or than the bound, cannot be the nearest nor the
    // rival: it is abandoned as soon as its partial distance passes them.
    const int64_t bound = SampleBounds(projection).secondClass;
    int64_t best = kFarthest, rival = kFarthest;
    int bestClass = -1, rivalClass = -1;
    for (uint32_t r = 0; r < tables_.samples; ++r) {
        const int32_t* row = tables_.dataFast + static_cast<size_t>(r) * components;
        const int64_t limit = std::min(rival, bound);
        int64_t distance = 0;
        uint32_t c = 0;
        // A distance equal to the limit is still kept: the bound is itself the distance of a real
        // row, which may turn out to be the rival.
        for (; c < components && distance <= limit; ++c) {
            const int64_t d = projection[c] - row[c];
            distance += d * d;
        }
        if (c < components || distance > limit) continue;  // abandoned: it cannot be best or rival
        const int label = tables_.labels[r] - 1;
        if (distance < best) {
            // The old best becomes the rival only when the class changes. With A at 400 and B at
            // 900, a new A row at 100 leaves B as rival at 900, while a new B row at 100 makes A
            // the rival at 400.
            if (label != bestClass) {
                rival = best;
                rivalClass = bestClass;
            }
            best = distance;
            bestClass = label;
        } else if (distance < rival && label != bestClass) {
            rival = distance;
            rivalClass = label;
        }
    }
    return {bestClass, rivalClass, Ratio(static_cast<double>(best), static_cast<double>(rival))};
}

Ranking CE13bClassifier::NearestFive(const int64_t* projection) const {
    // The five nearest rows vote; the winner's distance is its nearest row's, the rival's the
    // nearest row of any other class.
    constexpr size_t kVoters = 5;
    const uint32_t components = tables_.components;
    std::array<int64_t, kClassCount> classNearest;
    classNearest.fill(kFarthest);
    std::array<std::pair<int64_t, int>, kVoters> voters;
    voters.fill({kFarthest, -1});
    // Neither a voter nor the winner's or the rival's nearest row lies beyond this.
    const Bounds bounds = SampleBounds(projection);
    // The larger of the two, because the scan must find all five voters as well as the nearest row
    // of a second class; the smaller could cut off one or the other.
    const int64_t bound = std::max(bounds.secondClass, bounds.fifthRow);
    for (uint32_t r = 0; r < tables_.samples; ++r) {
        const int label = tables_.labels[r] - 1;
        // A row still matters if it can enter the voters or bring its own class nearer, so the
        // looser of these two limits applies.
        const int64_t limit = std::min(bound, std::max(voters.back().first, classNearest[static_cast<size_t>(label)]));
        const int32_t* row = tables_.dataFast + static_cast<size_t>(r) * components;
        int64_t distance = 0;
        uint32_t c = 0;
        for (; c < components && distance <= limit; ++c) {
            const int64_t d = projection[c] - row[c];
            distance += d * d;
        }
        if (c < components || distance > limit) continue;
        classNearest[static_cast<size_t>(label)] = std::min(classNearest[static_cast<size_t>(label)], distance);
        if (distance < voters.back().first) {
            voters.back() = {distance, label};
            std::sort(voters.begin(), voters.end());
        }
    }
    std::array<int, kClassCount> votes{};
    int winner = -1;
    for (const auto& [distance, label] : voters) {  // nearest first: ties go to the nearer class
        // Places left empty, when fewer than five rows came into range, still carry −1 and have no
        // vote.
        if (label < 0) continue;
        ++votes[static_cast<size_t>(label)];
        if (winner < 0 || votes[static_cast<size_t>(label)] > votes[static_cast<size_t>(winner)]) winner = label;
    }
    if (winner < 0) return {};
    int rival = -1;
    for (int k = 0; k < static_cast<int>(kClassCount); ++k)
        if (k != winner && classNearest[static_cast<size_t>(k)] < kFarthest &&
            (rival < 0 || classNearest[static_cast<size_t>(k)] < classNearest[static_cast<size_t>(rival)]))
            rival = k;
    const double rivalDistance =
        rival < 0 ? static_cast<double>(kFarthest) : static_cast<double>(classNearest[static_cast<size_t>(rival)]);
    // The winner is chosen by votes, not by distance, so the score can pass 100: a winner whose
    // nearest row is at 3600 against a rival at 900 gives 200, which is above the rejection limit.
    return {winner, rival, Ratio(static_cast<double>(classNearest[static_cast<size_t>(winner)]), rivalDistance)};
}

Ranking CE13bClassifier::Nearest(const double* frame) const {
    int64_t projection[kFrame];  // at most one component per sample
    Project(frame, projection);
    // Only the value 5 selects the vote; every other count uses the single nearest row.
    return thresholds_.neighbours == 5 ? NearestFive(projection) : NearestOne(projection);
}

// Dynamic time warping of the frame against each class mean, keeping the cheapest total cost per
// class. Unlike the nearest-row scores, the result is a ratio of costs without a root.
Ranking CE13bClassifier::Warp(const double* frame) const {
    // Even samples only: template index i = 2 … 98 against frame index j = 0 … 98, within
    // −60 ≤ j − i ≤ 58; local cost (i − j)² + (x_j − T_i)². Two rows of 50 cells.
    constexpr int kCells = kFrame / 2;
    constexpr double kOutside = std::numeric_limits<double>::infinity();
    const uint32_t length = tables_.frameLength;
    double best = kWarpStart, second = kWarpStart;
    int bestClass = -1, secondClass = -1;
    for (int k = 0; k < static_cast<int>(kClassCount); ++k) {
        const double* mean = tables_.avg + static_cast<size_t>(k) * length;
        // The zero row lets a path start at any frame position within the band at no cost beyond
        // that of its first cell.
        std::array<double, kCells> below{}, row{};  // the row before i = 2 is all zero
        for (int i = 2; i < kFrame; i += 2) {
            for (int cell = 0; cell < kCells; ++cell) {
                const int j = 2 * cell;
                if (j - i < -60 || j - i > 58) {
                    // Must be written each time: after the swap this array still holds the row
                    // from two steps back, and a stale finite cost there would let paths leave the
                    // band.
                    row[cell] = kOutside;
                    continue;
                }
                const double dx = frame[j] - mean[i];
                // Shifting costs as much as differing in height: i = 10 against j = 14 with values
                // 3 apart costs 16 + 9 = 25.
                const double cost = static_cast<double>((i - j) * (i - j)) + dx * dx;
                const double from = cell == 0 ? below[0] : std::min({row[cell - 1], below[cell], below[cell - 1]});
                row[cell] = cost + from;
            }
            std::swap(below, row);
        }
        // The last swap left the final row in below, so this is the cost of a path ending at
        // sample 98 of both template and frame.
        const double distance = below[kCells - 1];
        if (distance < best) {
            second = best;
            secondClass = bestClass;
            best = distance;
            bestClass = k;
        } else if (distance < second) {
            second = distance;
            secondClass = k;
        }
    }
    return {bestClass, secondClass, bestClass < 0 || second <= 0 ? 100 : 100 * best / second};
}

// Sums per class how far the samples lie from the mean, measured in that class's own deviations.
// When given, terms receives 99 values, for samples 1 to 99 of the best class.
Ranking CE13bClassifier::Gaussian(const double* frame, double* bestLikelihood, double* terms) const {
    const uint32_t length = tables_.frameLength;
    // Base-10 logarithm of the Gaussian's exponential part, without the normalising factor. A
    // sample two deviations off adds 2 × −0.434, about −0.87; a perfect match adds 0.
    auto term = [&](int k, int i) {
        const double sigma = tables_.devStd[static_cast<size_t>(k) * length + i];
        const double d = frame[i] - tables_.avg[static_cast<size_t>(k) * length + i];
        return -(d * d) / (2 * sigma * sigma) * kLog10E;
    };
    auto sigmaAt = [&](int k, int i) { return tables_.devStd[static_cast<size_t>(k) * length + i]; };
    std::array<double, kClassCount> likelihood{};
    for (int k = 0; k < static_cast<int>(kClassCount); ++k) {
        double sum = 0;
        // Sample 0 is left out, and the sum ends at the first sample without a positive deviation,
        // which also keeps term from dividing by zero.
        for (int i = 1; i < kFrame && sigmaAt(k, i) > 0; ++i) sum += term(k, i);
        // The sums are zero or negative, so the factor raises them: −40 becomes −30, which favours
        // classes 10 and up over the first ten.
        likelihood[static_cast<size_t>(k)] = k >= 10 ? sum * 0.75 : sum;
    }
    const int best = static_cast<int>(std::max_element(likelihood.begin(), likelihood.end()) - likelihood.begin());
    const double top = likelihood[static_cast<size_t>(best)];
    int second = -1;
    for (int k = 0; k < static_cast<int>(kClassCount); ++k)
        if (likelihood[static_cast<size_t>(k)] != top &&
            (second < 0 || likelihood[static_cast<size_t>(k)] > likelihood[static_cast<size_t>(second)]))
            second = k;
    if (bestLikelihood) *bestLikelihood = top;
    if (terms)
        for (int i = 1; i < kFrame; ++i) terms[i - 1] = sigmaAt(best, i) > 0 ? term(best, i) : 0.0;
    const double runnerUp = second < 0 ? 0 : likelihood[static_cast<size_t>(second)];
    // Both values are negative, so the better one is smaller in size and the ratio stays low for a
    // clear win: −10 against −40 gives 25.
    return {best, second, runnerUp != 0 ? 100 * top / runnerUp : 100};
}

// The later classifiers run only while the earlier ones are undecided, unless recordDetails asks
// for all of them. Without it, a frame decided early leaves gaussianTerms untouched and the later
// report entries unset.
FrameVerdict CE13bClassifier::Classify(const double* frame, char rejectSymbol, bool recordDetails,
                                       double* gaussianTerms) const {
    FrameVerdict verdict;
    const Ranking first = Nearest(frame);
    verdict.report.character[0] = Symbol(first.best);
    verdict.report.score[0] = ScoreByte(first.score);

    bool warped = false, weighed = false;
    Ranking warp, gauss;
    double bestLikelihood = 0;
    auto runWarp = [&] {
        warp = Warp(frame);
        warped = true;
        verdict.report.character[1] = Symbol(warp.best);
        verdict.report.score[1] = ScoreByte(warp.score);
    };
    auto runGaussian = [&] {
        gauss = Gaussian(frame, &bestLikelihood, gaussianTerms);
        weighed = true;
        verdict.report.character[2] = Symbol(gauss.best);
        verdict.report.score[2] = ScoreByte(gauss.score);
    };

    // For family 1, a score of 60 is accepted here, 90 is rejected, and 75 goes on to the warping.
    if (first.score < thresholds_.acceptFirst) {
        verdict.character = Symbol(first.best);
    } else if (first.score > thresholds_.rejectFirst) {
        verdict.character = rejectSymbol;
    } else {
        runWarp();
        if (warp.score < thresholds_.acceptWarp) {
            verdict.character = Symbol(warp.best);
        } else if (warp.score > kRejectWarp) {
            verdict.character = rejectSymbol;
        } else {
            runGaussian();
            if (gauss.score < thresholds_.acceptGaussian) verdict.character = Symbol(gauss.best);
            else if (gauss.score > thresholds_.rejectGaussian) verdict.character = rejectSymbol;
            else  // undecided everywhere: only a unanimous vote counts
                verdict.character =
                    first.best == warp.best && warp.best == gauss.best ? Symbol(first.best) : rejectSymbol;
        }
    }
    if (verdict.character == 'X') verdict.character = rejectSymbol;

    // The character is already settled here; the classifiers that were skipped run now only to
    // fill in the report.
    if (recordDetails) {
        // Noted before runGaussian sets weighed, so that the score below can tell a Gaussian that
        // took part in the decision from one run only for the record.
        const bool gaussianNeeded = weighed;
        if (!warped) runWarp();
        if (!weighed) runGaussian();
        verdict.gaussianCharacter = Symbol(gauss.best);
        // A Gaussian run only for the record reports 0 when its best log-likelihood is above −50,
        // and its real score otherwise.
        verdict.gaussianScore = !gaussianNeeded && bestLikelihood > -50 ? 0 : ScoreWord(gauss.score);
        verdict.nearestCharacter = Symbol(first.best);
        verdict.nearestScore = ScoreWord(first.score);
    }
    return verdict;
}

}  // namespace trelvin
