// Builds a training-set file for the magnetic E-13B recogniser from the code-line model.
//
//   trelvin_train <family> <output file> [samples per class] [components]
//
// Random code lines are printed in the model and read with the family's head, with the
// realistic variation of documents (calibrated against a real set's statistics). Each line's
// signal is conditioned and framed exactly as the recogniser does it; every frame that starts
// at a known character becomes a training sample of its class, until each class has its share. From those samples come
// the class means and deviations, the principal components of the frames and every sample's projection. Training lines
// use seeds from 2^62 up, which nothing else uses, so recognition is never measured on the samples it learnt from. The
// same arguments always give the same file.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "recognition/E13bFraming.h"
#include "recognition/TrainingFile.h"
#include "recognition/WaveformFilters.h"

namespace {

using trelvin::kClassCount;
using trelvin::kFrameLength;

constexpr uint64_t kTrainingSeeds = uint64_t{1} << 62;
constexpr size_t kLineLength = 40;
constexpr uint64_t kMostLines = 100000;

using Frame = std::array<double, kFrameLength>;

// A random line over all classes, a space now and then.
std::string RandomLine(uint64_t seed) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string line;
    for (size_t i = 0; i < kLineLength; ++i)
        line += next() % 10 == 0 ? ' ' : trelvin::kClassSymbols[next() % kClassCount];
    return line;
}

// Collects samplesPerClass frames of every class.
std::vector<std::vector<Frame>> CollectFrames(int family, uint32_t samplesPerClass) {
    std::vector<std::vector<Frame>> byClass(kClassCount);
    trelvin::CE13bFramer framer;
    auto complete = [&] {
        return std::all_of(byClass.begin(), byClass.end(), [&](const auto& c) { return c.size() >= samplesPerClass; });
    };
    for (uint64_t line = 0; !complete(); ++line) {
        if (line == kMostLines) {
            std::fprintf(stderr, "the framing found too few characters of some class\n");
            std::exit(1);
        }
        const uint64_t seed = kTrainingSeeds + (uint64_t{static_cast<uint32_t>(family)} << 32) + line;
        codeline::MagneticSignal signal = codeline::SynthesizeSignal(
            RandomLine(seed), codeline::RealisticOptions(codeline::Font::E13B, family, seed));
        std::vector<double>& x = signal.samples;
        const auto count = static_cast<uint32_t>(x.size());
        if (VstSmoothWaveform(x.data(), count) != 0 || framer.FindCharacterFrames(x.data(), count) != 0) continue;
        for (const trelvin::CharacterFrame& frame : framer.Frames()) {
            const auto truth = std::find_if(signal.characters.begin(), signal.characters.end(), [&](const auto& c) {
                return std::abs(static_cast<long>(c.firstSample) - static_cast<long>(frame.start)) <= 12;
            });
            if (truth == signal.characters.end()) continue;
            auto& samples = byClass[static_cast<size_t>(std::strchr(trelvin::kClassSymbols, truth->symbol) -
                                                        trelvin::kClassSymbols)];
            if (samples.size() >= samplesPerClass) continue;
            Frame normalised;
            trelvin::VstNormalizedFrame(x.data(), count, frame.start, normalised.data());
            samples.push_back(normalised);
        }
    }
    return byClass;
}

// Eigenvectors of a symmetric matrix by cyclic Jacobi rotations, largest eigenvalue first;
// vectors[c][k] is component k of eigenvector c.
std::vector<std::vector<double>> Eigenvectors(std::vector<std::vector<double>> a) {
    const size_t n = a.size();
    std::vector<std::vector<double>> v(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) v[i][i] = 1;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
        if (off < 1e-18) break;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&a](size_t x, size_t y) { return a[x][x] > a[y][y]; });
    std::vector<std::vector<double>> vectors;
    for (size_t i : order) {
        std::vector<double> column(n);
        for (size_t k = 0; k < n; ++k) column[k] = v[k][i];
        vectors.push_back(std::move(column));
    }
    return vectors;
}

