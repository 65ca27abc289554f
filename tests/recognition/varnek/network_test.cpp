// The character network: its layers, a network small enough to compute by hand, and the
// checks a model folder must pass before it is used.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "FontNetworks.h"
#include "ModelFixtures.h"
#include "NetworkLayers.h"
#include "support/TestFolders.h"

namespace varnek {
namespace {

namespace fs = std::filesystem;

TEST(NetworkLayersTest, ConvolveSameIsArmadillosConv2Same) {
    arma::arma_rng::set_seed(7);
    const arma::mat input(9, 7, arma::fill::randn);
    for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {5, 5}, {3, 2}, {4, 5}}) {
        const arma::mat kernel(rows, cols, arma::fill::randn);
        EXPECT_LT(arma::abs(ConvolveSame(input, kernel) - arma::conv2(input, kernel, "same")).max(), 1e-12)
            << rows << "x" << cols;
    }
}

TEST(NetworkLayersTest, PoolFlattenSoftmax) {
    const arma::mat map = arma::reshape(arma::regspace(1, 25), 5, 5);  // column-major 1..25
    const Maps pooled = MaxPool({map});
    ASSERT_EQ(pooled[0].n_rows, 3u);
    ASSERT_EQ(pooled[0].n_cols, 3u);
    EXPECT_EQ(pooled[0](0, 0), 7);   // rows 0-1, columns 0-1
    EXPECT_EQ(pooled[0](2, 2), 25);  // the last row and column alone
    EXPECT_EQ(pooled[0](2, 0), 10);

    const arma::mat a = {{1, 2}, {3, 4}}, b = {{5, 6}, {7, 8}};
    EXPECT_TRUE(arma::approx_equal(Flatten({a, b}), arma::rowvec{1, 5, 2, 6, 3, 7, 4, 8}, "absdiff", 0));

    EXPECT_TRUE(arma::approx_equal(Softmax({0, 0}), arma::rowvec{0.5, 0.5}, "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(Softmax({1, 1, 1, 1}), arma::rowvec{0.25, 0.25, 0.25, 0.25}, "absdiff", 1e-15));
    // Large scores stay numbers.
    EXPECT_TRUE(arma::approx_equal(Softmax({1000, 0}), arma::rowvec{1, 0}, "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(Softmax({NAN, 0}), arma::rowvec{-10, -10}, "absdiff", 0));
}

TEST(NetworkLayersTest, MismatchedLayersAreReported) {
    Maps output;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConvolveLayer(Maps(2, arma::mat(4, 4, arma::fill::ones)),
                               {KernelBlock(2, arma::mat(1, 1)), KernelBlock(1, arma::mat(1, 1))}, output));
    Maps maps(2, arma::mat(2, 2));
    EXPECT_FALSE(ApplyBias(maps, {1.0}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR:] the layers of image are not compatible with 1 layer of kernel\n"
              "[ERROR:] f:apply_bias_kernel_to_image image size is different from bias size\n");
}

using test::Biases;
using test::HandNetwork;
using test::Kernels;
using test::ModelTexts;
using test::Register;

class ModelFolderTest : public ::testing::Test {
protected:
    // Writes the texts into a folder under the test's root; registers their digests with the
    // folder's keys unless told not to.
    std::string Write(const ModelTexts& texts, const std::string& relative, CVarnek& network,
                      bool registerDigests = true) {
        const fs::path folder = fs::path(folders.Root()) / relative;
        test::WriteTexts(texts, folder.string());
        const bool is200 = relative.ends_with("/200");
        const std::string font = fs::path(is200 ? relative.substr(0, relative.size() - 4) : relative).filename();
        if (registerDigests) {
            test::ForgetApproved(network);
            Register(network, texts, font + (is200 ? "\\200\\" : "\\"));
        }
        return folder.string();
    }
    sorvel::test::TestFolders folders;
};

TEST_F(ModelFolderTest, HandComputedNetwork) {
    CVarnekE13B network;
    const std::string folder = Write(HandNetwork(), "model_e13b", network);
    ASSERT_EQ(network.LoadModel(folder), 0);
    ASSERT_TRUE(network.IsLoaded());
    // Left half black, right half white.
    cv::Mat image(44, 44, CV_8UC1, cv::Scalar(255));
    image.colRange(0, 22).setTo(0);
    ASSERT_EQ(network.Predict(image), 0);
    const double h = std::tanh(1.0);  // 1 + 1 from the two weighed values, bias -1
    const arma::rowvec scores{h, 2 * h, 0.5};
    const double sum = std::exp(h) + std::exp(2 * h) + std::exp(0.5);
    EXPECT_TRUE(arma::approx_equal(network.GetLogits(), scores, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(network.GetProbabilities(),
                                   arma::rowvec{std::exp(h) / sum, std::exp(2 * h) / sum, std::exp(0.5) / sum},
                                   "absdiff", 1e-12));
    // An image of another size does not fit the dense layer: the last results stay.
    EXPECT_EQ(network.Predict(cv::Mat(32, 32, CV_8UC1, cv::Scalar(0))), -1);
    EXPECT_TRUE(arma::approx_equal(network.GetLogits(), scores, "absdiff", 1e-12));
}

TEST_F(ModelFolderTest, OneChangedByteIsRefused) {
    CVarnekE13B network;
    const std::string folder = Write(HandNetwork(), "model_e13b", network);
    ASSERT_EQ(network.LoadModel(folder + "/"), 0);
    std::string b3 = HandNetwork()["b3.txt"];
    b3[b3.find('1')] = '2';
    std::ofstream(folder + "/b3.txt", std::ios::binary) << b3;
    CVarnekE13B again;
    test::ForgetApproved(again);
    Register(again, HandNetwork(), "model_e13b\\");
    EXPECT_EQ(again.LoadModel(folder), -1);
    EXPECT_FALSE(again.IsLoaded());
}

TEST_F(ModelFolderTest, FilesWhoseKeysAreNotRegisteredAreRefused) {
    CVarnekE13B network;
    const std::string folder = Write(HandNetwork(), "model_other", network, false);
    EXPECT_EQ(network.LoadModel(folder), -1);
    // The 200-dpi folder has keys of its own: those of 300 dpi do not let it in.
    CVarnekE13B twoHundred;
    Write(HandNetwork(), "model_e13b", twoHundred);
    const std::string sub = Write(HandNetwork(), "model_e13b/200", twoHundred, false);
    EXPECT_EQ(twoHundred.LoadModel(sub), -1);
}

TEST_F(ModelFolderTest, SectionsThatAreMissingShortOrOfTheWrongSizeAreRefused) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
    };
    std::string shortW3 = HandNetwork()["w3.txt"];
    shortW3.resize(shortW3.rfind('\n', shortW3.size() - 2) + 1);  // 241 rows
    const Case cases[] = {
        {"a block of layer 2 one kernel short", "w2k.txt", Kernels({{"1"}, {}})},
        {"two kernels for the one image map", "w1k.txt", Kernels({{"2", "2"}})},
        {"no kernel section", "w1k.txt", "2\n"},
        {"a matrix section that never ends", "w1k.txt", "kernel_start\nin_layer_start\nmatrix_start\n2\n"},
        {"a kernel that does not parse", "w1k.txt", Kernels({{"2 x"}})},
        {"no bias section", "b1k.txt", "0\n"},
        {"a bias section that never ends", "b2k.txt", "bias_start\n0\n1\n"},
        {"one bias too many for layer 2", "b2k.txt", Biases("0\n1\n2")},
        {"dense weights one row short", "w3.txt", shortW3},
        {"dense biases of another width", "b3.txt", Biases("-1\n0")},
        {"class biases of another count", "b4.txt", Biases("0\n0")},
        {"an empty weight matrix", "w4.txt", ""},
    };
    for (const Case& c : cases) {
        ModelTexts texts = HandNetwork();
        texts[c.file] = c.text;
        CVarnekCMC7 network;
        const std::string folder =
            Write(texts, std::string("case") + std::to_string(&c - cases) + "/model_cmc7", network);
        testing::internal::CaptureStdout();
        EXPECT_EQ(network.LoadModel(folder), -1) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(network.IsLoaded()) << c.name;
        EXPECT_EQ(network.Predict(cv::Mat(44, 44, CV_8UC1, cv::Scalar(0))), -1) << c.name;
    }
}

TEST_F(ModelFolderTest, TwoHundredDpiFolderHasItsOwnKeysAndInputSize) {
    // The 200-dpi network takes 32 x 32 images: 8 x 8 pooled values per map.
    ModelTexts texts = HandNetwork();
    std::string w3;
    for (int i = 0; i < 128; ++i) w3 += i == 0 ? "1\n" : "0\n";
    texts["w3.txt"] = w3;
    CVarnekOcrB network;
    const std::string folder = Write(texts, "model_ocrb_numeric/200", network);
    ASSERT_EQ(network.LoadModel(folder + "/"), 0);
    EXPECT_EQ(network.Predict(cv::Mat(32, 32, CV_8UC1, cv::Scalar(0))), 0);
    EXPECT_EQ(network.GetProbabilities().n_elem, 3u);
}

TEST(ModelFilesTest, SectionsOfBiasAndKernelFiles) {
    std::vector<double> biases{9};
    ASSERT_TRUE(ReadBiasFile("header\nbias_start\n 1.5 tail\n\nx\n-2e1\nbias_stop\n7\n", biases));
    EXPECT_EQ(biases, (std::vector<double>{1.5, 0, 0, -20}));
    std::vector<KernelBlock> blocks;
    ASSERT_TRUE(ReadKernelFile(Kernels({{"1 2\n3 4", "5", "6"}, {"7", "8", "9 9"}}), blocks));
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].size(), 3u);
    EXPECT_EQ(blocks[0][0](1, 0), 3);
    EXPECT_EQ(blocks[1][2].n_cols, 2u);
}

