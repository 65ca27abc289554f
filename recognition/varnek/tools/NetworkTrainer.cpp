// Network training.
#include "NetworkTrainer.h"

#include "NetworkLayers.h"

#include <array>
#include <cmath>
#include <random>

namespace varnek::tools {

namespace {

constexpr float kBeta1 = 0.9f, kBeta2 = 0.999f, kEpsilon = 1e-8f;

void Randomise(arma::fmat& m, arma::uword rows, arma::uword cols, double deviation, std::mt19937& random) {
    std::normal_distribution<float> normal(0.0f, static_cast<float>(deviation));
    m.set_size(rows, cols);
    m.imbue([&] { return normal(random); });
}

// Unfolds the maps of B images (rows b * side^2 + i * side + j, one column per map) into the
// patches of a k x k correlation: column m k^2 + u k + v holds map m at (i + u - k/2, j + v - k/2),
// 0 outside the map.
arma::fmat Unfold(const arma::fmat& maps, int images, int side, int k) {
    const int centre = k / 2, area = side * side;
    arma::fmat patches(maps.n_rows, maps.n_cols * k * k, arma::fill::zeros);
    for (arma::uword m = 0; m < maps.n_cols; ++m)
        for (int u = 0; u < k; ++u)
            for (int v = 0; v < k; ++v) {
                float* out = patches.colptr(m * k * k + u * k + v);
                const float* in = maps.colptr(m);
                for (int b = 0; b < images; ++b)
                    for (int i = 0; i < side; ++i) {
                        const int si = i + u - centre;
                        if (si < 0 || si >= side) continue;
                        for (int j = 0; j < side; ++j) {
                            const int sj = j + v - centre;
                            if (sj >= 0 && sj < side) out[b * area + i * side + j] = in[b * area + si * side + sj];
                        }
                    }
            }
    return patches;
}

// The reverse of Unfold for gradients: every patch value goes back to the map position it came from.
arma::fmat Fold(const arma::fmat& patches, arma::uword mapCount, int images, int side, int k) {
    const int centre = k / 2, area = side * side;
    arma::fmat maps(patches.n_rows, mapCount, arma::fill::zeros);
    for (arma::uword m = 0; m < mapCount; ++m)
        for (int u = 0; u < k; ++u)
            for (int v = 0; v < k; ++v) {
                const float* in = patches.colptr(m * k * k + u * k + v);
                float* out = maps.colptr(m);
                for (int b = 0; b < images; ++b)
                    for (int i = 0; i < side; ++i) {
                        const int si = i + u - centre;
                        if (si < 0 || si >= side) continue;
                        for (int j = 0; j < side; ++j) {
                            const int sj = j + v - centre;
                            if (sj >= 0 && sj < side) out[b * area + si * side + sj] += in[b * area + i * side + j];
                        }
                    }
            }
    return maps;
}

// 2 x 2 max pooling of maps of an even side; `where` keeps the row each maximum came from.
arma::fmat Pool(const arma::fmat& maps, int images, int side, arma::umat& where) {
    const int half = side / 2;
    arma::fmat pooled(static_cast<arma::uword>(images * half * half), maps.n_cols);
    where.set_size(pooled.n_rows, pooled.n_cols);
    for (arma::uword m = 0; m < maps.n_cols; ++m) {
        const float* in = maps.colptr(m);
        for (int b = 0; b < images; ++b)
            for (int i = 0; i < half; ++i)
                for (int j = 0; j < half; ++j) {
                    const arma::uword corner = static_cast<arma::uword>(b * side * side + 2 * i * side + 2 * j);
                    arma::uword best = corner;
                    for (const arma::uword candidate : {corner + 1, corner + side, corner + side + 1})
                        if (in[candidate] > in[best]) best = candidate;
                    const arma::uword out = static_cast<arma::uword>(b * half * half + i * half + j);
                    pooled(out, m) = in[best];
                    where(out, m) = best;
                }
    }
    return pooled;
}

arma::fmat Unpool(const arma::fmat& gradient, const arma::umat& where, arma::uword rows) {
    arma::fmat spread(rows, gradient.n_cols, arma::fill::zeros);
    for (arma::uword m = 0; m < gradient.n_cols; ++m)
        for (arma::uword r = 0; r < gradient.n_rows; ++r) spread(where(r, m), m) += gradient(r, m);
    return spread;
}

}  // namespace

// Everything a forward pass keeps for the backward one.
struct NetworkTrainer::Pass {
    arma::fmat patches1, active1, patches2, active2, flat, hidden, scores, probabilities;
    arma::umat where1, where2;
};

NetworkTrainer::NetworkTrainer(const Architecture& shape, uint32_t seed, const LossSettings& loss) : loss_(loss) {
    UseSingleBlasThread();
    std::mt19937 random(seed);
    NetworkWeights& w = weights_;
    w.shape = shape;
    const int k1 = shape.kernel1 * shape.kernel1, k2 = shape.kernel2 * shape.kernel2 * shape.maps1;
    const int pooled = shape.input / 4, flat = pooled * pooled * shape.maps2;
    Randomise(w.kernels1, k1, shape.maps1, std::sqrt(2.0 / k1), random);
    Randomise(w.kernels2, k2, shape.maps2, std::sqrt(2.0 / k2), random);
    Randomise(w.dense1, flat, shape.hidden, std::sqrt(1.0 / flat), random);
    Randomise(w.dense2, shape.hidden, shape.classes, std::sqrt(1.0 / shape.hidden), random);
    w.biases1.zeros(shape.maps1);
    w.biases2.zeros(shape.maps2);
    w.biases3.zeros(shape.hidden);
    w.biases4.zeros(shape.classes);
    for (const arma::fmat* p : Parameters()) {
        moment1_.emplace_back(p->n_rows, p->n_cols, arma::fill::zeros);
        moment2_.emplace_back(p->n_rows, p->n_cols, arma::fill::zeros);
    }
}

std::array<arma::fmat*, 8> NetworkTrainer::Parameters() {
    NetworkWeights& w = weights_;
    return {&w.kernels1, &w.biases1, &w.kernels2, &w.biases2, &w.dense1, &w.biases3, &w.dense2, &w.biases4};
}

void NetworkTrainer::Forward(const std::vector<const cv::Mat*>& images, Pass& pass) const {
    const NetworkWeights& w = weights_;
    const int n = static_cast<int>(images.size()), side = w.shape.input, half = side / 2, quarter = side / 4;
    arma::fmat input(static_cast<arma::uword>(n * side * side), 1);
    for (int b = 0; b < n; ++b)
        for (int i = 0; i < side; ++i) {
            const uint8_t* pixels = images[static_cast<size_t>(b)]->ptr<uint8_t>(i);
            for (int j = 0; j < side; ++j) input(b * side * side + i * side + j) = (127.5f - pixels[j]) / 255.0f;
        }
    pass.patches1 = Unfold(input, n, side, w.shape.kernel1);
    pass.active1 = pass.patches1 * w.kernels1;
    pass.active1.each_row() += w.biases1;
    const arma::fmat pooled1 = Pool(arma::clamp(pass.active1, 0.0f, arma::datum::inf), n, side, pass.where1);
    pass.patches2 = Unfold(pooled1, n, half, w.shape.kernel2);
    pass.active2 = pass.patches2 * w.kernels2;
    pass.active2.each_row() += w.biases2;
    const arma::fmat pooled2 = Pool(arma::clamp(pass.active2, 0.0f, arma::datum::inf), n, half, pass.where2);
    const arma::uword maps = pooled2.n_cols, area = static_cast<arma::uword>(quarter * quarter);
    pass.flat.set_size(static_cast<arma::uword>(n), area * maps);
    for (arma::uword b = 0; b < static_cast<arma::uword>(n); ++b)
        for (arma::uword p = 0; p < area; ++p)
            for (arma::uword m = 0; m < maps; ++m) pass.flat(b, p * maps + m) = pooled2(b * area + p, m);
    pass.hidden = pass.flat * w.dense1;
    pass.hidden.each_row() += w.biases3;
    pass.hidden = arma::tanh(pass.hidden);
    pass.scores = pass.hidden * w.dense2;
    pass.scores.each_row() += w.biases4;
    pass.probabilities = arma::exp(pass.scores.each_col() - arma::max(pass.scores, 1));
    pass.probabilities.each_col() /= arma::sum(pass.probabilities, 1);
}

arma::fmat NetworkTrainer::Probabilities(const std::vector<const cv::Mat*>& images, arma::fmat* scores) {
    Pass pass;
    Forward(images, pass);
    if (scores) *scores = pass.scores;
    return pass.probabilities;
}

double NetworkTrainer::Step(const std::vector<const cv::Mat*>& images, const std::vector<int>& labels, double rate) {
    Pass pass;
    Forward(images, pass);
    NetworkWeights& w = weights_;
    const arma::uword n = images.size(), classes = static_cast<arma::uword>(w.shape.classes);
    const float share = 1.0f / static_cast<float>(n);
    arma::fmat gradient = pass.probabilities;
    double loss = 0;
    for (arma::uword b = 0; b < n; ++b) {
        const int label = labels[b];
        if (label >= 0) {
            const arma::uword y = static_cast<arma::uword>(label);
            gradient(b, y) -= 1.0f;
            loss -= std::log(std::max(pass.probabilities(b, y), 1e-30f));
            if (pass.scores(b, y) < loss_.classScore) {
                gradient(b, y) -= static_cast<float>(loss_.hingeWeight);
                loss += loss_.hingeWeight * (loss_.classScore - pass.scores(b, y));
            }
        } else {
            gradient.row(b) -= 1.0f / static_cast<float>(classes);
            for (arma::uword k = 0; k < classes; ++k) {
                loss -= std::log(std::max(pass.probabilities(b, k), 1e-30f)) / static_cast<double>(classes);
                if (pass.scores(b, k) > loss_.otherScore) {
                    gradient(b, k) += static_cast<float>(loss_.hingeWeight);
                    loss += loss_.hingeWeight * (pass.scores(b, k) - loss_.otherScore);
                }
            }
        }
    }
    gradient *= share;

    const int side = w.shape.input, half = side / 2, quarter = side / 4;
    const arma::fmat gradDense2 = pass.hidden.t() * gradient;
    const arma::frowvec gradBias4 = arma::sum(gradient, 0);
    const arma::fmat gradHidden = (gradient * w.dense2.t()) % (1.0f - arma::square(pass.hidden));
    const arma::fmat gradDense1 = pass.flat.t() * gradHidden;
    const arma::frowvec gradBias3 = arma::sum(gradHidden, 0);
    const arma::fmat gradFlat = gradHidden * w.dense1.t();
    const arma::uword maps2 = static_cast<arma::uword>(w.shape.maps2),
                      area = static_cast<arma::uword>(quarter * quarter);
    arma::fmat gradPooled2(n * area, maps2);
    for (arma::uword b = 0; b < n; ++b)
        for (arma::uword p = 0; p < area; ++p)
            for (arma::uword m = 0; m < maps2; ++m) gradPooled2(b * area + p, m) = gradFlat(b, p * maps2 + m);
    arma::fmat gradActive2 = Unpool(gradPooled2, pass.where2, pass.active2.n_rows) % (pass.active2 > 0.0f);
    const arma::fmat gradKernels2 = pass.patches2.t() * gradActive2;
    const arma::frowvec gradBias2 = arma::sum(gradActive2, 0);
    const arma::fmat gradPooled1 = Fold(gradActive2 * w.kernels2.t(), static_cast<arma::uword>(w.shape.maps1),
                                        static_cast<int>(n), half, w.shape.kernel2);
    const arma::fmat gradActive1 = Unpool(gradPooled1, pass.where1, pass.active1.n_rows) % (pass.active1 > 0.0f);
    const arma::fmat gradKernels1 = pass.patches1.t() * gradActive1;
    const arma::frowvec gradBias1 = arma::sum(gradActive1, 0);

    ++steps_;
    const float correction1 = 1.0f - std::pow(kBeta1, static_cast<float>(steps_));
    const float correction2 = 1.0f - std::pow(kBeta2, static_cast<float>(steps_));
    const std::array<arma::fmat*, 8> parameters = Parameters();
    const arma::fmat* gradients[] = {&gradKernels1, &gradBias1, &gradKernels2, &gradBias2,
                                     &gradDense1,   &gradBias3, &gradDense2,   &gradBias4};
    for (size_t i = 0; i < 8; ++i) {
        moment1_[i] = kBeta1 * moment1_[i] + (1 - kBeta1) * *gradients[i];
        moment2_[i] = kBeta2 * moment2_[i] + (1 - kBeta2) * arma::square(*gradients[i]);
        *parameters[i] -=
            static_cast<float>(rate) * (moment1_[i] / correction1) / (arma::sqrt(moment2_[i] / correction2) + kEpsilon);
    }
    return loss / static_cast<double>(n);
}

}  // namespace varnek::tools
