// Magnetic read-head signal of a code line: ink profile, head aperture, speed, noise, drift.
#include "codeline/MagneticSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace codeline {

namespace {

// Scanner families' heads, by family number. Every family samples 960 times per inch of
// document at nominal speed (120 samples per character pitch); the heads differ in aperture,
// and their gain brings every family to a similar signal energy.
const ReadHead kHeads[] = {
    {960, 0.0026, 1300},  // 0 Lorix
    {960, 0.0031, 1200},  // 1 Pemba
    {960, 0.0022, 1500},  // 2 Halvo
    {960, 0.0026, 1300},  // 3 Quirn: the Lorix head
};

// Deterministic random numbers, the same on every platform for a seed.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed ^ 0x9E3779B97F4A7C15ull) {}

    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // Standard normal (Box-Muller).
    double Normal() {
        const double u = 1.0 - Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * std::numbers::pi * Uniform());
    }

private:
    // splitmix64
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t state_;
};

// A smooth random wave of standard deviation 1: three slow sinusoids.
class SlowWave {
public:
    SlowWave(Random& random, double shortestPeriod, double longestPeriod) {
        for (Component& c : components_) {
            c.frequency = 2 * std::numbers::pi / random.Uniform(shortestPeriod, longestPeriod);
            c.phase = random.Uniform(0, 2 * std::numbers::pi);
        }
    }
    double At(double sample) const {
        double sum = 0;
        for (const Component& c : components_) sum += std::sin(c.frequency * sample + c.phase);
        return sum / std::sqrt(1.5);
    }

private:
    struct Component {
        double frequency;
        double phase;
    };
    Component components_[3];
};

struct Edge {
    double at;    // inches along the reading direction from the document's leading edge
    double step;  // change of the ink share, positive when ink enters the head
};

// The edges of one character's ink profile in printed coordinates (inches from the left of
// its pitch cell), with the damage that applies to it.
std::vector<Edge> ProfileEdges(Font font, char symbol, const std::vector<const Damage*>& damage) {
    const FontGeometry& geometry = Geometry(font);
    const std::vector<InkRect> ink = GlyphOutline(font, symbol);
    std::vector<double> breaks;
    for (const InkRect& r : ink) breaks.insert(breaks.end(), {r.left, r.right});
    for (const Damage* d : damage) breaks.insert(breaks.end(), {d->from * geometry.pitch, d->to * geometry.pitch});
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

    std::vector<Edge> edges;
    double previous = 0;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double middle = (breaks[i] + breaks[i + 1]) / 2;
        double share = 0;
        for (const InkRect& r : ink)
            if (r.left <= middle && middle < r.right) share += (r.bottom - r.top) / geometry.height;
        for (const Damage* d : damage)
            if (d->from * geometry.pitch <= middle && middle < d->to * geometry.pitch) share += d->inkChange;
        share = std::clamp(share, 0.0, 1.0);
        if (share != previous) edges.push_back({breaks[i], share - previous});
        previous = share;
    }
    if (previous != 0) edges.push_back({breaks.back(), -previous});
    return edges;
}

}  // namespace

const ReadHead& ScannerHead(int family) {
    if (family < 0 || family >= static_cast<int>(std::size(kHeads)))
        throw std::invalid_argument("unknown scanner family");
    return kHeads[family];
}

SignalOptions RealisticOptions(Font font, int family, uint64_t seed) {
    Random random(seed * 7919 + 17);
    SignalOptions options;
    options.font = font;
    options.head = ScannerHead(family);
    options.head.amplitude *= std::clamp(1 + 0.08 * random.Normal(), 0.8, 1.2);
    // Transports hold their speed within a few percent: character positions must stay
    // countable at 115 samples or more per pitch.
    options.speed = std::clamp(1 + 0.007 * random.Normal(), 0.98, 1.02);
    options.speedJitter = 0.005;
    options.amplitudeSpread = 0.06;
    options.positionJitter = 0.0008;
    options.noise = 0.012;
    options.dcDrift = 0.004;
    options.seed = seed;
    return options;
}

