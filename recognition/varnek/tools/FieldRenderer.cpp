// Field rendering: the ink is drawn four times finer than the scan where it lies on the
// paper (turned, scaled, shifted), changed as printing changes it, averaged down to the
// scan's pixels, then lit, blurred and sampled with noise.
#include "FieldRenderer.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "OcrBGlyphs.h"
#include "codeline/CodelineGlyphs.h"

namespace varnek::tools {

namespace {

constexpr int kFine = 4;  // drawing pixels per scan pixel

double Uniform(std::mt19937& random, const double (&range)[2]) {
    return std::uniform_real_distribution<double>(range[0], range[1])(random);
}

codeline::Font CodelineFont(FieldFont font) {
    return font == FieldFont::E13B ? codeline::Font::E13B : codeline::Font::CMC7;
}

// Height of the character band, inches; OCR-B adds room for its descenders.
double BandHeight(FieldFont font, OcrBGlyphs* glyphs) {
    if (font == FieldFont::OcrB) return glyphs->CapHeightInches() * 1.45;
    return codeline::Geometry(CodelineFont(font)).height;
}

// Discs of ink (value 255) or paper (0) at random places where `where` is set, covering about
// `share` of its area.
void Specks(cv::Mat& fine, const cv::Mat& where, double share, uint8_t value, std::mt19937& random) {
    const int area = cv::countNonZero(where);
    if (area == 0 || share <= 0) return;
    std::uniform_real_distribution<double> radius(0.3 * kFine, 0.7 * kFine);
    std::uniform_int_distribution<int> column(0, where.cols - 1), row(0, where.rows - 1);
    double covered = 0;
    for (int tries = 0; covered < share * area && tries < 100000; ++tries) {
        const cv::Point at(column(random), row(random));
        if (!where.at<uint8_t>(at)) continue;
        const double r = radius(random);
        cv::circle(fine, at, static_cast<int>(std::lround(r)), cv::Scalar(value), cv::FILLED);
        covered += 3.14159 * r * r;
    }
}

}  // namespace

Degradation DrawDegradation(std::mt19937& random, const DegradationRanges& ranges) {
    Degradation d;
    d.blur = Uniform(random, ranges.blur);
    d.noise = Uniform(random, ranges.noise);
    d.paper = Uniform(random, ranges.paper);
    d.ink = std::min(Uniform(random, ranges.ink), d.paper - 60);
    d.stroke = Uniform(random, ranges.stroke);
    d.degrees = Uniform(random, ranges.degrees);
    d.scale = Uniform(random, ranges.scale);
    d.shiftX = std::uniform_real_distribution<double>(0, 1)(random);
    d.shiftY = std::uniform_real_distribution<double>(0, 1)(random);
    d.inkGain = Uniform(random, ranges.inkGain);
    std::uniform_real_distribution<double> chance(0, 1);
    d.light = chance(random) < ranges.lightChance ? std::uniform_real_distribution<double>(0.6, 1.0)(random) : 0;
    d.penStroke = chance(random) < ranges.strokeChance;
    d.resampleDpi =
        chance(random) < ranges.resampleChance ? std::uniform_real_distribution<double>(0.7, 1.5)(random) : 0;
    d.bitonal = chance(random) < ranges.bitonalChance;
    d.voids = Uniform(random, ranges.voids);
    d.spread = Uniform(random, ranges.spread);
    d.pattern = Uniform(random, ranges.pattern);
    d.patternPeriod = std::uniform_real_distribution<double>(5, 14)(random);
    d.patternDegrees = std::uniform_real_distribution<double>(0, 180)(random);
    // Drawn last and only when asked, so that the draws before it stay those of earlier settings.
    if (ranges.roundness[1] > 0) d.roundness = Uniform(random, ranges.roundness);
    if (ranges.warp[1] > 0) d.warp = Uniform(random, ranges.warp);
    if (ranges.shapeShift[1] > 0) d.shapeShift = Uniform(random, ranges.shapeShift);
    return d;
}

std::string_view FontSymbols(FieldFont font) {
    switch (font) {
        case FieldFont::E13B: return "0123456789:;<=";
        case FieldFont::CMC7: return "0123456789:;<=>";
        case FieldFont::OcrB: return R"(0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*([}<)+>]@=-/&$\#{|)";
    }
    return {};
}

double FontPitch(FieldFont font) {
    return font == FieldFont::OcrB ? kOcrBPitchInches : codeline::Geometry(CodelineFont(font)).pitch;
}

RenderedField RenderField(FieldFont font, std::string_view text, int dotsPerInch, const Degradation& d, uint32_t seed,
                          double margin, OcrBGlyphs* glyphs) {
    if (font == FieldFont::OcrB && !glyphs) throw std::invalid_argument("OCR-B needs its glyphs");
    std::mt19937 random(seed);
    const double fineDpi = dotsPerInch * kFine;
    const double pitch = FontPitch(font), band = BandHeight(font, glyphs);
    const int width = static_cast<int>(std::ceil((2 * margin + text.size() * pitch) * dotsPerInch));
    const int height = static_cast<int>(std::ceil((2 * margin + band) * dotsPerInch));
    cv::Mat fine(height * kFine, width * kFine, CV_8UC1, cv::Scalar(0));

    // Lying on the paper: turned about the field's middle, scaled, shifted; the glyphs are
    // drawn where the transform puts them.
    const cv::Point2f centre(fine.cols / 2.0f, fine.rows / 2.0f);
    cv::Mat transform = cv::getRotationMatrix2D(centre, d.degrees, d.scale);
    transform.at<double>(0, 2) += d.shiftX * kFine;
    transform.at<double>(1, 2) += d.shiftY * kFine;
    const cv::Matx23d m = transform;
    const auto place = [&](double x, double y) {
        return cv::Point2d(m(0, 0) * x + m(0, 1) * y + m(0, 2), m(1, 0) * x + m(1, 1) * y + m(1, 2));
    };
    std::vector<cv::Rect2d> inkFine(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') continue;
        const double cellLeft = (margin + static_cast<double>(i) * pitch) * fineDpi;
        if (font == FieldFont::OcrB) {
            const OcrBGlyph& glyph = glyphs->Glyph(c, static_cast<int>(fineDpi));
            const double x = std::round(cellLeft) + glyph.left;
            const double y = std::round((margin + glyphs->CapHeightInches()) * fineDpi) - glyph.top;
            inkFine[i] = cv::Rect2d(x, y, glyph.coverage.cols, glyph.coverage.rows);
            std::vector<cv::Point2f> corners;
            for (const cv::Point2d& corner :
                 {place(x, y), place(x + glyph.coverage.cols, y), place(x, y + glyph.coverage.rows),
                  place(x + glyph.coverage.cols, y + glyph.coverage.rows)})
                corners.emplace_back(corner);
            const cv::Rect area = cv::boundingRect(corners) & cv::Rect(0, 0, fine.cols, fine.rows);
            if (area.area() <= 0) continue;
            cv::Matx23d local = m;
            local(0, 2) = m(0, 0) * x + m(0, 1) * y + m(0, 2) - area.x;
            local(1, 2) = m(1, 0) * x + m(1, 1) * y + m(1, 2) - area.y;
            cv::Mat warped;
            cv::warpAffine(glyph.coverage, warped, local, area.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                           cv::Scalar(0));
            cv::Mat target = fine(area);
            cv::max(target, warped, target);
        } else {
            // The glyph's outlines where the transform puts them, filled by the even-odd rule.
            constexpr int kShift = 4;  // sub-pixel points in sixteenths
            std::vector<std::vector<cv::Point>> contours;
            const std::vector<codeline::Contour> outline =
                font == FieldFont::CMC7 && (d.shapeShift > 0 || d.roundness > 0 || d.warp > 0)
                    ? codeline::VariedGlyphOutline(CodelineFont(font), c,
                                                   {d.shapeShift, d.roundness, static_cast<uint32_t>(random()), d.warp})
                    : codeline::GlyphOutline(CodelineFont(font), c);
            codeline::InkBounds b{1, 1, 0, 0};
            for (const codeline::Contour& contour : outline) {
                std::vector<cv::Point>& points = contours.emplace_back();
                for (const codeline::OutlinePoint& p : contour) {
                    const cv::Point2d at = place(cellLeft + p.x * fineDpi, (margin + p.y) * fineDpi);
                    points.emplace_back(static_cast<int>(std::lround(at.x * (1 << kShift))),
                                        static_cast<int>(std::lround(at.y * (1 << kShift))));
                    b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
                }
            }
            cv::fillPoly(fine, contours, cv::Scalar(255), cv::LINE_8, kShift);
            const double left = cellLeft + b.left * fineDpi, right = cellLeft + b.right * fineDpi;
            const double top = (margin + b.top) * fineDpi, bottom = (margin + b.bottom) * fineDpi;
            inkFine[i] = cv::Rect2d(left, top, right - left, bottom - top);
        }
    }

    // Printing: strokes grow or shrink, ink spreads in specks along the outline and leaves voids.
    const int grow = static_cast<int>(std::lround(std::abs(d.stroke) * kFine / 2));
    if (grow > 0) {
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1));
        if (d.stroke > 0) cv::dilate(fine, fine, element);
        else cv::erode(fine, fine, element);
    }
    // Magnetic ink spreads most along the feed: horizontal strokes heavier.
    const int gainY = static_cast<int>(std::lround(d.inkGain / 2 * kFine)),
              gainX = static_cast<int>(std::lround(d.inkGain / 4 * kFine));
    if (gainX > 0 || gainY > 0)
        cv::dilate(fine, fine, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * gainX + 1, 2 * gainY + 1)));
    if (d.light > 0) {
        cv::Mat inside;
        cv::erode(fine, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * kFine + 1, 2 * kFine + 1)));
        cv::subtract(fine, inside * d.light, fine);
    }
    if (d.penStroke) {
        // Along the band, touching the characters' tops or bottoms, slightly slanted.
        const double y =
            (std::uniform_real_distribution<double>(0, 1)(random) < 0.5 ? margin : margin + band) * fineDpi;
        const double slope = std::uniform_real_distribution<double>(-0.03, 0.03)(random);
        cv::line(fine, cv::Point(0, static_cast<int>(y)),
                 cv::Point(fine.cols - 1, static_cast<int>(y + slope * fine.cols)), cv::Scalar(255),
                 static_cast<int>(kFine * std::uniform_real_distribution<double>(0.8, 1.6)(random)));
    }
    if (d.spread > 0) {
        cv::Mat solid = fine > 127, outline;
        cv::dilate(solid, outline, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        Specks(fine, outline - solid, d.spread * 4, 255, random);
    }
    if (d.voids > 0) Specks(fine, fine > 127, d.voids, 0, random);

    cv::Mat coverage;
    if (d.resampleDpi > 0) {
        cv::Mat scanned;
        cv::resize(fine, scanned, cv::Size(), d.resampleDpi / kFine, d.resampleDpi / kFine, cv::INTER_AREA);
        cv::resize(scanned, coverage, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    } else {
        cv::resize(fine, coverage, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    }

    // Lit and scanned: paper with its background lines, ink, blur, noise.
    cv::Mat grey(height, width, CV_32F);
    const double angle = d.patternDegrees * CV_PI / 180;
    for (int y = 0; y < height; ++y) {
        float* out = grey.ptr<float>(y);
        const uint8_t* cover = coverage.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            const double wave =
                0.5 + 0.5 * std::sin(2 * CV_PI * (x * std::cos(angle) + y * std::sin(angle)) / d.patternPeriod);
            const double background = d.paper - d.pattern * wave * wave * wave * wave;
            out[x] = static_cast<float>(background - (background - d.ink) * cover[x] / 255.0);
        }
    }
    if (d.blur > 0.05) cv::GaussianBlur(grey, grey, cv::Size(0, 0), d.blur);
    if (d.noise > 0) {
        cv::Mat noise(grey.size(), CV_32F);
        cv::RNG rng(seed * 2654435761u + 1);
        rng.fill(noise, cv::RNG::NORMAL, 0, d.noise);
        grey += noise;
    }
    if (d.bitonal) {
        const double middle = (d.paper + d.ink) / 2;
        cv::Mat dark = grey < middle;
        grey.setTo(cv::Scalar(d.paper));
        grey.setTo(cv::Scalar(d.ink), dark);
    }
    RenderedField field;
    grey.convertTo(field.grey, CV_8U);

    for (const cv::Rect2d& r : inkFine) {
        if (r.width <= 0) {
            field.ink.emplace_back();
            continue;
        }
        std::vector<cv::Point2f> corners;
        for (const cv::Point2d& corner : {place(r.x, r.y), place(r.x + r.width, r.y), place(r.x, r.y + r.height),
                                          place(r.x + r.width, r.y + r.height)})
            corners.emplace_back(corner);
        const cv::Rect2f bounds = cv::boundingRect(corners);
        field.ink.emplace_back(
            static_cast<int>(std::floor(bounds.x / kFine)), static_cast<int>(std::floor(bounds.y / kFine)),
            static_cast<int>(std::ceil(bounds.width / kFine)), static_cast<int>(std::ceil(bounds.height / kFine)));
    }
    return field;
}

}  // namespace varnek::tools