std::vector<uint8_t> BuildSet(int family, uint32_t samplesPerClass, uint32_t components) {
    const std::vector<std::vector<Frame>> byClass = CollectFrames(family, samplesPerClass);
    const uint32_t total = kClassCount * samplesPerClass;

    std::vector<double> avg(kClassCount * kFrameLength), devStd(kClassCount * kFrameLength);
    std::array<double, kFrameLength> mean{};
    for (size_t c = 0; c < kClassCount; ++c)
        for (size_t k = 0; k < kFrameLength; ++k) {
            double sum = 0, squares = 0;
            for (const Frame& f : byClass[c]) {
                sum += f[k];
                squares += f[k] * f[k];
            }
            const double m = sum / samplesPerClass;
            avg[c * kFrameLength + k] = m;
            // A floor keeps one steady sample position from outweighing the whole frame.
            devStd[c * kFrameLength + k] = std::max(2.0, std::sqrt(std::max(0.0, squares / samplesPerClass - m * m)));
            mean[k] += sum / total;
        }

    std::vector<std::vector<double>> covariance(kFrameLength, std::vector<double>(kFrameLength, 0.0));
    for (const auto& frames : byClass)
        for (const Frame& f : frames)
            for (size_t i = 0; i < kFrameLength; ++i)
                for (size_t j = i; j < kFrameLength; ++j) covariance[i][j] += (f[i] - mean[i]) * (f[j] - mean[j]);
    for (size_t i = 0; i < kFrameLength; ++i)
        for (size_t j = i; j < kFrameLength; ++j) covariance[j][i] = covariance[i][j] /= total;
    const auto vectors = Eigenvectors(covariance);

    std::vector<double> wRed(kFrameLength * components), offset(components);
    for (size_t c = 0; c < components; ++c) {
        for (size_t k = 0; k < kFrameLength; ++k) {
            wRed[k * components + c] = vectors[c][k];
            offset[c] -= mean[k] * vectors[c][k];
        }
    }
    std::vector<int32_t> dataFast, labels;
    for (size_t c = 0; c < kClassCount; ++c)
        for (const Frame& f : byClass[c]) {
            for (size_t comp = 0; comp < components; ++comp) {
                double q = offset[comp];
                for (size_t k = 0; k < kFrameLength; ++k) q += f[k] * wRed[k * components + comp];
                dataFast.push_back(static_cast<int32_t>(q));
            }
            labels.push_back(static_cast<int32_t>(c + 1));
        }

    trelvin::TrainingFileHeader header;
    header.family = static_cast<uint32_t>(family);
    header.algorithmVersion = 1;
    header.components = components;
    header.frameLength = kFrameLength;
    header.samplesPerClass = samplesPerClass;
    trelvin::TrainingTables tables;
    tables.avg = avg.data();
    tables.devStd = devStd.data();
    tables.wRed = wRed.data();
    tables.projectionOffset = offset.data();
    tables.dataFast = dataFast.data();
    tables.labels = labels.data();
    return trelvin::BuildTrainingFile(header, tables);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <family 0-2> <output file> [samples per class] [components]\n", argv[0]);
        return 2;
    }
    const int family = std::atoi(argv[1]);
    if (family < 0 || family > 2) {
        std::fprintf(stderr, "family must be 0 (Lorix), 1 (Pemba) or 2 (Halvo)\n");
        return 2;
    }
    const auto samplesPerClass = static_cast<uint32_t>(argc > 3 ? std::atoi(argv[3]) : 1000);
    const auto components = static_cast<uint32_t>(argc > 4 ? std::atoi(argv[4]) : family == 2 ? 30 : 12);
    if (samplesPerClass == 0 || components == 0 || components > kFrameLength) {
        std::fprintf(stderr, "samples per class must be positive, components 1 to %u\n", kFrameLength);
        return 2;
    }
    const std::vector<uint8_t> file = BuildSet(family, samplesPerClass, components);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
