// CMC-7 segmentation of the whole line: the bars of a character are grouped between the white
// spaces that part characters, touching characters are opened and read with a window.
#include <cmath>
#include <vector>

#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"
#include "glyptor/Recognize.h"
#include "glyptor/Segment.h"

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