// A matrix file is text: an Armadillo text matrix whose header names no more values than the
// file can hold, or plain rows. Nothing is reserved for sizes that a short file only claims.
TEST(ModelFilesTest, MatrixFilesAreTextWithSizesTheTextCanHold) {
    const struct {
        const char* text;
        bool read;
        arma::uword rows, columns;
    } cases[] = {
        {"ARMA_MAT_TXT_FN008\n2 3\n1 2 3\n4 5 6\n", true, 2, 3},
        {"1 2\n3 4\n5 6\n", true, 3, 2},
        {"ARMA_MAT_TXT_FN008\n100000 100000\n1\n", false, 0, 0},
        {"ARMA_MAT_TXT_FN008\n18446744073709551615 2\n1 2\n", false, 0, 0},
        {"ARMA_MAT_TXT_FN008\n", false, 0, 0},
        {"ARMA_MAT_TXT_FN008\n-8-0.5", false, 0, 0},
        {"ARMA_MAT_TXT_FN008\n-1 1\n1\n", false, 0, 0},
        {"ARMA_MAT_TXT_FN008\n3 0\n", false, 0, 0},
        {"ARMA_MAT_BIN_FN008\n100000 100000\n", false, 0, 0},
        {"P5\n60000 60000\n255\n", false, 0, 0},
    };
    for (const auto& c : cases) {
        arma::mat matrix;
        EXPECT_EQ(ReadMatrixFile(c.text, matrix), c.read) << c.text;
        if (!c.read) continue;
        EXPECT_EQ(matrix.n_rows, c.rows) << c.text;
        EXPECT_EQ(matrix.n_cols, c.columns) << c.text;
    }
}

}  // namespace
}  // namespace varnek
