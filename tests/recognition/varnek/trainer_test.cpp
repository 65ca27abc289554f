// The trainer: a tiny network trained for a few steps is written as model files that the
// reader's network loads and that predict what the trainer predicts.
#include <gtest/gtest.h>

#include "CharacterSamples.h"
#include "ClassLabels.h"
#include "FontNetworks.h"
#include "ModelFiles.h"
#include "ModelFixtures.h"
#include "ModelWriter.h"
#include "NetworkTrainer.h"
#include "OcrBGlyphs.h"
#include "support/TestFolders.h"

namespace varnek::tools {
namespace {

TEST(TrainerTest, TrainedFilesLoadAndPredictAsTrained) {
    for (const int dpi : {300, 200}) {
        SampleSettings settings;
        settings.font = FieldFont::E13B;
        settings.dotsPerInch = dpi;
        settings.inputSize = dpi == 300 ? CVarnek::kInputSize300 : CVarnek::kInputSize200;
        settings.labels = std::string(ClassLabels(kFontE13B, settings.inputSize));
        std::vector<CharacterSample> samples;
        for (uint64_t i = 0; samples.size() < 48; ++i)
            if (auto sample = MakeSample(settings, 3, i, nullptr)) samples.push_back(std::move(*sample));
        std::vector<const cv::Mat*> images;
        std::vector<int> labels;
        for (const CharacterSample& s : samples) {
            images.push_back(&s.canvas);
            labels.push_back(s.label);
        }
        Architecture shape;
        shape.input = settings.inputSize;
        shape.maps1 = 3;
        shape.maps2 = 4;
        shape.hidden = 8;
        shape.classes = static_cast<int>(settings.labels.size());
        NetworkTrainer trainer(shape, 11);
        const double first = trainer.Step(images, labels, 3e-3);
        double last = first;
        for (int step = 0; step < 30; ++step) last = trainer.Step(images, labels, 3e-3);
        EXPECT_LT(last, first) << dpi;

        sorvel::test::TestFolders folders;
        const std::string folder = folders.Root() + "/model_e13b" + (dpi == 200 ? "/200" : "");
        ASSERT_TRUE(WriteModel(folder, trainer.Weights()));
        CVarnekE13B network;
        test::ForgetApproved(network);
        for (const char* name : {"w1k.txt", "w2k.txt", "b1k.txt", "b2k.txt", "b3.txt", "b4.txt", "w3.txt", "w4.txt"}) {
            std::string bytes;
            Digest digest{};
            ASSERT_TRUE(ReadWholeFile(folder + "/" + name, bytes, CVarnek::kMaxModelFile));
            ASSERT_TRUE(Sha256(bytes, digest));
            network.Digests().Register(std::string("model_e13b\\") + (dpi == 200 ? "200\\" : "") + name, digest);
        }
        ASSERT_EQ(network.LoadModel(folder), 0) << dpi;
        arma::fmat scores;
        const arma::fmat expected = trainer.Probabilities(images, &scores);
        for (size_t b = 0; b < images.size(); ++b) {
            ASSERT_EQ(network.Predict(*images[b]), 0);
            EXPECT_LT(arma::abs(network.GetProbabilities() - arma::conv_to<arma::rowvec>::from(expected.row(b))).max(),
                      1e-4);
            EXPECT_LT(arma::abs(network.GetLogits() - arma::conv_to<arma::rowvec>::from(scores.row(b))).max(), 1e-3);
        }
    }
}

}  // namespace
}  // namespace varnek::tools
