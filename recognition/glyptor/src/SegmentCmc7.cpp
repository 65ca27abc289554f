// CMC-7 segmentation of the whole line: the bars of a character are grouped between the white
// spaces that part characters, touching characters are opened and read with a window.
#include <cmath>
#include <optional>
#include <vector>

#include "cmc7bars/Cmc7Bars.h"
#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"
#include "glyptor/Recognize.h"
#include "glyptor/Segment.h"

namespace {

constexpr double kPitchColumns = 0.125 * kWorkingResolution;
constexpr double kPixelsPerMm = kWorkingResolution / 25.4;
// A place holds ink when its darkest column stands above the paper by this share of what its
// neighbours' bars do: a bar's blurred edge or a speck does not, a character printed light does.
// Fainter ink holds a character only where a code's bars fit it this well on their own.
constexpr double kInkShare = 0.3;
constexpr double kFaintShare = 0.2;
constexpr double kBarsFit = 0.7;
// The columns either side of a place's middle looked at for ink: within a character's outer
// bars, so that a neighbour's bars stay out of it; and for paper: a pitch, which holds the
// space between two characters.
constexpr double kInkReach = 0.35 * kPitchColumns;

cmc7bars::GreyImage Grey(const Glyptor_SImageData* grey) {
    return {grey->puchImageData, static_cast<int>(grey->width), static_cast<int>(grey->height), grey->stride};
}

double Middle(const SSymbolData& symbol) { return symbol.nXpos + symbol.nWidth / 2.0; }

double Darkness(const cmc7bars::GreyImage& grey, const SSymbolData& symbol) {
    return cmc7bars::ColumnInkIn(grey, symbol.nXpos, symbol.nYpos, symbol.nXpos + symbol.nWidth - 1,
                                 symbol.nYpos + symbol.nHeight - 1)
        .darkest;
}

// The character its bars read surely, on rows `top` to `bottom`.
SSymbolData ReadFromBars(const cmc7bars::BarReading& bars, int top, int bottom) {
    const int32_t from = static_cast<int32_t>(std::lround(bars.left));
    return {from,
            top,
            bottom - top + 1,
            std::max(1, static_cast<int32_t>(std::lround(bars.right)) - from),
            bars.fit,
            bars.character,
            true};
}

// The character of the place in the pitch whose middle is column `middle`, rows `top` to
// `bottom`, read from its bars; `read` those of the candidates found there. The character the
// bars read surely; else the candidates' character when they agree (the most confident of them)
// and a reject when they differ; else, with no candidate, a reject for ink (beside `ink`, the
// darkness of the neighbours' bars) and nothing for paper. Beyond the line's ends
// (`beyondTheLine`) only ink that a code's bars fit is a character: a smudge there is none,
// whatever a reader of shapes makes of it.
std::optional<SSymbolData> ReadPlace(const cmc7bars::GreyImage& grey, double middle, int top, int bottom, double ink,
                                     const std::vector<SSymbolData>& read, bool beyondTheLine) {
    const int left = static_cast<int>(std::lround(middle - kPitchColumns / 2)),
              right = left + static_cast<int>(std::lround(kPitchColumns)) - 1;
    if (left < 0 || right >= grey.width) return std::nullopt;
    const cmc7bars::BarReading bars = cmc7bars::ReadBarsInBox(grey, left, top, right, bottom, kPixelsPerMm);
    if (cmc7bars::IsSure(bars)) {
        return ReadFromBars(bars, top, bottom);
    }
    // A character printed lighter than its neighbours: its bars read on their own.
    const cmc7bars::BarReading own =
        cmc7bars::ReadBarsInBox(grey, left, top, right, bottom, kPixelsPerMm, cmc7bars::kShortInterval);
    const double paper = cmc7bars::ColumnInkIn(grey, static_cast<int>(std::lround(middle - kPitchColumns)), top,
                                               static_cast<int>(std::lround(middle + kPitchColumns)), bottom)
                             .lightest;
    const double here = cmc7bars::ColumnInkIn(grey, static_cast<int>(std::lround(middle - kInkReach)), top,
                                              static_cast<int>(std::lround(middle + kInkReach)), bottom)
                            .darkest;
    const bool faint = here >= paper + kFaintShare * (ink - paper);
    // Bars that reach out of the place are a neighbour's.
    const bool fits = faint && own.character != 0 && own.fit >= kBarsFit && own.left >= left && own.right <= right + 1;
    if (fits && cmc7bars::IsSure(own)) {
        return ReadFromBars(own, top, bottom);
    }
    if (beyondTheLine && !fits) return std::nullopt;
    if (!read.empty()) {
        SSymbolData symbol = read.front();
        for (const SSymbolData& other : read) {
            if (other.chSymbol != symbol.chSymbol)
                return SSymbolData{symbol.nXpos, symbol.nYpos, symbol.nHeight, symbol.nWidth, 0.0, '?', false};
            if (other.dConfidence > symbol.dConfidence) symbol = other;
        }
        return symbol;
    }
    if (!fits && here < paper + kInkShare * (ink - paper)) return std::nullopt;
    return SSymbolData{left, top, bottom - top + 1, right - left + 1, 0.0, '?', false};
}

// The candidates (left to right) put on the pitch that the characters read surely from their
// bars give: between two of those, the places the distance holds, and beyond the first and the
// last, as long as a place holds ink; each place read by ReadPlace from the candidates whose
// middle falls in it. A candidate within half a pitch of a character read surely is a piece
// of it or a second reading of it. Without a character read surely the candidates stay as they
// are. Up to `room` places are kept; the number that found no room.
int PutOnThePitch(const cmc7bars::GreyImage& grey, std::vector<SSymbolData>& candidates, size_t room) {
    std::vector<size_t> anchors;
    for (size_t k = 0; k < candidates.size(); ++k) {
        if (!candidates[k].bFromBars) continue;
        // The same place read surely twice: one character if they agree, a reject if not.
        if (!anchors.empty() && Middle(candidates[k]) - Middle(candidates[anchors.back()]) < kPitchColumns / 2) {
            SSymbolData& kept = candidates[anchors.back()];
            if (kept.chSymbol != candidates[k].chSymbol) kept.chSymbol = '?', kept.dConfidence = 0;
            continue;
        }
        anchors.push_back(k);
    }
    if (anchors.empty()) return 0;
    int overflow = 0;
    std::vector<SSymbolData> line;
    const auto add = [&](const SSymbolData& symbol) {
        if (line.size() < room) line.push_back(symbol);
        else ++overflow;
    };
    // The candidates from `from` to `to` (indices) whose middle lies within half a pitch of `middle`.
    const auto within = [&](size_t from, size_t to, double middle) {
        std::vector<SSymbolData> found;
        for (size_t k = from; k < to; ++k)
            if (!candidates[k].bFromBars && std::abs(Middle(candidates[k]) - middle) < kPitchColumns / 2)
                found.push_back(candidates[k]);
        return found;
    };
    // The places beyond the anchor `at`, a pitch apart in the direction `step`, over the
    // candidates from `from` to `to`.
    const auto beyond = [&](size_t at, double step, size_t from, size_t to) {
        std::vector<SSymbolData> found;
        const SSymbolData& anchor = candidates[at];
        const double ink = Darkness(grey, anchor);
        for (double middle = Middle(anchor) + step; found.size() < room; middle += step) {
            const std::optional<SSymbolData> place = ReadPlace(
                grey, middle, anchor.nYpos, anchor.nYpos + anchor.nHeight - 1, ink, within(from, to, middle), true);
            if (!place) break;
            found.push_back(*place);
            if (place->bFromBars) middle = Middle(*place);
        }
        return found;
    };
    const std::vector<SSymbolData> before = beyond(anchors.front(), -kPitchColumns, 0, anchors.front());
    for (auto it = before.rbegin(); it != before.rend(); ++it) add(*it);
    for (size_t a = 0; a < anchors.size(); ++a) {
        const SSymbolData& left = candidates[anchors[a]];
        add(left);
        if (a + 1 == anchors.size()) break;
        const SSymbolData& right = candidates[anchors[a + 1]];
        const double from = Middle(left), to = Middle(right);
        const long places = std::lround((to - from) / kPitchColumns) - 1;
        const int top = std::min(left.nYpos, right.nYpos),
                  bottom = std::max(left.nYpos + left.nHeight, right.nYpos + right.nHeight) - 1;
        const double ink = std::min(Darkness(grey, left), Darkness(grey, right));
        for (long p = 1; p <= places; ++p) {
            const double middle = from + static_cast<double>(p) * (to - from) / static_cast<double>(places + 1);
            if (const std::optional<SSymbolData> place =
                    ReadPlace(grey, middle, top, bottom, ink, within(anchors[a] + 1, anchors[a + 1], middle), false))
                add(*place);
        }
    }
    for (const SSymbolData& symbol : beyond(anchors.back(), kPitchColumns, anchors.back() + 1, candidates.size()))
        add(symbol);
    candidates = std::move(line);
    return overflow;
}

}  // namespace

