// Cutting the characters of a localised code line out of the band, having each recognised,
// and storing the accepted ones in the session's result. E-13B is cut field by field from the
// gaps between its white spaces; CMC-7 for the whole line, grouping the bars of a character.
// Characters that touch are opened with extra white spaces at thin joins and, where that is
// not enough, read with a sliding window or stepped at the character pitch. Two images take
// part: the grey band, which the recogniser reads, and the binary band, which all geometry uses.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class CRecognize;

class SORVEL_EXPORT CSegment {
public:
    static constexpr int kMaxCandidates = 100;  // candidates of one call
    static constexpr int kPitch = 27;           // columns from one character to the next
    static constexpr SSymbolData kFreshSymbol{0, 0, 0, 0, 0.0, '?'};

    explicit CSegment(const CRecognize& recogniser) : recogniser_(&recogniser) {}

    // One E-13B field (its white-space list, markers first and last; modified). Method 0 is
    // the only segmentation method. The field's accepted characters are stored after the
    // result's symbols, right to left; status 1 when their mean height is not that of
    // characters (dpi x 0.08 to dpi x 0.17) or a stage failed.
    Glyptor_Status DoCharacterSegmentation(int dpi, int method, int recognitionMethod, const Glyptor_SImageData* grey,
                                           Glyptor_SImageData* binary, std::vector<SGlyptorRect>& whiteSpaces,
                                           stResultData& result, CGlyptorLogger& log);
    // A CMC-7 line (the band's white-space list; modified); its characters replace the
    // result's, left to right.
    Glyptor_Status DoCharacterSegmentationCMC7(int dpi, int recognitionMethod, const Glyptor_SImageData* grey,
                                               Glyptor_SImageData* binary, std::vector<SGlyptorRect>& whiteSpaces,
                                               stResultData& result, CGlyptorLogger& log);

    // --- white-space insertion and shape checks ---

    // Adds, after whiteSpaces[index], the runs of columns of `stretch` that one short black run
    // crosses (fewer than 5 black pixels); the last run only when longer than 3 columns.
    Glyptor_Status InsertWhiteSpaces(int dpi, const Glyptor_SImageData* binary, SGlyptorRect stretch, unsigned index,
                                     std::vector<SGlyptorRect>& whiteSpaces);
    // The CMC-7 form: any single black run makes a cut column; runs of at least 3 columns.
    Glyptor_Status InsertWhiteSpacesCMC7(int dpi, const Glyptor_SImageData* binary, SGlyptorRect stretch,
                                         unsigned index, std::vector<SGlyptorRect>& whiteSpaces);
    // Sets *reject for a candidate whose only large stroke is a single steep, thin one.
    Glyptor_Status PostProcessing(const Glyptor_SImageData* binary, SSymbolData candidate, bool* reject);
    // Sets *reject for a ';' without more than 4 columns holding a vertical run over 0.35 of
    // its height; pixels beyond the image count as white.
    Glyptor_Status PostProcessing2(const Glyptor_SImageData* binary, SSymbolData candidate, bool* reject);

    // --- moving windows (outputs are the caller's n records) ---

    // E-13B, right to left: for each of n characters, windows one character wide slide left
    // through the zone of that character; the best reading wins.
    Glyptor_Status MovingWindowRecog_R2L(int dpi, int font, const Glyptor_SImageData* grey, cv::Mat& regionGrow,
                                         SGlyptorRect stretch, int n, SSymbolData* out, CGlyptorLogger& log);
    // CMC-7, left to right.
    Glyptor_Status MovingWindowRecog(int dpi, int font, const Glyptor_SImageData* grey, cv::Mat& regionGrow,
                                     SGlyptorRect stretch, int n, SSymbolData* out, CGlyptorLogger& log);
    // E-13B: steps through the stretch at the pitch from a reliable previous character that
    // starts within a pitch of it; otherwise the right-to-left window.
    Glyptor_Status SegCharByDist(int dpi, int font, const Glyptor_SImageData* grey, cv::Mat& regionGrow,
                                 SGlyptorRect stretch, int n, SSymbolData* out, SSymbolData previous,
                                 CGlyptorLogger& log);

private:
    Glyptor_Status DoCharacterSegmentation_BoundBox(int dpi, int recognitionMethod, const Glyptor_SImageData* grey,
                                                    Glyptor_SImageData* binary, std::vector<SGlyptorRect>& whiteSpaces,
                                                    stResultData& result, CGlyptorLogger& log);
    // From `start` down the column while below `end`: counts black pixels; stops at the first
    // other pixel (*stoppedAtWhite) and gives the row it stopped at.
    Glyptor_Status BlkPixInColTillWhPix(const Glyptor_SImageData* binary, unsigned start, unsigned end, unsigned column,
                                        unsigned* black, bool* stoppedAtWhite, unsigned* stopRow);
    // The columns of the stretch that are cut columns by the rule given.
    std::vector<int> CutColumns(const Glyptor_SImageData* binary, SGlyptorRect stretch, bool limitBlack);
    // The regions of a window and their bounding box; false when none is left.
    bool WindowBox(int font, cv::Mat& regionGrow, SGlyptorRect window, bool dropNoise, SGlyptorRect& box);
    // The region-grow image: a copy of the binary band that the region searches may label.
    static cv::Mat RegionGrowImage(const Glyptor_SImageData* binary);
    // The session-log text that names a recognition method.
    static const char* MethodText(int method);
    void Recognise(int method, int font, const Glyptor_SImageData* grey, SGlyptorRect box, SSymbolData& symbol,
                   CGlyptorLogger& log) const;
    // The shape reader's CMC-7 `symbol` checked against the bars in `box` of `grey`.
    static void CheckCmc7Bars(const Glyptor_SImageData* grey, SGlyptorRect box, SSymbolData& symbol);

    const CRecognize* recogniser_;
};
