// Network layers.
#include "NetworkLayers.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace varnek {

void UseSingleBlasThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        using SetThreads = void (*)(int);
        if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(1);
    });
}

namespace {

// Adds the "same" convolution of `input` with `kernel` to `output` (of the input's size):
// out(i, j) += kernel(u, v) input(i + centreRow - u, j + centreCol - v). Every character of every
// line runs through here: processors with AVX2 and FMA get a build of their own, and a kernel
// of three rows (the shipped networks') takes its three products in one pass over a column.
VARNEK_VECTOR_CLONES void AddConvolution(const arma::mat& input, const arma::mat& kernel, arma::mat& output) {
    const arma::sword rows = static_cast<arma::sword>(input.n_rows), cols = static_cast<arma::sword>(input.n_cols);
    const arma::sword kRows = static_cast<arma::sword>(kernel.n_rows), kCols = static_cast<arma::sword>(kernel.n_cols);
    const arma::sword centreRow = kRows / 2, centreCol = kCols / 2;
    for (arma::sword v = 0; v < kCols; ++v) {
        const arma::sword dj = centreCol - v;
        const arma::sword firstCol = std::max<arma::sword>(0, -dj), endCol = std::min(cols, cols - dj);
        if (kRows == 3 && rows >= 2) {
            const double w0 = kernel(0, static_cast<arma::uword>(v)), w1 = kernel(1, static_cast<arma::uword>(v)),
                         w2 = kernel(2, static_cast<arma::uword>(v));
            for (arma::sword j = firstCol; j < endCol; ++j) {
                double* out = output.colptr(static_cast<arma::uword>(j));
                const double* in = input.colptr(static_cast<arma::uword>(j + dj));
                // u = 0 reads row i + 1, u = 1 row i, u = 2 row i - 1.
                out[0] += w0 * in[1] + w1 * in[0];
                for (arma::sword i = 1; i + 1 < rows; ++i) out[i] += w0 * in[i + 1] + w1 * in[i] + w2 * in[i - 1];
                out[rows - 1] += w1 * in[rows - 1] + w2 * in[rows - 2];
            }
            continue;
        }
        for (arma::sword u = 0; u < kRows; ++u) {
            const arma::sword di = centreRow - u;
            const arma::sword firstRow = std::max<arma::sword>(0, -di), endRow = std::min(rows, rows - di);
            const double weight = kernel(static_cast<arma::uword>(u), static_cast<arma::uword>(v));
            for (arma::sword j = firstCol; j < endCol; ++j) {
                double* out = output.colptr(static_cast<arma::uword>(j));
                const double* in = input.colptr(static_cast<arma::uword>(j + dj)) + di;
                for (arma::sword i = firstRow; i < endRow; ++i) out[i] += weight * in[i];
            }
        }
    }
}

}  // namespace

arma::mat ConvolveSame(const arma::mat& input, const arma::mat& kernel) {
    arma::mat output(input.n_rows, input.n_cols, arma::fill::zeros);
    AddConvolution(input, kernel, output);
    return output;
}

bool ConvolveLayer(const Maps& input, const std::vector<KernelBlock>& blocks, Maps& output) {
    output.clear();
    for (size_t o = 0; o < blocks.size(); ++o) {
        if (blocks[o].size() != input.size()) {
            std::printf("[ERROR:] the layers of image are not compatible with %zu layer of kernel\n", o);
            return false;
        }
        arma::mat sum(input.empty() ? 0 : input[0].n_rows, input.empty() ? 0 : input[0].n_cols, arma::fill::zeros);
        for (size_t j = 0; j < input.size(); ++j) AddConvolution(input[j], blocks[o][j], sum);
        output.push_back(std::move(sum));
    }
    return true;
}

bool ApplyBias(Maps& maps, const std::vector<double>& biases) {
    if (maps.size() != biases.size()) {
        std::printf("[ERROR:] f:apply_bias_kernel_to_image image size is different from bias size\n");
        return false;
    }
    for (size_t o = 0; o < maps.size(); ++o) maps[o] += biases[o];
    return true;
}

void Rectify(Maps& maps) {
    for (arma::mat& map : maps) map.transform([](double value) { return value < 0 ? 0.0 : value; });
}

Maps MaxPool(const Maps& maps) {
    Maps pooled;
    pooled.reserve(maps.size());
    for (const arma::mat& map : maps) {
        const arma::uword rows = (map.n_rows + 1) / 2, cols = (map.n_cols + 1) / 2;
        arma::mat out(rows, cols);
        for (arma::uword j = 0; j < cols; ++j) {
            const double* left = map.colptr(2 * j);
            const double* right = 2 * j + 1 < map.n_cols ? map.colptr(2 * j + 1) : left;
            for (arma::uword i = 0; i < rows; ++i) {
                const arma::uword top = 2 * i, bottom = std::min(2 * i + 1, map.n_rows - 1);
                out(i, j) = std::max(std::max(left[top], left[bottom]), std::max(right[top], right[bottom]));
            }
        }
        pooled.push_back(std::move(out));
    }
    return pooled;
}

arma::rowvec Flatten(const Maps& maps) {
    if (maps.empty()) return {};
    const arma::uword m = maps.size(), rows = maps[0].n_rows, cols = maps[0].n_cols;
    arma::rowvec flat(m * rows * cols);
    for (arma::uword map = 0; map < m; ++map)
        for (arma::uword r = 0; r < rows; ++r)
            for (arma::uword k = 0; k < cols; ++k) flat((r * cols + k) * m + map) = maps[map](r, k);
    return flat;
}

arma::rowvec Softmax(const arma::rowvec& scores) {
    if (scores.is_empty()) return {};
    const arma::rowvec e = arma::exp(scores - scores.max());
    const double sum = arma::accu(e);
    if (!(sum > 0)) return arma::rowvec(scores.n_elem, arma::fill::value(-10.0));
    return e / sum;
}

}  // namespace varnek
