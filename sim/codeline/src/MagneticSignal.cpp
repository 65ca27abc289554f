// Magnetic read-head signal of a code line: ink profile, head aperture, speed, noise, drift.
#include "codeline/MagneticSignal.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <numbers>
#include <stdexcept>
#include <string>

#include "codeline/HeldOutGlyphs.h"

namespace codeline {

namespace {

// Scanner families' heads, by family number. The Lorix head's rate and aperture give the mean
// frame of the real Lorix training set's "0" (90 samples from its first positive to its last
// negative edge, the inner edges' pulses 10 samples in); the other heads differ in aperture,
// and their gain brings every family to a similar signal energy.
const ReadHead kHeads[] = {
    {980, 0.0028, 1300},  // 0 Lorix
    {980, 0.0033, 1200},  // 1 Pemba
    {980, 0.0024, 1500},  // 2 Halvo
    {980, 0.0028, 1300},  // 3 Quirn: the Lorix head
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
    // Poisson with a small mean (Knuth's product of uniforms).
    int Poisson(double mean) {
        if (!(mean > 0)) return 0;
        const double limit = std::exp(-mean);
        int count = 0;
        for (double product = Uniform(); product > limit && count < 16; product *= Uniform()) ++count;
        return count;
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
// its pitch cell), its strokes grown by `growth` (half on each side; negative: thinner), with
// the damage that applies to it. The profile is taken every kProfileStep across the cell (far
// finer than the head's aperture), so that rounded corners and slanted strokes come in as
// the small steps they make.
constexpr double kProfileStep = 0.00005;

// The inked share of the character height at each step across the pitch cell, made once for
// every glyph of both fonts in both drawings.
const std::vector<double>& Profile(Font font, char symbol, bool heldOut) {
    struct Profiles {
        std::map<std::tuple<Font, char, bool>, std::vector<double>> of;
        Profiles() {
            for (const Font f : {Font::E13B, Font::CMC7}) {
                const FontGeometry& geometry = Geometry(f);
                const int steps = static_cast<int>(std::ceil(geometry.pitch / kProfileStep));
                for (const char c : geometry.symbols) {
                    const std::vector<Contour> outline = GlyphOutline(f, c);
                    std::vector<double>& share = of[{f, c, false}];
                    std::vector<double>& heldOutShare = of[{f, c, true}];
                    for (int i = 0; i < steps; ++i) {
                        const double x = (i + 0.5) * kProfileStep;
                        share.push_back(InkAcross(outline, x) / geometry.height);
                        heldOutShare.push_back(HeldOutInkAcross(f, c, x) / geometry.height);
                    }
                }
            }
        }
    };
    // Never destroyed: the simulator's render threads may still draw while the process exits.
    static const Profiles& profiles = *new Profiles;
    return profiles.of.at({font, symbol, heldOut});
}

std::vector<Edge> ProfileEdges(Font font, char symbol, bool heldOut, double growth,
                               const std::vector<const Damage*>& damage) {
    const FontGeometry& geometry = Geometry(font);
    std::vector<double> share = Profile(font, symbol, heldOut);
    const int steps = static_cast<int>(share.size());
    // Bolder strokes reach further on both sides (the largest share near a point), thinner ones
    // less far (the smallest).
    const int reach = static_cast<int>(std::lround(std::abs(growth) / 2 / kProfileStep));
    if (reach > 0) {
        std::vector<double> grown(share.size());
        for (int i = 0; i < steps; ++i) {
            double value = share[size_t(i)];
            for (int j = std::max(0, i - reach); j <= std::min(steps - 1, i + reach); ++j)
                value = growth > 0 ? std::max(value, share[size_t(j)]) : std::min(value, share[size_t(j)]);
            grown[size_t(i)] = value;
        }
        share = std::move(grown);
    }
    std::vector<Edge> edges;
    double previous = 0;
    for (int i = 0; i < steps; ++i) {
        const double at = i * kProfileStep, middle = at + kProfileStep / 2;
        double value = share[size_t(i)];
        for (const Damage* d : damage)
            if (d->from * geometry.pitch <= middle && middle < d->to * geometry.pitch) value += d->inkChange;
        value = std::clamp(value, 0.0, 1.0);
        if (value != previous) edges.push_back({at, value - previous});
        previous = value;
    }
    if (previous != 0) edges.push_back({steps * kProfileStep, -previous});
    return edges;
}

}  // namespace

const ReadHead& ScannerHead(int family) {
    if (family < 0 || family >= static_cast<int>(std::size(kHeads)))
        throw std::invalid_argument("unknown scanner family");
    return kHeads[family];
}

Variation RealisticVariation() {
    Variation v;
    v.speed = 0.07;
    v.speedJitter = 0.006;
    v.amplitude = 0.25;
    v.amplitudeSpread = 0.08;
    v.positionJitter = 0.0008;
    v.inkSpread = 0.0006;
    v.voids = 0.02;
    v.smears = 0.01;
    v.noise = 0.02;
    v.dcDrift = 0.01;
    return v;
}

SignalOptions VariedOptions(Font font, int family, uint64_t seed, const Variation& variation) {
    Random random(seed * 7919 + 17);
    SignalOptions options;
    options.font = font;
    options.head = ScannerHead(family);
    options.head.amplitude *= 1 + variation.amplitude * random.Uniform(-1, 1);
    // Speeds cluster around nominal and reach the limit only now and then.
    options.speed = 1 + std::clamp(variation.speed / 3.5 * random.Normal(), -variation.speed, variation.speed);
    options.speedJitter = variation.speedJitter;
    options.amplitudeSpread = variation.amplitudeSpread;
    options.positionJitter = variation.positionJitter;
    options.inkSpread = variation.inkSpread;
    options.voids = variation.voids;
    options.smears = variation.smears;
    options.noise = variation.noise;
    options.dcDrift = variation.dcDrift;
    options.seed = seed;
    return options;
}

SignalOptions RealisticOptions(Font font, int family, uint64_t seed) {
    return VariedOptions(font, family, seed, RealisticVariation());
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
        const double growth = options.inkSpread * random.Normal();
        if (symbol == ' ') continue;
        // Voids take ink out of a short stretch of the strokes, smears leave stray ink across
        // the cell; both as damage of this character.
        std::vector<Damage> flaws;
        for (int n = random.Poisson(options.voids); n > 0; --n) {
            const double at = random.Uniform(0.15, 0.85), width = random.Uniform(0.015, 0.05);
            flaws.push_back({position, at, at + width, -random.Uniform(0.2, 0.6)});
        }
        for (int n = random.Poisson(options.smears); n > 0; --n) {
            const double at = random.Uniform(0.0, 0.85), width = random.Uniform(0.03, 0.15);
            flaws.push_back({position, at, at + width, random.Uniform(0.05, 0.25)});
        }
        std::vector<const Damage*> damage;
        for (const Damage& d : options.damage)
            if (d.position == position) damage.push_back(&d);
        for (const Damage& d : flaws) damage.push_back(&d);
        Placed character{position, {}};
        for (const Edge& e : ProfileEdges(options.font, symbol, options.heldOutGlyphs, growth, damage))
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
        signal.samples.push_back(options.head.amplitude * (velocity * sum + drift + options.noise * random.Normal()));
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
