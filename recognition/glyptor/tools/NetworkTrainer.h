// Trains the recogniser's two-layer network (no bias terms, s(x) = 1 / (1 + e^(-3x)) on both
// layers) by back-propagation with the cross-entropy of each output, on characters whose
// pixels are 0 (ink) or 1 (paper); the file's weights read pixels of 0 and 255.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class NetworkTrainer {
public:
    NetworkTrainer(int inputs, int hidden, int outputs, uint32_t seed);

    // One pass over the samples in a random order, in mini-batches, with momentum.
    void Epoch(const std::vector<std::vector<float>>& samples, const std::vector<int>& labels, double rate);
    // The class with the largest output.
    int Classify(const std::vector<float>& sample) const;
    // The weights file's text.
    std::string WeightsText() const;

private:
    void Forward(const float* x, std::vector<float>& hidden, std::vector<float>& output) const;

    int inputs_, hidden_, outputs_;
    std::mt19937 random_;
    std::vector<float> w_, v_;    // hidden x inputs, outputs x hidden
    std::vector<float> dw_, dv_;  // momentum
};
