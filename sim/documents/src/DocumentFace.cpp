// A document face's ink layers and the reflectance each light sees.
#include "DocumentFace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Random.h"
#include "TextFont.h"

namespace documents {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// Where the standard puts the code line: its rightmost position ends 5/16 in from the right
// edge, its characters stand 3/16 in above the bottom edge.
constexpr double kCodelineRightInches = 0.3125;
constexpr double kCodelineBottomInches = 0.1875;
// The paper's grain: a small variation of its reflectance (standard deviation, relative).
constexpr float kGrain = 0.006f;

// What one light sees of the paper and the inks. Red, green and blue take the paper's and the
// pattern's colour from the face's background; infrared and ultraviolet do not see colour.
struct Optics {
    int colour;          // index into a background colour, or -1
    double paper;        // paper reflectance without a colour
    double patternLight; // light the pattern's ink lets through without a colour
    double pen;          // reflectance of pen ink
    double printed;      // reflectance of printed ink
};

constexpr Optics kOptics[] = {
    {0, 0, 0, 0.18, 0.07},      // red
    {1, 0, 0, 0.22, 0.07},      // green
    {2, 0, 0, 0.50, 0.08},      // blue
    {-1, 0.86, 1.0, 0.95, 0.10},  // infrared: colour inks and pen ink are transparent
    {-1, 0.22, 0.75, 0.60, 0.25}, // ultraviolet: the paper glows faintly
};

// sin(2 pi t) from a table; t in turns, of either sign.
class SineTable {
public:
    SineTable() {
        for (size_t i = 0; i < kSize; ++i) values_[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / kSize));
    }
    float operator()(float turns) const {
        return values_[static_cast<size_t>(static_cast<int64_t>(turns * kSize)) & (kSize - 1)];
    }

private:
    static constexpr size_t kSize = 4096;
    std::array<float, kSize> values_{};
};

// One family of wavy lines of a guilloche: lines across `normal`, `spacing` inches apart,
// waving `swing` spacings along the lines with a period of `wave` inches.
struct WaveLines {
    float nx, ny, ax, ay;  // across and along the lines, divided by the spacing and the wave
    float swing, phase;

    WaveLines(Random& random, double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        const double spacing = random.Uniform(0.045, 0.08);
        swing = static_cast<float>(random.Uniform(0.3, 1.0));
        const double wave = random.Uniform(0.25, 0.6);
        phase = static_cast<float>(random.Uniform());
        ax = static_cast<float>(std::cos(a) / wave);
        ay = static_cast<float>(std::sin(a) / wave);
        nx = static_cast<float>(-std::sin(a) / spacing);
        ny = static_cast<float>(std::cos(a) / spacing);
    }
    // Ink of the family at (u, v) inches: 1 on a line, falling to 0 a little away from it.
    float Ink(const SineTable& sine, float u, float v) const {
        const float across = nx * u + ny * v + swing * sine(ax * u + ay * v + phase);
        const float distance = std::fabs(sine(across / 2));  // |sin(pi across)|
        return std::max(0.0f, 1.0f - distance / 0.3f);
    }
};

}  // namespace

DocumentFace::DocumentFace(const DocumentDescription& document, Side side, double dpi) {
    const double pixelsPerMm = dpi / kMillimetresPerInch;
    width_ = static_cast<int>(std::ceil(document.widthMm * pixelsPerMm));
    height_ = static_cast<int>(std::ceil(document.heightMm * pixelsPerMm));
    const size_t pixels = static_cast<size_t>(width_) * height_;
    const Face& face = side == Side::Front ? document.front : document.rear;
    background_ = face.background;
    printed_.assign(pixels, 0);
    pen_.assign(pixels, 0);

    for (const TextField& text : face.texts) {
        std::vector<float>& layer = text.ink == Ink::Printed ? printed_ : pen_;
        ForEachTextSquare(text.text, text.leftMm * pixelsPerMm, text.bottomMm * pixelsPerMm,
                          text.heightMm * pixelsPerMm, [&](const TextSquare& s) {
                              Fill(layer, s.left, s.bottom, s.right, s.top);
                          });
    }
    for (const InkBox& box : face.boxes)
        Fill(printed_, box.leftMm * pixelsPerMm, box.bottomMm * pixelsPerMm, box.rightMm * pixelsPerMm,
             box.topMm * pixelsPerMm);
    if (side == Side::Front && !document.codeline.empty()) DrawCodeline(document, dpi);
    const uint32_t sideSeed = document.seed * 2 + (side == Side::Front ? 0 : 1);
    if (background_.pattern == Background::Pattern::Guilloche && background_.patternStrength > 0)
        DrawPattern(background_, sideSeed, dpi);

    grainSeed_ = static_cast<uint64_t>(sideSeed) << 32 | 0x6A41;
}

