// Reading touching characters with a window one character wide, or by stepping at the pitch.
// Every window is read by template matching.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"
#include "glyptor/Segment.h"

namespace {

// Reads up to n characters of a stretch into out by placing windows a tenth of an inch wide,
// letting WindowBox turn each into a box and Recognise score it. The two moving-window methods
// gather the scores of one search zone in candidates, keep the best and derive the next start from
// its position. SegCharByDist steps onward from a character already read if that one is reliable,
// and otherwise hands over to the right-to-left search. Glyptor_SUCCESS is returned even when
// nothing was found, and such slots can keep the caller's values, so out must be initialised
// beforehand.
constexpr int kWindowMethod = 2;
// A scan stops at the first window scoring above this, so a better one further along the same zone
// is not tried.
constexpr double kGoodEnough = 0.6;
constexpr double kReliable = 0.777;

}  // namespace

// Scans leftwards pixel by pixel from the right edge and fills out from its last slot, so the
// result still reads left to right: with n = 3 the first character found goes to out[2].
Glyptor_Status CSegment::MovingWindowRecog_R2L(int dpi, int font, const Glyptor_SImageData* grey, cv::Mat& regionGrow,
                                               SGlyptorRect stretch, int n, SSymbolData* out, CGlyptorLogger& log) {
    if (!out || n <= 0 || stretch.nWidth <= 0) return Glyptor_SUCCESS;
    const float unit = static_cast<float>(dpi) * 0.1f;
    const int window = static_cast<int>(unit);
    int zone = stretch.nWidth;
    if (static_cast<float>(stretch.nWidth) < unit) {
        LOG_LINE(0, LOG_WARN, "--CSegment::MovingWindowRecog_R2L, stInRect.nWidth (%ld) < fTmplWdt (%ld)",
                 static_cast<long>(stretch.nWidth), static_cast<long>(window));
        zone = window;
    }
    std::vector<SSymbolData> candidates(static_cast<size_t>(zone), kFreshSymbol);
    int s = static_cast<int>(static_cast<float>(stretch.nXpos + stretch.nWidth) - unit);
    for (int k = 0; k < n; ++k) {
        // The left bound is counted in whole pitches from the zone's right edge, while s follows
        // the characters actually found.
        int limit = stretch.nXpos + zone - kPitch * (k + 1);
        if (limit < 0) continue;
        if (limit < stretch.nXpos) {
            limit = stretch.nXpos;
            // Start and limit now coincide, so a later character gets exactly one window, at the
            // left edge.
            if (k >= 1) s = stretch.nXpos;
        }
        // A stretch narrower than a window still has the one window at its start.
        if (k == 0) s = std::max(s, limit);
        int m = 0;
        for (; s >= limit; --s) {
            SGlyptorRect box;
            // A window without a box uses up no slot, so m counts only windows that were
            // recognised.
            if (!WindowBox(font, regionGrow, {s, stretch.nYpos, stretch.nHeight, window}, true, box)) continue;
            SSymbolData& candidate = candidates[static_cast<size_t>(m)];
            Recognise(kWindowMethod, font, grey, box, candidate, log);
            // Keeps m inside candidates and within the stretch's own width: 5 pixels wide with a
            // window of 20 gives 20 slots but at most five readings.
            if (candidate.dConfidence > kGoodEnough || m >= zone - 1 || m >= stretch.nWidth - 1) break;
            ++m;
        }
        int best = -1;
        CGlyptorUtilities::GetMaxConfidence(candidates.data(), std::min(m + 1, zone), &best);
        SSymbolData found = kFreshSymbol;
        if (best >= 0) {
            found = candidates[static_cast<size_t>(best)];
            out[n - 1 - k] = found;
        }
        // Only the slots this scan could have touched are reset; a leftover score would compete in
        // the next character's choice.
        std::fill(candidates.begin(), candidates.begin() + std::min(m + 1, zone), kFreshSymbol);
        // The next window starts a window left of the character found; a zone without any
        // character ends the search.
        s = static_cast<int>(static_cast<float>(found.nXpos) - unit - 1);
        if (s < 0) break;
        s = std::max(s, stretch.nXpos);
    }
    return Glyptor_SUCCESS;
}

