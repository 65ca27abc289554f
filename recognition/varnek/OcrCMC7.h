// The CMC-7 reader: regions thresholded by their own mean grey level and cleaned, broken bar
// fragments merged, wide boxes and the components of the gaps gathered as big boxes, which
// are trimmed and cut at the character pitch of their column profile. A character is what a
// sure reading of its bars' intervals gives; else the network's character where it has
// probability 0.75 (0.85 when it stands apart from its left neighbour) and the bars' best code
// agrees, else a reject.
#pragma once

#include "Ocr.h"

namespace varnek {

class COcrCMC7 : public COcr {
public:
    COcrCMC7();
    void ResegmentGaps(std::vector<Rows>& rows, bool enlarge) override;
    std::vector<Rows> RefineRows(std::vector<Rows> rows) override;
    void SplitBigBoxes(std::vector<Rows>& rows) override;
    // Cuts each box with a PitchAnalyser for characters `minWidth` wide (the count and the
    // maximum width are not used).
    std::vector<CBox> SplitIntoCharacters(std::vector<CBox>& bigBoxes, int count, int minWidth, int maxWidth,
                                          int minGap, cv::Mat region) override;
    void Classify() override;
    bool Read(bool upsideDown, int area) override;
};

}  // namespace varnek