void DocumentFace::Fill(std::vector<float>& layer, double left, double bottom, double right, double top) const {
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int x1 = std::min(width_, static_cast<int>(std::ceil(right)));
    const int y0 = std::max(0, static_cast<int>(std::floor(bottom)));
    const int y1 = std::min(height_, static_cast<int>(std::ceil(top)));
    for (int y = y0; y < y1; ++y) {
        const double dy = std::min<double>(top, y + 1) - std::max<double>(bottom, y);
        for (int x = x0; x < x1; ++x) {
            const double dx = std::min<double>(right, x + 1) - std::max<double>(left, x);
            float& share = layer[static_cast<size_t>(y) * width_ + x];
            share = std::min(1.0f, share + static_cast<float>(dx * dy));
        }
    }
}

void DocumentFace::DrawCodeline(const DocumentDescription& document, double dpi) {
    const codeline::FontGeometry& geometry = codeline::Geometry(document.font);
    const double rightEnd = document.widthMm / kMillimetresPerInch - kCodelineRightInches;
    const size_t count = document.codeline.size();
    const int bottom = static_cast<int>(std::lround(kCodelineBottomInches * dpi));
    for (size_t i = 0; i < count; ++i) {
        const char symbol = document.codeline[i];
        if (symbol == ' ') continue;
        const codeline::GlyphBitmap glyph = codeline::RenderGlyph(document.font, symbol, dpi);
        const double cellLeft = rightEnd - static_cast<double>(count - i) * geometry.pitch;
        const int left = static_cast<int>(std::lround(cellLeft * dpi));
        for (int gy = 0; gy < glyph.height; ++gy) {
            const int y = bottom + glyph.height - 1 - gy;  // glyph rows run from the top
            if (y < 0 || y >= height_) continue;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int x = left + gx;
                if (x < 0 || x >= width_) continue;
                float& share = printed_[static_cast<size_t>(y) * width_ + x];
                share = std::min(1.0f, share + glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx] / 255.0f);
            }
        }
    }
}

void DocumentFace::DrawPattern(const Background& background, uint32_t seed, double dpi) {
    static const SineTable sine;
    Random random(seed);
    const WaveLines first(random, random.Uniform(20, 60));
    const WaveLines second(random, -random.Uniform(20, 60));
    const float strength = static_cast<float>(std::clamp(background.patternStrength, 0.0, 1.0));
    pattern_.assign(static_cast<size_t>(width_) * height_, 0);
    const float pitch = static_cast<float>(1 / dpi);
    for (int y = 0; y < height_; ++y) {
        const float v = (y + 0.5f) * pitch;
        float* row = &pattern_[static_cast<size_t>(y) * width_];
        for (int x = 0; x < width_; ++x) {
            const float u = (x + 0.5f) * pitch;
            row[x] = strength * std::max(first.Ink(sine, u, v), second.Ink(sine, u, v));
        }
    }
}

std::vector<float> DocumentFace::Reflectance(Channel channel) const {
    // White light is the mean of what the three colour LEDs see.
    struct Light {
        std::vector<float> paper;  // per column: the paper's colour changes across the face
        float patternLoss, penLoss, printedLoss;
    };
    std::vector<Light> lights;
    const bool white = channel == Channel::White;
    for (const Channel c : white ? std::vector<Channel>{Channel::Red, Channel::Green, Channel::Blue}
                                 : std::vector<Channel>{channel}) {
        const Optics& optics = kOptics[static_cast<size_t>(c)];
        Light light{std::vector<float>(static_cast<size_t>(width_), static_cast<float>(optics.paper)),
                    static_cast<float>(1 - optics.patternLight), static_cast<float>(1 - optics.pen),
                    static_cast<float>(1 - optics.printed)};
        if (optics.colour >= 0) {
            const size_t k = static_cast<size_t>(optics.colour);
            for (int x = 0; x < width_; ++x) {
                const double t = (x + 0.5) / width_;
                light.paper[static_cast<size_t>(x)] = static_cast<float>(
                    background_.paper[k] + (background_.gradientTo[k] - background_.paper[k]) * t);
            }
            light.patternLoss = static_cast<float>(1 - background_.patternInk[k]);
        }
        lights.push_back(std::move(light));
    }
    const float share = 1.0f / static_cast<float>(lights.size());
    const NormalTable& normal = NormalTable::Instance();
    Random grain(grainSeed_);
    std::vector<float> out(static_cast<size_t>(width_) * height_, 0);
    std::vector<float> noPattern(pattern_.empty() ? static_cast<size_t>(width_) : 0, 0.0f);
    for (int y = 0; y < height_; ++y) {
        const size_t row = static_cast<size_t>(y) * width_;
        const float* pattern = pattern_.empty() ? noPattern.data() : &pattern_[row];
        const float* pen = &pen_[row];
        const float* printed = &printed_[row];
        float* sum = &out[row];
        for (const Light& light : lights) {
            const float* paper = light.paper.data();
            for (int x = 0; x < width_; ++x)
                sum[x] += paper[x] * (1 - pattern[x] * light.patternLoss) * (1 - pen[x] * light.penLoss) *
                          (1 - printed[x] * light.printedLoss);
        }
        const uint32_t start = grain.Next();
        for (int x = 0; x < width_; ++x)
            sum[x] *= share * (1 + kGrain * normal[start + static_cast<uint32_t>(x)]);
    }
    return out;
}

}  // namespace documents