// Unlike the right-to-left search, each zone starts at the current s, and a zone without a
// character does not end the loop.
Glyptor_Status CSegment::MovingWindowRecog(int dpi, int font, const Glyptor_SImageData* grey, cv::Mat& regionGrow,
                                           SGlyptorRect stretch, int n, SSymbolData* out, CGlyptorLogger& log) {
    if (!out || n <= 0 || stretch.nWidth <= 0) return Glyptor_SUCCESS;
    const float unit = static_cast<float>(dpi) * 0.1f;
    const int window = static_cast<int>(unit);
    int zone = stretch.nWidth;
    if (static_cast<float>(stretch.nWidth) < unit) {
        LOG_LINE(0, LOG_WARN, "--CSegment::MovingWindowRecog, stInRect.nWidth(%d) < fTmplWdt(%d)", stretch.nWidth,
                 window);
        zone = window;
    }
    std::vector<SSymbolData> candidates(static_cast<size_t>(zone), kFreshSymbol);
    int s = stretch.nXpos;
    const int end = stretch.nXpos + stretch.nWidth;
    for (int k = 0; k < n; ++k) {
        int e = static_cast<int>(s + static_cast<double>(kPitch));
        if (end < e) {
            // The last zone is cut at the stretch's end and s moves so that one window ends there:
            // at 200 dpi with end 150, s becomes 130.
            e = end;
            s = static_cast<int>(static_cast<float>(e) - unit);
        }
        int m = 0;
        for (; static_cast<float>(s) + unit <= static_cast<float>(e); ++s) {
            SGlyptorRect box;
            if (!WindowBox(font, regionGrow, {s, stretch.nYpos, stretch.nHeight, window}, false, box)) continue;
            if (m >= zone - 1) break;
            SSymbolData& candidate = candidates[static_cast<size_t>(m)];
            Recognise(kWindowMethod, font, grey, box, candidate, log);
            if (candidate.dConfidence > kGoodEnough) break;
            ++m;
        }
        int best = -1;
        CGlyptorUtilities::GetMaxConfidence(candidates.data(), std::min(m + 1, zone), &best);
        if (best >= 0) out[k] = candidates[static_cast<size_t>(best)];
        std::fill(candidates.begin(), candidates.begin() + std::min(m + 1, zone), kFreshSymbol);
        // The next window starts at the right end of the character found (where the search
        // stopped when there was none).
        if (best >= 0) s = out[k].nXpos + out[k].nWidth;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CSegment::SegCharByDist(int dpi, int font, const Glyptor_SImageData* grey, cv::Mat& regionGrow,
                                       SGlyptorRect stretch, int n, SSymbolData* out, SSymbolData previous,
                                       CGlyptorLogger& log) {
    if (!out || n <= 0) return Glyptor_SUCCESS;
    const int distance = std::abs(previous.nXpos - stretch.nXpos);
    // Stepping needs a previous character above kReliable whose left edge is at least 1 and less
    // than kPitch pixels from the stretch's.
    if (previous.dConfidence <= kReliable || distance >= kPitch || distance < 1)
        return MovingWindowRecog_R2L(dpi, font, grey, regionGrow, stretch, n, out, log);
    const float unit = static_cast<float>(dpi) * 0.1f;
    // Gap between a box's right edge and the next window. With a step of 10, a previous character
    // at 100 and 18 wide puts the window at 128.
    const int step = static_cast<int>(kPitch - unit);
    SGlyptorRect anchor{previous.nXpos, previous.nYpos, previous.nHeight, previous.nWidth};
    for (int k = 0; k < n; ++k) {
        const int height = k == 0 ? stretch.nHeight : out[k - 1].nHeight;
        const SGlyptorRect window{anchor.nXpos + anchor.nWidth + step, stretch.nYpos, height, static_cast<int>(unit)};
        SGlyptorRect box;
        if (!WindowBox(font, regionGrow, window, false, box)) {
            // Stored even without a reading, because the next pass takes its window height from
            // out[k - 1].
            out[k].nHeight = height;
            anchor.nXpos += anchor.nWidth;
            continue;
        }
        Recognise(kWindowMethod, font, grey, box, out[k], log);
        // Continues from the box found, not the window asked for, so each step follows the
        // character's real position.
        anchor = box;
    }
    return Glyptor_SUCCESS;
}
