// E-13B segmentation of one field: the gaps between white spaces, the candidates found in
// them, and the final selection of the characters that are stored.
#include "glyptor/Segment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmc7bars/Cmc7Bars.h"
#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"
#include "glyptor/Recognize.h"

cv::Mat CSegment::RegionGrowImage(const Glyptor_SImageData* binary) {
    cv::Mat image(static_cast<int>(binary->height), static_cast<int>(binary->width), CV_8UC1);
    CGlyptorUtilities::CopyIntoIplImage(binary, image);
    return image;
}

const char* CSegment::MethodText(int method) {
    switch (method) {
        case 0: return "Recognition Method: Artificial Neural Networks";
        case 1: return "Recognition Method: k-Nearest Neighbour";
        case 2: return "Recognition Method: Template Matching";
        case 3: return "Recognition Method: Self-Organizing Maps";
        default: return "Bad parameter passed";
    }
}

void CSegment::Recognise(int method, int font, const Glyptor_SImageData* grey, SGlyptorRect box, SSymbolData& symbol,
                         CGlyptorLogger& log) const {
    symbol.nXpos = box.nXpos;
    symbol.nYpos = box.nYpos;
    symbol.nHeight = box.nHeight;
    symbol.nWidth = box.nWidth;
    recogniser_->RecognizeCharacter(method, font, grey, box, &symbol.chSymbol, &symbol.dConfidence, log);
    if (font == 2 && CGlyptorUtilities::HasPixels(grey)) CheckCmc7Bars(grey, box, symbol);
}

void CSegment::CheckCmc7Bars(const Glyptor_SImageData* grey, SGlyptorRect box, SSymbolData& symbol) {
    // A CMC-7 character is the code of its bars' intervals: a sure reading of them gives the
    // character, a weaker one that disagrees with the shape leaves a reject.
    // The bars' middle is looked for within a pitch about the box's middle, or the box if wider:
    // a box cut off a character's edge has its middle off the bars'.
    const int pitch = static_cast<int>(std::lround(0.125 * kWorkingResolution));
    const int left = std::min(box.nXpos, box.nXpos + box.nWidth / 2 - pitch / 2),
              right = std::max(box.nXpos + box.nWidth - 1, left + pitch - 1);
    const cmc7bars::BarReading bars = cmc7bars::ReadBarsInBox(
        {grey->puchImageData, static_cast<int>(grey->width), static_cast<int>(grey->height), grey->stride}, left,
        box.nYpos, right, box.nYpos + box.nHeight - 1, kWorkingResolution / 25.4);
    if (cmc7bars::IsSure(bars)) {
        symbol.dConfidence = bars.character == symbol.chSymbol ? std::max(symbol.dConfidence, bars.fit) : bars.fit;
        symbol.chSymbol = bars.character;
        // The character stands where its bars do, whatever else the box took in.
        symbol.nXpos = static_cast<int32_t>(std::lround(bars.left));
        symbol.nWidth = std::max(1, static_cast<int32_t>(std::lround(bars.right - bars.left)));
        symbol.bFromBars = true;
    } else {
        symbol.bFromBars = false;
        if (bars.character != symbol.chSymbol) symbol.dConfidence = 0;
    }
}

bool CSegment::WindowBox(int font, cv::Mat& regionGrow, SGlyptorRect window, bool dropNoise, SGlyptorRect& box) {
    std::vector<SGlyptorRegions> regions;
    if (CGlyptorUtilities::DoScanLineFloodFill(regionGrow, window, regions) != Glyptor_SUCCESS || regions.empty())
        return false;
    if (dropNoise) CGlyptorUtilities::RemoveNoise2(regions);
    return CGlyptorUtilities::GetBoundRect(font, regions, box) == Glyptor_SUCCESS;
}

Glyptor_Status CSegment::DoCharacterSegmentation(int dpi, int method, int recognitionMethod,
                                                 const Glyptor_SImageData* grey, Glyptor_SImageData* binary,
                                                 std::vector<SGlyptorRect>& whiteSpaces, stResultData& result,
                                                 CGlyptorLogger& log) {
    if (method != 0) {
        log.Log({3, "Wrong Praameter Passed to Segmentation"}, "DoCharacterSegmentation");
        return Glyptor_FAILURE;
    }
    return DoCharacterSegmentation_BoundBox(dpi, recognitionMethod, grey, binary, whiteSpaces, result, log);
}