Glyptor_Status CSegment::DoCharacterSegmentationCMC7(int dpi, int recognitionMethod, const Glyptor_SImageData* grey,
                                                     Glyptor_SImageData* binary, std::vector<SGlyptorRect>& whiteSpaces,
                                                     stResultData& result, CGlyptorLogger& log) {
    log.Log({1, MethodText(recognitionMethod)}, "DoCharacterSegmentation_BoundBox");
    if (!CGlyptorUtilities::HasPixels(grey) || !CGlyptorUtilities::HasPixels(binary) || !result.pstSymbols ||
        !result.pchText || whiteSpaces.empty())
        return Glyptor_FAILURE;
    if (whiteSpaces.front().nXpos != 0)
        whiteSpaces.insert(whiteSpaces.begin(), {0, whiteSpaces.front().nYpos, whiteSpaces.front().nHeight, 0});
    cv::Mat regionGrow = RegionGrowImage(binary);
    const float unit = static_cast<float>(dpi) * 0.1f;
    const float narrow = unit * 0.66f, high = unit * 1.3f, upper = unit * 10.0f;
    // Gaps between the bars of one character are not white spaces; the first and last stay.
    for (size_t i = 1; i + 1 < whiteSpaces.size();) {
        if (whiteSpaces[i].nWidth <= 2) whiteSpaces.erase(whiteSpaces.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }

    std::vector<SSymbolData> candidates;
    candidates.reserve(kMaxCandidates);
    int overflow = 0;
    const auto collect = [&](const SSymbolData& symbol) {
        if (static_cast<int>(candidates.size()) >= kMaxCandidates) ++overflow;
        else candidates.push_back(symbol);
    };
    const auto readBox = [&](SGlyptorRect area) {
        std::vector<SGlyptorRegions> regions;
        CGlyptorUtilities::DoScanLineFloodFill(regionGrow, area, regions);
        SGlyptorRect box;
        if (regions.empty() || CGlyptorUtilities::GetBoundRect(2, regions, box) != Glyptor_SUCCESS) return;
        SSymbolData symbol = kFreshSymbol;
        Recognise(recognitionMethod, 2, grey, box, symbol, log);
        collect(symbol);
    };

    for (size_t i = 0; i + 1 < whiteSpaces.size();) {
        const SGlyptorRect space = whiteSpaces[i];
        const int gap = whiteSpaces[i + 1].nXpos - space.nXpos - space.nWidth;
        const int start = space.nXpos + space.nWidth;
        if (gap <= narrow) {
            // Bars of one character: up to the first white space a bar's width on.
            size_t j = i;
            while (j < whiteSpaces.size() && !(whiteSpaces[j].nXpos - start >= unit * 0.8f)) ++j;
            if (j >= whiteSpaces.size()) {
                if (i == 0) {
                    LOG_LINE(0, LOG_WARN,
                             "--11 CSegment::DoCharacterSegmentationCMC7, iterator out of range (iterator:%ld;upper "
                             "bound:%d)",
                             static_cast<long>(j), static_cast<int>(whiteSpaces.size()));
                    return Glyptor_FAILURE;
                }
                ++i;
                continue;
            }
            if (whiteSpaces[j].nXpos - whiteSpaces[j - 1].nXpos < unit * 1.2f) {
                readBox({start, space.nYpos, space.nHeight, whiteSpaces[j].nXpos - start});
                i = j;
            } else {
                i = j - 1;
            }
        } else if (gap <= high) {
            readBox({start, space.nYpos, space.nHeight, gap});
            ++i;
        } else if (gap < upper) {
            if (InsertWhiteSpacesCMC7(dpi, binary, {start, space.nYpos, space.nHeight, gap}, static_cast<unsigned>(i),
                                      whiteSpaces) != Glyptor_SUCCESS)
                return Glyptor_FAILURE;
            const int narrowed = whiteSpaces[i + 1].nXpos - whiteSpaces[i].nXpos - whiteSpaces[i].nWidth;
            if (narrowed < high) continue;
            int n = 1;
            if (narrowed < gap) {
                n = static_cast<int>(std::nearbyint(static_cast<float>(narrowed) / unit));
                if (n >= kMaxCandidates) return Glyptor_FAILURE;
            }
            // The window reads the stretch as it was before the insertion.
            std::vector<SSymbolData> read(static_cast<size_t>(std::max(n, 0)), kFreshSymbol);
            if (n > 0)
                MovingWindowRecog(dpi, 2, grey, regionGrow, {start, space.nYpos, space.nHeight, gap}, n, read.data(),
                                  log);
            for (const SSymbolData& symbol : read) collect(symbol);
            ++i;
        } else {
            if (gap > upper)
                LOG_LINE(0, LOG_WARN, "--DoCharacterSegmentationCMC7, nCharacterWidth > fUpperSzTh (%d:%08f)", gap,
                         static_cast<double>(upper));
            ++i;
        }
    }

    // The binarisation loses characters (light print) and cuts boxes across two of them (bars
    // smeared into their neighbour's): the candidates are put on the pitch that the characters
    // read from their bars give, so that every character is read or rejected, once, never
    // left out.
    overflow += PutOnThePitch(Grey(grey), candidates, kMaxCandidates);

    // The candidates, left to right, replace the result's symbols.
    result.nLineConfidence = 1000;
    int stored = 0;
    for (SSymbolData symbol : candidates) {
        if (symbol.nHeight < 18 || symbol.nHeight > 24) symbol.dConfidence *= 0.95;
        if (symbol.nWidth < 12 || symbol.nWidth > 22) symbol.dConfidence *= 0.95;
        symbol.dConfidence *= 1000;
        result.pstSymbols[stored] = symbol;
        result.pchText[stored] = symbol.chSymbol;
        ++stored;
    }
    // Characters lost to a full buffer leave a reject in the last place kept.
    if (overflow > 0 && stored > 0) {
        LOG_LINE(0, LOG_WARN, "--CSegment::DoCharacterSegmentationCMC7, %d candidates beyond the buffers", overflow);
        result.pstSymbols[stored - 1].chSymbol = '?';
        result.pstSymbols[stored - 1].dConfidence = 0;
        result.pchText[stored - 1] = '?';
    }
    result.nNoOfSymbols = stored;
    result.pchText[std::min(stored, kMaxSymbols - 1)] = '\0';
    log.Log({1, "Segmentation of CMC7 chars completed - BoundBox Algorithm"}, "DoCharacterSegmentationCMC7");
    return Glyptor_SUCCESS;
}
