// Back-propagation for the recogniser's network.
#include "NetworkTrainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

float S(float x) { return 1.0f / (1.0f + std::exp(-3.0f * x)); }

constexpr int kBatch = 8;
constexpr float kMomentum = 0.9f;

}  // namespace

NetworkTrainer::NetworkTrainer(int inputs, int hidden, int outputs, uint32_t seed)
    : inputs_(inputs), hidden_(hidden), outputs_(outputs), random_(seed) {
    const auto fill = [&](std::vector<float>& weights, size_t count, int fanIn) {
        const float limit = 1.0f / std::sqrt(static_cast<float>(fanIn));
        std::uniform_real_distribution<float> uniform(-limit, limit);
        weights.resize(count);
        for (float& w : weights) w = uniform(random_);
    };
    fill(w_, static_cast<size_t>(hidden_) * inputs_, inputs_);
    fill(v_, static_cast<size_t>(outputs_) * hidden_, hidden_);
    dw_.assign(w_.size(), 0);
    dv_.assign(v_.size(), 0);
}

void NetworkTrainer::Forward(const float* x, std::vector<float>& hidden, std::vector<float>& output) const {
    hidden.resize(static_cast<size_t>(hidden_));
    output.resize(static_cast<size_t>(outputs_));
    for (int j = 0; j < hidden_; ++j) {
        const float* w = &w_[static_cast<size_t>(j) * inputs_];
        float sum = 0;
        for (int i = 0; i < inputs_; ++i) sum += x[i] * w[i];
        hidden[static_cast<size_t>(j)] = S(sum);
    }
    for (int k = 0; k < outputs_; ++k) {
        const float* v = &v_[static_cast<size_t>(k) * hidden_];
        float sum = 0;
        for (int j = 0; j < hidden_; ++j) sum += hidden[static_cast<size_t>(j)] * v[j];
        output[static_cast<size_t>(k)] = S(sum);
    }
}

void NetworkTrainer::Epoch(const std::vector<std::vector<float>>& samples, const std::vector<int>& labels,
                           double rate) {
    std::vector<size_t> order(samples.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::shuffle(order.begin(), order.end(), random_);
    std::vector<float> gw(w_.size()), gv(v_.size()), hidden, output, deltaOut(static_cast<size_t>(outputs_)),
        deltaHidden(static_cast<size_t>(hidden_));
    for (size_t start = 0; start < order.size(); start += kBatch) {
        std::fill(gw.begin(), gw.end(), 0.0f);
        std::fill(gv.begin(), gv.end(), 0.0f);
        const size_t end = std::min(order.size(), start + kBatch);
        for (size_t n = start; n < end; ++n) {
            const float* x = samples[order[n]].data();
            Forward(x, hidden, output);
            for (int k = 0; k < outputs_; ++k)
                deltaOut[static_cast<size_t>(k)] =
                    3.0f * (output[static_cast<size_t>(k)] - (k == labels[order[n]] ? 1.0f : 0.0f));
            std::fill(deltaHidden.begin(), deltaHidden.end(), 0.0f);
            for (int k = 0; k < outputs_; ++k) {
                const float d = deltaOut[static_cast<size_t>(k)];
                float* g = &gv[static_cast<size_t>(k) * hidden_];
                const float* v = &v_[static_cast<size_t>(k) * hidden_];
                for (int j = 0; j < hidden_; ++j) {
                    g[j] += d * hidden[static_cast<size_t>(j)];
                    deltaHidden[static_cast<size_t>(j)] += d * v[j];
                }
            }
            for (int j = 0; j < hidden_; ++j) {
                const float h = hidden[static_cast<size_t>(j)];
                const float d = deltaHidden[static_cast<size_t>(j)] * 3.0f * h * (1 - h);
                float* g = &gw[static_cast<size_t>(j) * inputs_];
                for (int i = 0; i < inputs_; ++i) g[i] += d * x[i];
            }
        }
        const float step = static_cast<float>(rate) / static_cast<float>(end - start);
        for (size_t i = 0; i < w_.size(); ++i) {
            dw_[i] = kMomentum * dw_[i] - step * gw[i];
            w_[i] += dw_[i];
        }
        for (size_t i = 0; i < v_.size(); ++i) {
            dv_[i] = kMomentum * dv_[i] - step * gv[i];
            v_[i] += dv_[i];
        }
    }
}

int NetworkTrainer::Classify(const std::vector<float>& sample) const {
    std::vector<float> hidden, output;
    Forward(sample.data(), hidden, output);
    return static_cast<int>(std::max_element(output.begin(), output.end()) - output.begin());
}

std::string NetworkTrainer::WeightsText() const {
    std::string text = "nnlib network weights data file version 1.0\nSize: " + std::to_string(inputs_) + " " +
                       std::to_string(hidden_) + " " + std::to_string(outputs_) + "\nHidden layer weights:\n";
    char number[32];
    const auto append = [&](const std::vector<float>& weights, int perLine, float scale) {
        for (size_t i = 0; i < weights.size(); ++i) {
            std::snprintf(number, sizeof(number), "%.6g", static_cast<double>(weights[i] * scale));
            text += number;
            text += (i + 1) % static_cast<size_t>(perLine) == 0 ? '\n' : ' ';
        }
        if (text.back() != '\n') text += '\n';
    };
    // The reader's inputs are 0 and 255 where these were 0 and 1.
    append(w_, inputs_, 1.0f / 255.0f);
    text += "Output layer weights:\n";
    append(v_, hidden_, 1.0f);
    return text;
}