Glyptor_Status CSegment::DoCharacterSegmentation_BoundBox(int dpi, int recognitionMethod,
                                                          const Glyptor_SImageData* grey, Glyptor_SImageData* binary,
                                                          std::vector<SGlyptorRect>& whiteSpaces, stResultData& result,
                                                          CGlyptorLogger& log) {
    log.Log({1, MethodText(recognitionMethod)}, "DoCharacterSegmentation_BoundBox");
    if (!CGlyptorUtilities::HasPixels(grey) || !CGlyptorUtilities::HasPixels(binary) || !result.pstSymbols ||
        !result.pchText || result.nNoOfSymbols < 0 || result.nNoOfSymbols > kMaxSymbols)
        return Glyptor_FAILURE;
    cv::Mat regionGrow = RegionGrowImage(binary);
    const float unit = static_cast<float>(dpi) * 0.1f;
    const float low = unit * 0.4f, high = unit * 1.4f, upper = unit * 10.0f;

    // Narrow white spaces inside the field do not part characters; the markers stay.
    for (size_t i = 1; i + 1 < whiteSpaces.size();) {
        if (whiteSpaces[i].nWidth <= 3) whiteSpaces.erase(whiteSpaces.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }

    std::vector<SSymbolData> candidates;
    candidates.reserve(kMaxCandidates);
    int overflow = 0;
    SSymbolData previous{0, 0, 0, 0, 0.0, ' '};
    const auto collect = [&](const SSymbolData& symbol) {
        // The buffer holds 100 candidates; any more are counted and not kept.
        if (static_cast<int>(candidates.size()) >= kMaxCandidates) {
            ++overflow;
            return;
        }
        candidates.push_back(symbol);
        previous = symbol;
    };

    for (size_t i = 0; i + 1 < whiteSpaces.size();) {
        const SGlyptorRect space = whiteSpaces[i];
        const int gap = whiteSpaces[i + 1].nXpos - space.nXpos - space.nWidth;
        const int start = space.nXpos + space.nWidth;
        if (gap <= 0) {
            ++i;
        } else if (gap <= low) {
            // A narrow piece: part of a character, or noise. Pieces up to a white space far
            // enough on may be one character.
            size_t j = i;
            while (j < whiteSpaces.size() && !(whiteSpaces[j].nXpos - start >= low * 1.65f)) ++j;
            if (j >= whiteSpaces.size()) {
                ++i;
                continue;
            }
            const int span = whiteSpaces[j].nXpos - (whiteSpaces[j - 2].nXpos + whiteSpaces[j - 2].nWidth);
            if (span < unit * 1.1f) {
                const SGlyptorRect area{start, space.nYpos, space.nHeight, whiteSpaces[j].nXpos - start};
                std::vector<SGlyptorRegions> regions;
                CGlyptorUtilities::DoScanLineFloodFill(regionGrow, area, regions);
                CGlyptorUtilities::RemoveNoise1(1, area, regions);
                CGlyptorUtilities::RemoveNoise2(regions);
                SGlyptorRect box;
                if (regions.empty() || CGlyptorUtilities::GetBoundRect(1, regions, box) != Glyptor_SUCCESS) {
                    i = j;
                    continue;
                }
                const SGlyptorRect& beside = whiteSpaces[j - 1];
                // A box that cannot be grown inside the band is left out, not the field.
                if (CGlyptorUtilities::ValidateBoundRect(false, binary, &box, beside.nYpos,
                                                         beside.nYpos + beside.nHeight, unit) == Glyptor_SUCCESS) {
                    SSymbolData symbol = kFreshSymbol;
                    Recognise(recognitionMethod, 1, grey, box, symbol, log);
                    collect(symbol);
                }
                i = j;
            } else if (whiteSpaces[j - 1].nWidth <= 6) {
                const SGlyptorRect stretch{whiteSpaces[j - 2].nXpos + whiteSpaces[j - 2].nWidth,
                                           whiteSpaces[j - 2].nYpos, whiteSpaces[j - 2].nHeight, span};
                if (InsertWhiteSpaces(dpi, binary, stretch, static_cast<unsigned>(j - 2), whiteSpaces) !=
                    Glyptor_SUCCESS)
                    return Glyptor_FAILURE;
                const SGlyptorRect& before = whiteSpaces[j - 2];
                if (whiteSpaces[j - 1].nXpos - before.nXpos - before.nWidth < high) {
                    i = j - 1;
                    continue;
                }
                const int n = static_cast<int>(std::nearbyint(static_cast<float>(span) / unit));
                if (n > 0) {
                    std::vector<SSymbolData> read(static_cast<size_t>(n), kFreshSymbol);
                    const Glyptor_Status status =
                        MovingWindowRecog_R2L(dpi, 1, grey, regionGrow, stretch, n, read.data(), log);
                    if (status != Glyptor_SUCCESS) return status;
                    for (const SSymbolData& symbol : read) collect(symbol);
                }
                i = j;
            } else {
                i = j - 1;
            }
        } else if (gap <= high) {
            // One character.
            const SGlyptorRect area{start, space.nYpos, space.nHeight, gap};
            std::vector<SGlyptorRegions> regions;
            const Glyptor_Status found = CGlyptorUtilities::DoScanLineFloodFill(regionGrow, area, regions);
            if (found != Glyptor_SUCCESS) return found;
            CGlyptorUtilities::RemoveNoise2(regions);
            SGlyptorRect box;
            if (!regions.empty() && CGlyptorUtilities::GetBoundRect(1, regions, box) == Glyptor_SUCCESS &&
                CGlyptorUtilities::ValidateBoundRect(true, binary, &box, space.nYpos, space.nYpos + space.nHeight,
                                                     unit) == Glyptor_SUCCESS) {
                SSymbolData symbol = kFreshSymbol;
                Recognise(recognitionMethod, 1, grey, box, symbol, log);
                collect(symbol);
            }
            ++i;
        } else if (gap < upper) {
            // Touching characters: open them at thin joins, then step or slide through.
            if (InsertWhiteSpaces(dpi, binary, {start, space.nYpos, space.nHeight, gap}, static_cast<unsigned>(i),
                                  whiteSpaces) != Glyptor_SUCCESS)
                return Glyptor_FAILURE;
            const int narrowed = whiteSpaces[i + 1].nXpos - whiteSpaces[i].nXpos - whiteSpaces[i].nWidth;
            if (narrowed < high) continue;
            const double pitches = narrowed / static_cast<double>(kPitch);
            const int n = static_cast<int>(pitches) + (pitches - std::trunc(pitches) > 0.25 ? 1 : 0);
            if (n >= 20) {
                log.Log({2, "Cannot Segment since too many characters connected"}, "DoCharacterSegmentation_BoundBox");
            } else if (n > 0) {
                std::vector<SSymbolData> read(static_cast<size_t>(n), kFreshSymbol);
                SegCharByDist(dpi, 1, grey, regionGrow, {start, space.nYpos, space.nHeight, narrowed}, n, read.data(),
                              previous, log);
                for (const SSymbolData& symbol : read) collect(symbol);
            }
            ++i;
        } else {
            if (gap > upper)
                LOG_LINE(0, LOG_WARN, "--DoCharacterSegmentation_BoundBox, nCharacterWidth > fUpperSzTh (%d:%08f)", gap,
                         static_cast<double>(upper));
            ++i;
        }
    }
    if (overflow > 0)
        LOG_LINE(0, LOG_WARN,
                 "--17 CSegment::DoCharacterSegmentation_BoundBox, nCharCount out of range (nCharCount:%ld)",
                 static_cast<long>(candidates.size() + static_cast<size_t>(overflow)));

    // Final selection, from the last candidate to the first: the field is stored right to left.
    result.nLineConfidence = 1000;
    const int cols = static_cast<int>(grey->width), rows = static_cast<int>(grey->height);
    const float leftEdge = static_cast<float>(dpi) * 0.25f - static_cast<float>(dpi) * 0.25f * 0.2f;
    const float rightEdge =
        static_cast<float>(cols) - static_cast<float>(dpi) * 0.25f + static_cast<float>(dpi) * 0.25f * 0.2f;
    const float tiny = static_cast<float>(dpi) * 0.07f;
    const int first = result.nNoOfSymbols;
    int stored = 0;
    int64_t heightSum = 0;
    bool full = false;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        SSymbolData symbol = *it;
        const char* why = symbol.nXpos < 0                       ? "--T ERROR: x char rect pos < 0"
                          : symbol.nYpos < 0                     ? "--T ERROR: y char rect pos < 0"
                          : symbol.nWidth > 80                   ? "--T ERROR: w > 80"
                          : symbol.nHeight > 100                 ? "--T ERROR: h > 100"
                          : symbol.nXpos > cols                  ? "--T ERROR: x out image width"
                          : symbol.nYpos > rows                  ? "--T ERROR: y out image height"
                          : symbol.nXpos + symbol.nWidth > cols  ? "--T ERROR: char rect w out image width"
                          : symbol.nYpos + symbol.nHeight > rows ? "--T ERROR: char rect h out image height"
                                                                 : nullptr;
        if (why) {
            LOG_LINE(0, LOG_WARN, "%s", why);
            continue;
        }
        if (static_cast<float>(symbol.nXpos + symbol.nWidth) > rightEdge ||
            static_cast<float>(symbol.nXpos) < leftEdge ||
            (static_cast<float>(symbol.nWidth) < tiny && static_cast<float>(symbol.nHeight) < tiny))
            continue;
        if (symbol.nHeight < 10 || symbol.nHeight > 26) symbol.dConfidence *= 0.95;
        if (symbol.nWidth < 10 || symbol.nWidth > 24) symbol.dConfidence *= 0.95;
        bool reject = false;
        if (PostProcessing(binary, symbol, &reject) != Glyptor_SUCCESS) {
            LOG_LINE(0, LOG_WARN,
                     "--CSegment::DoCharacterSegmentation_BoundBox, PostProcessing failed (nLoopCount:%ld)",
                     static_cast<long>(stored));
            return Glyptor_FAILURE;
        }
        if (reject) continue;
        if (PostProcessing2(binary, symbol, &reject) != Glyptor_SUCCESS) {
            LOG_LINE(0, LOG_WARN,
                     "--CSegment::DoCharacterSegmentation_BoundBox, PostProcessing2 failed (nLoopCount:%ld)",
                     static_cast<long>(stored));
            return Glyptor_FAILURE;
        }
        if (reject) continue;
        if (first + stored >= kMaxSymbols) {
            LOG_LINE(0, LOG_WARN,
                     "--21 CSegment::DoCharacterSegmentation_BoundBox, stResult.nNoOfSymbols + nLoop out of range "
                     "(stResult.nNoOfSymbols + nLoop:%ld;upper bound:%d)",
                     static_cast<long>(first + stored), kMaxSymbols);
            full = true;
            break;
        }
        symbol.dConfidence *= 1000;
        result.pstSymbols[first + stored] = symbol;
        result.pchText[first + stored] = symbol.chSymbol;
        heightSum += symbol.nHeight;
        ++stored;
    }
    // Characters lost to a full buffer leave a reject where they would have been.
    if ((overflow > 0 || full) && stored > 0) {
        result.pstSymbols[first + stored - 1].chSymbol = '?';
        result.pstSymbols[first + stored - 1].dConfidence = 0;
        result.pchText[first + stored - 1] = '?';
    }
    CGlyptorUtilities::PowerMethod(result, first, stored);
    result.nNoOfSymbols = first + stored;
    result.pchText[std::min(result.nNoOfSymbols, kMaxSymbols - 1)] = '\0';
    const double averageHeight = stored > 0 ? static_cast<double>(heightSum) / stored : dpi * 0.15;
    if (averageHeight < dpi * 0.08 || averageHeight > dpi * 0.17) return Glyptor_FAILURE;
    log.Log({0, "Segmentation and Recognition of E13B chars completed - BoundBox Algorithm"},
            "DoCharacterSegmentation_BoundBox");
    return Glyptor_SUCCESS;
}
