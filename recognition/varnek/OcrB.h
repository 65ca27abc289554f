// The OCR-B readers: the E-13B read with big boxes taken from every component of the gaps,
// character boxes grown by the components lying inside them, big boxes read like the others,
// identical boxes read once, and spaces in wide gaps by the space setting. `COcrBAlpha` and
// `COcrBNumeric` differ in their labels and decision rules.
#pragma once

#include <string_view>

#include "CharacterDecision.h"
#include "ClassLabels.h"
#include "Ocr.h"

namespace varnek {

class COcrB : public COcr {
public:
    void Classify() override;
    bool Read(bool upsideDown, int area) override;

protected:
    explicit COcrB(int fontCode);
    virtual Decision Decide(const arma::rowvec& probabilities, std::string_view labels, bool single) const = 0;

private:
    // Every character box of a row takes in the components within its columns (2 pixels of
    // slack) that lie within the row's box vertically.
    void AbsorbComponents();

    int font_code_;
};

class COcrBAlpha : public COcrB {
public:
    COcrBAlpha() : COcrB(kFontOcrBAlpha) {}

protected:
    Decision Decide(const arma::rowvec& probabilities, std::string_view labels, bool single) const override;
};

class COcrBNumeric : public COcrB {
public:
    COcrBNumeric() : COcrB(kFontOcrBNumeric) {}

protected:
    Decision Decide(const arma::rowvec& probabilities, std::string_view labels, bool single) const override;
};

}  // namespace varnek