MagneticSignal SynthesizeSignal(std::string_view text, const SignalOptions& options) {
    const FontGeometry& geometry = Geometry(options.font);
    for (char c : text)
        if (c != ' ' && !HasGlyph(options.font, c))
            throw std::invalid_argument(std::string("no code-line glyph for '") + c + "'");
    for (const Damage& d : options.damage)
        if (d.position >= text.size()) throw std::invalid_argument("damage outside the code line");
    if (!(options.speed > 0) || !(options.head.samplesPerInch > 0) || !(options.head.responseInches > 0))
        throw std::invalid_argument("speed, sampling and head response must be positive");

    Random random(options.seed);
    const bool rightToLeft = options.direction == ReadDirection::RightToLeft;
    const size_t count = text.size();

    // Every character's edges along the reading direction, with its ink strength.
    struct Placed {
        size_t position;
        std::vector<Edge> edges;
    };
    std::vector<Placed> placed;
    std::vector<Edge> all;
    for (size_t order = 0; order < count; ++order) {
        const size_t position = rightToLeft ? count - 1 - order : order;
        const char symbol = text[position];
        const double cell = options.leadingInches + static_cast<double>(order) * geometry.pitch +
                            options.positionJitter * random.Normal();
        const double strength = std::max(0.3, 1 + options.amplitudeSpread * random.Normal());
        if (symbol == ' ') continue;
        std::vector<const Damage*> damage;
        for (const Damage& d : options.damage)
            if (d.position == position) damage.push_back(&d);
        Placed character{position, {}};
        for (const Edge& e : ProfileEdges(options.font, symbol, damage))
            character.edges.push_back(rightToLeft ? Edge{cell + geometry.pitch - e.at, -e.step * strength}
                                                  : Edge{cell + e.at, e.step * strength});
        all.insert(all.end(), character.edges.begin(), character.edges.end());
        placed.push_back(std::move(character));
    }
    std::sort(all.begin(), all.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });

    const double lineEnd = options.leadingInches + static_cast<double>(count) * geometry.pitch;
    const double length = std::max(options.documentInches, lineEnd + 0.5);
    const double sigma = options.head.responseInches;
    const double reach = 5 * sigma;
    const SlowWave speedWave(random, 1500, 6000);
    const SlowWave driftWave(random, 4000, 12000);
    const double driftLevel = random.Uniform(-1, 1);

    MagneticSignal signal;
    std::vector<double> at;  // inches under the head at each sample
    size_t firstEdge = 0;
    double u = 0;
    for (size_t k = 0; u < length; ++k) {
        const double velocity = options.speed * (1 + options.speedJitter * speedWave.At(static_cast<double>(k)));
        while (firstEdge < all.size() && all[firstEdge].at < u - reach) ++firstEdge;
        double sum = 0;
        for (size_t e = firstEdge; e < all.size() && all[e].at <= u + reach; ++e) {
            const double d = (u - all[e].at) / sigma;
            sum += all[e].step * std::exp(-0.5 * d * d);
        }
        const double drift = options.dcDrift * (driftLevel + driftWave.At(static_cast<double>(k)));
        signal.samples.push_back(options.head.amplitude *
                                 (velocity * sum + drift + options.noise * random.Normal()));
        at.push_back(u);
        u += velocity / options.head.samplesPerInch;
    }

    auto sampleAt = [&at](double inches) {
        return static_cast<size_t>(std::lower_bound(at.begin(), at.end(), inches) - at.begin());
    };
    for (const Placed& character : placed) {
        if (character.edges.empty()) continue;
        auto [first, last] = std::minmax_element(character.edges.begin(), character.edges.end(),
                                                 [](const Edge& a, const Edge& b) { return a.at < b.at; });
        signal.characters.push_back({character.position, text[character.position], sampleAt(first->at),
                                     std::min(sampleAt(last->at), signal.samples.size() - 1)});
    }
    return signal;
}

}  // namespace codeline
