// Model files from trained weights.
#include "ModelWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace varnek::tools {

namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

// The kernel of input map `input` for output map `output`, as the network convolves with it.
std::string Kernel(const arma::fmat& kernels, int k, int input, int output) {
    std::string text = "matrix_start\n";
    for (int u = 0; u < k; ++u) {
        for (int v = 0; v < k; ++v) {
            const int row = input * k * k + (k - 1 - u) * k + (k - 1 - v);
            text += (v ? " " : "") + Number(kernels(static_cast<arma::uword>(row), static_cast<arma::uword>(output)));
        }
        text += "\n";
    }
    return text + "matrix_stop\n";
}

std::string KernelFile(const arma::fmat& kernels, int k, int inputs) {
    std::string text = "kernel_start\n";
    for (arma::uword o = 0; o < kernels.n_cols; ++o) {
        text += "in_layer_start\n";
        for (int j = 0; j < inputs; ++j) text += Kernel(kernels, k, j, static_cast<int>(o));
        text += "in_layer_stop\n";
    }
    return text + "kernel_stop\n";
}

std::string BiasFile(const arma::frowvec& biases) {
    std::string text = "bias_start\n";
    for (const float b : biases) text += Number(b) + "\n";
    return text + "bias_stop\n";
}

std::string MatrixFile(const arma::fmat& matrix) {
    std::string text;
    for (arma::uword r = 0; r < matrix.n_rows; ++r) {
        for (arma::uword c = 0; c < matrix.n_cols; ++c) text += (c ? " " : "") + Number(matrix(r, c));
        text += "\n";
    }
    return text;
}

}  // namespace

bool WriteModel(const std::string& folder, const NetworkWeights& w) {
    if (w.shape.kernel1 % 2 == 0 || w.shape.kernel2 % 2 == 0)
        throw std::invalid_argument("kernels must be of odd size");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::pair<const char*, std::string> files[] = {
        {"w1k.txt", KernelFile(w.kernels1, w.shape.kernel1, 1)},
        {"w2k.txt", KernelFile(w.kernels2, w.shape.kernel2, w.shape.maps1)},
        {"b1k.txt", BiasFile(w.biases1)},
        {"b2k.txt", BiasFile(w.biases2)},
        {"b3.txt", BiasFile(w.biases3)},
        {"b4.txt", BiasFile(w.biases4)},
        {"w3.txt", MatrixFile(w.dense1)},
        {"w4.txt", MatrixFile(w.dense2)},
    };
    for (const auto& [name, text] : files) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        if (!(out << text)) return false;
    }
    return true;
}

}  // namespace varnek::tools
