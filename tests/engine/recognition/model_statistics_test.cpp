// The read-head model held to what is known of a real training set: the built-in Lorix set,
// which the training tool makes from the model, against the real Lorix set's class "0" mean
// and deviation at samples 0, 10 ... 90 and the size of its first training sample's
// projection; and the realistic variation within the ranges scanners see.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "recognition/BuiltinTrainingSets.h"

namespace {

constexpr size_t kPoints = 10;
// The real Lorix set's class "0": mean and deviation of its normalised frames at samples
// 0, 10 ... 90, and its first training sample's 12 projected components.
constexpr std::array<double, kPoints> kRealMean = {96.91, -53.83, -15.35, -0.05, 0.53,
                                                   0.18,  0.93,   22.59,  29.11, -85.29};
constexpr std::array<double, kPoints> kRealDeviation = {4.37, 12.55, 6.33, 2.6, 2.62, 2.64, 2.71, 10.82, 25.76, 14.82};
constexpr std::array<double, 12> kRealFirstSample = {-117, -20, 49, -231, -116, 30, -14, -2, -9, -22, -31, 3};

double Correlation(const std::array<double, kPoints>& a, const std::array<double, kPoints>& b) {
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / kPoints;
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / kPoints;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < kPoints; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

double Norm(const double* v, size_t n) { return std::sqrt(std::inner_product(v, v + n, v, 0.0)); }

TEST(ModelStatistics, TheLorixSetsClassZeroHasTheRealSetsShapeAndSpread) {
    const trelvin::TrainingTables* set = trelvin::BuiltinTables(0);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->frameLength, 100u);
    std::array<double, kPoints> mean{}, deviation{};
    for (size_t i = 0; i < kPoints; ++i) {
        mean[i] = set->avg[i * 10];  // class "0" is the first row
        deviation[i] = set->devStd[i * 10];
    }
    // The shape: the first edge's pulse, the inner edges 10 and 80 samples in, the last edge at 90.
    EXPECT_GT(Correlation(mean, kRealMean), 0.97);
    double difference = 0;
    for (size_t i = 0; i < kPoints; ++i) {
        EXPECT_NEAR(mean[i], kRealMean[i], 12) << "sample " << 10 * i;
        difference += std::fabs(mean[i] - kRealMean[i]);
    }
    EXPECT_LT(difference / kPoints, 5);
    // The spread: as large as the real one overall, largest where the real one is.
    const double spread = std::accumulate(deviation.begin(), deviation.end(), 0.0) /
                          std::accumulate(kRealDeviation.begin(), kRealDeviation.end(), 0.0);
    EXPECT_GT(spread, 0.8);
    EXPECT_LT(spread, 1.25);
    EXPECT_GT(Correlation(deviation, kRealDeviation), 0.85);
}

TEST(ModelStatistics, TheLorixSetsSamplesLieAsFarFromTheMeanAsTheRealOnes) {
    // The projection of a frame onto the components, offset included, is its place relative
    // to the mean frame: the real first sample (a "0") lies 293 from it.
    const trelvin::TrainingTables* set = trelvin::BuiltinTables(0);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->components, 12u);
    std::vector<double> norms;
    for (uint32_t s = 0; s < set->samples; ++s) {
        if (set->labels[s] != 1) continue;
        double v[12];
        for (int c = 0; c < 12; ++c) v[c] = set->dataFast[s * 12 + c];
        norms.push_back(Norm(v, 12));
    }
    ASSERT_EQ(norms.size(), 1000u);
    std::nth_element(norms.begin(), norms.begin() + 500, norms.end());
    const double real = Norm(kRealFirstSample.data(), 12);
    EXPECT_GT(norms[500], 0.75 * real);
    EXPECT_LT(norms[500], 1.33 * real);
}

TEST(ModelStatistics, RealisticDocumentsVaryWithinTheRangesScannersSee) {
    const codeline::Variation v = codeline::RealisticVariation();
    EXPECT_DOUBLE_EQ(v.speed, 0.07);
    const double nominal = codeline::ScannerHead(3).amplitude;
    double fastest = 1, slowest = 1, strongest = 0, weakest = 1e9;
    for (uint64_t seed = 1; seed <= 4000; ++seed) {
        const codeline::SignalOptions o = codeline::RealisticOptions(codeline::Font::E13B, 3, seed);
        fastest = std::max(fastest, o.speed);
        slowest = std::min(slowest, o.speed);
        strongest = std::max(strongest, o.head.amplitude);
        weakest = std::min(weakest, o.head.amplitude);
    }
    // Speeds reach the ±7 % that the Quirn retries resample for, and no further.
    EXPECT_LE(fastest, 1.07);
    EXPECT_GE(slowest, 0.93);
    EXPECT_GT(fastest, 1.05);
    EXPECT_LT(slowest, 0.95);
    EXPECT_LE(strongest, nominal * (1 + v.amplitude) + 1e-9);
    EXPECT_GE(weakest, nominal * (1 - v.amplitude) - 1e-9);
    EXPECT_GT(strongest - weakest, nominal * v.amplitude);
}

}  // namespace
