// The E-13B reader: Sauvola regions, rows, the components in the gaps between characters
// united, big boxes split by their column profile, each character's box trimmed to its ink
// without specks; a character is written only when the network is sure of it (probability 0.98
// and score above 12), else a reject.
#pragma once

#include "Ocr.h"

namespace varnek {

class COcrE13B : public COcr {
public:
    COcrE13B();
    void Classify() override;
    bool Read(bool upsideDown, int area) override;
};

}  // namespace varnek
