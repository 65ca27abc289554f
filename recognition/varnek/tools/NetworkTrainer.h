// Training of a character network of the readers' shape (convolution, rectifier, 2 x 2 max
// pooling, twice; a dense layer with tanh; a dense layer and softmax) in single precision with
// Armadillo: convolutions as matrix products over unfolded patches, Adam steps over mini-batches.
//
// The loss is the cross-entropy against the sample's class, or against equal probabilities
// for a sample that is no character, plus a hinge on the scores: a character's own score is
// pushed above `classScore` and no score of a non-character above `otherScore`, so that the
// score of a sure character means something on its own (the E-13B reader asks for more than 12).
#pragma once

#include <armadillo>
#include <array>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

namespace varnek::tools {

struct Architecture {
    int input = 44;  // canvas side
    int maps1 = 6, kernel1 = 3;
    int maps2 = 8, kernel2 = 3;
    int hidden = 48;
    int classes = 14;
};

struct LossSettings {
    double classScore = 15;
    double otherScore = 4;
    double hingeWeight = 0.3;
};

// The trained weights in the trainer's own layout: kernels as (kernel rows x kernel columns x
// input maps) x output maps matrices of the correlation weights, the flattened values of the
// last pooled maps ordered by position, then map (the readers' order).
struct NetworkWeights {
    Architecture shape;
    arma::fmat kernels1, kernels2, dense1, dense2;
    arma::frowvec biases1, biases2, biases3, biases4;
};

class NetworkTrainer {
public:
    NetworkTrainer(const Architecture& shape, uint32_t seed, const LossSettings& loss = {});

    // One Adam step over the batch; returns the batch's mean loss. A label below 0 marks a
    // sample that is no character.
    double Step(const std::vector<const cv::Mat*>& images, const std::vector<int>& labels, double rate);
    // Class probabilities (one row per image) and scores of the current weights.
    arma::fmat Probabilities(const std::vector<const cv::Mat*>& images, arma::fmat* scores = nullptr);

    const NetworkWeights& Weights() const { return weights_; }

private:
    struct Pass;
    // The weights and biases in the order the gradients are computed.
    std::array<arma::fmat*, 8> Parameters();
    void Forward(const std::vector<const cv::Mat*>& images, Pass& pass) const;

    NetworkWeights weights_;
    LossSettings loss_;
    std::vector<arma::fmat> moment1_, moment2_;
    int steps_ = 0;
};

}  // namespace varnek::tools
