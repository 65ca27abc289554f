// A character network: two convolution layers, each with a rectifier and 2 x 2 max pooling,
// then two dense layers with a hyperbolic tangent between them and a softmax at the end. Its
// sizes follow from the eight model files of its folder, each checked against the digest
// table before it is parsed. The font classes (FontNetworks.h) register their files' keys.
#pragma once

#include <armadillo>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "HashTable.h"
#include "ModelFiles.h"

namespace varnek {

class CVarnek {
public:
    // Input sizes of the networks: 44 x 44 from the font folder (300 dpi), 32 x 32 from its
    // "200" folder.
    static constexpr int kInputSize300 = 44;
    static constexpr int kInputSize200 = 32;
    // Largest model file read.
    static constexpr size_t kMaxModelFile = 64u << 20;

    CVarnek();
    virtual ~CVarnek() = default;
    CVarnek(const CVarnek&) = delete;
    CVarnek& operator=(const CVarnek&) = delete;

    // Loads "w1k.txt", "w2k.txt", "b1k.txt", "b2k.txt", "b3.txt", "b4.txt", "w3.txt" and "w4.txt"
    // from `folder` (with or without a trailing '/'); 0, or -1 when a file is missing, not
    // approved, malformed or of a size that does not fit the others. A folder named "200" holds
    // the 200-dpi network; the file keys are the font folder's name, "200\" for the 200-dpi
    // network, and the file name.
    virtual int LoadModel(const std::string& folder);
    // Runs the network on one 8-bit grey character image (0 black, 255 white); 0, or -1 when
    // the network is not loaded or the image does not fit it (the last results then stay).
    virtual int Predict(const cv::Mat& image);
    // Class probabilities and output scores of the last prediction (1 x classes).
    virtual arma::rowvec GetProbabilities() const { return probabilities_; }
    virtual arma::rowvec GetLogits() const { return scores_; }

    bool IsLoaded() const { return loaded_; }
    // Forgets the loaded network: the session reads nothing with it.
    void Unload() { loaded_ = false; }
    HashTable& Digests() { return digests_; }

protected:
    // Registers the approved digests of both networks of a font folder.
    void RegisterFontKeys(const std::string& fontFolder);

private:
    bool Fits(int inputSize) const;

    HashTable digests_;
    bool loaded_ = false;
    std::vector<KernelBlock> conv1_kernels_;
    std::vector<double> conv1_biases_;
    std::vector<KernelBlock> conv2_kernels_;
    std::vector<double> conv2_biases_;
    arma::mat dense1_weights_;  // N x H
    std::vector<double> dense1_biases_;
    arma::mat dense2_weights_;  // H x C
    std::vector<double> dense2_biases_;
    arma::rowvec scores_;
    arma::rowvec probabilities_;
};

}  // namespace varnek
