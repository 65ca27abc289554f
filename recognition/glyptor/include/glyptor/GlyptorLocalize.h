// Finding the code line in a document image: the bottom strip that holds it (FindROI), the
// band of rows of the line in the grey strip (phase 1), then in the binarised strip the white
// spaces between characters, the font and, for E-13B, the fields of the line with the white
// spaces of each (phase 2). Sizes follow the resolution given; the values quoted are those at
// 200 dpi.
#pragma once

#include <memory>
#include <vector>

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CGlyptorLocalize {
public:
    static constexpr int kMaxFields = 15;

    // Copies the bottom (int)(dpi x 0.7) rows of `input` into *output, whose buffer must hold
    // them; fails for an input that is lower than that.
    Glyptor_Status FindROI(int dpi, const Glyptor_SImageData* input, Glyptor_SImageData** output, CGlyptorLogger& log);

    // The run of rows whose grey deviation exceeds 0.92 x the mean deviation, 20 to 70 rows
    // high, whose bottom lies nearest a quarter inch above the strip's bottom; *band keeps
    // what it held when no run qualifies. *factor receives 0.92.
    Glyptor_Status LocalizeCodelinePhase1(int dpi, const Glyptor_SImageData* image, SGlyptorRect* band, double* factor,
                                          CGlyptorLogger& log);

    // The white spaces of the band, the font (font type 5: CMC-7 when there are more than 75
    // white spaces) and, for E-13B, the fields: `fields` receives fieldCount lists (the last
    // one empty), each a left marker, the field's white spaces and a right marker. Re-thresholds
    // field rectangles of `image` in place. Fails when the band has no white space.
    Glyptor_Status LocalizeCodelinePhase2(SConfigParameters config, Glyptor_SImageData* image, SGlyptorRect band,
                                          std::vector<SGlyptorRect>& whiteSpaces,
                                          std::unique_ptr<std::vector<SGlyptorRect>[]>& fields, int& fieldCount,
                                          int* font, CGlyptorLogger& log);

private:
    // Appends the runs of white columns of the area, left to right, joining two that are
    // parted by a narrow stretch with little ink.
    Glyptor_Status FindWhiteSpaces(int dpi, const Glyptor_SImageData* image, SGlyptorRect area,
                                   std::vector<SGlyptorRect>& out, CGlyptorLogger& log);
    // Splits the line at white spaces wider than 22.95 columns into fields.
    Glyptor_Status PerFieldLocalization(int dpi, Glyptor_SImageData* image, std::vector<SGlyptorRect>& whiteSpaces,
                                        std::unique_ptr<std::vector<SGlyptorRect>[]>& fields, int& fieldCount,
                                        CGlyptorLogger& log);
};
