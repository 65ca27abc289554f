// Character samples.
#include "CharacterSamples.h"

#include <opencv2/core.hpp>
#include <random>

#include "Binarisation.h"
#include "CharacterCanvas.h"
#include "Components.h"

namespace varnek::tools {

namespace {

uint32_t Mix(uint32_t seed, uint64_t index) {
    std::seed_seq sequence{seed, static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32), 0x5a17u};
    uint32_t out[1];
    sequence.generate(out, out + 1);
    return out[0];
}

// The union of the components that belong to the ink bounds `ink`: those that touch it and
// whose middle lies within its columns.
std::optional<CBox> InkBox(const CBoxList& components, const cv::Rect& ink) {
    if (ink.width <= 0) return std::nullopt;
    const CBox area(ink.x - 1, ink.y - 1, ink.x + ink.width, ink.y + ink.height);
    std::optional<CBox> box;
    for (const CBox& c : components.boxes) {
        const double middle = (c.top_left.x + c.bottom_right.x) / 2.0;
        if (!c.Intersects(area) || middle < area.top_left.x || middle > area.bottom_right.x) continue;
        box = box ? CBox::Union(*box, c) : c;
    }
    return box;
}

}  // namespace

void BinariseLikeReader(FieldFont font, int dotsPerInch, cv::Mat& region) {
    if (font != FieldFont::CMC7) {
        SauvolaThreshold(region, kReadWindow, kReadK, kReadR);
        return;
    }
    SauvolaThreshold(region, kReadWindow, AdaptiveK(cv::mean(region)[0]), kReadR);
    MorphClean(region, dotsPerInch >= 300 ? kCleanGap300 : kCleanGap200);
}

std::optional<CharacterSample> MakeSample(const SampleSettings& settings, uint32_t seed, uint64_t index,
                                          OcrBGlyphs* glyphs) {
    std::mt19937 random(Mix(seed, index));
    std::uniform_real_distribution<double> unit(0, 1);
    const std::string& labels = settings.labels;
    const auto anyLabel = [&] { return labels[std::uniform_int_distribution<size_t>(0, labels.size() - 1)(random)]; };
    const bool noClass = unit(random) < settings.noClassShare;
    const int label = static_cast<int>(std::uniform_int_distribution<size_t>(0, labels.size() - 1)(random));
    std::string text(3, ' ');
    text[1] = labels[static_cast<size_t>(label)];
    for (const size_t neighbour : {0u, 2u})
        if (unit(random) > 0.15) text[neighbour] = anyLabel();

    const Degradation degradation = DrawDegradation(random, settings.ranges);
    const RenderedField field = RenderField(settings.font, text, settings.dotsPerInch, degradation,
                                            static_cast<uint32_t>(random()), 0.15, glyphs);
    cv::Mat binary = field.grey.clone();
    BinariseLikeReader(settings.font, settings.dotsPerInch, binary);
    const CBoxList components = ConnectedComponents(binary);
    std::optional<CBox> box = InkBox(components, field.ink[1]);
    if (!box) return std::nullopt;

    CharacterSample sample;
    if (!noClass) {
        // Segmentations differ by a pixel here and there.
        for (int* edge : {&box->top_left.x, &box->top_left.y, &box->bottom_right.x, &box->bottom_right.y})
            if (unit(random) < 0.25) *edge += unit(random) < 0.5 ? -1 : 1;
        sample.label = label;
    } else {
        const std::optional<CBox> next = InkBox(components, field.ink[2]);
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0: {  // part of the character
                const int keep = std::max(2, static_cast<int>(box->Width() * (0.3 + 0.3 * unit(random))));
                if (unit(random) < 0.5) box->bottom_right.x = box->top_left.x + keep - 1;
                else box->top_left.x = box->bottom_right.x - keep + 1;
                break;
            }
            case 1:  // halves of two characters
                if (next) {
                    const CBox both = CBox::Union(*box, *next);
                    box = CBox((box->top_left.x + box->bottom_right.x) / 2, both.top_left.y,
                               (next->top_left.x + next->bottom_right.x) / 2, both.bottom_right.y);
                } else {
                    box->top_left.x = (box->top_left.x + box->bottom_right.x) / 2;
                }
                break;
            default: {  // paper above the field
                const int w = box->Width(), h = box->Height();
                const int x = std::uniform_int_distribution<int>(0, std::max(0, binary.cols - w))(random);
                const int y = std::uniform_int_distribution<int>(0, std::max(0, field.ink[1].y - h - 2))(random);
                box = CBox::FromRect(x, y, w, h);
            }
        }
        sample.label = kNoClass;
    }
    sample.canvas = CharacterCanvas(binary, *box, settings.inputSize);
    if (sample.canvas.empty()) return std::nullopt;
    return sample;
}

}  // namespace varnek::tools
