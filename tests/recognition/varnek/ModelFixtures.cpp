// Model fixtures.
#include "ModelFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace varnek::test {

std::string Kernels(const std::vector<std::vector<std::string>>& blocks) {
    std::string text = "kernel_start\n";
    for (const auto& block : blocks) {
        text += "in_layer_start\n";
        for (const std::string& matrix : block) text += "matrix_start\n" + matrix + "\nmatrix_stop\n";
        text += "in_layer_stop\n";
    }
    return text + "kernel_stop\n";
}

std::string Biases(const std::string& values) { return "bias_start\n" + values + "\nbias_stop\n"; }

ModelTexts HandNetwork(double classBias, int inputSize) {
    const int pooled = (inputSize + 3) / 4, flat = pooled * pooled * 2;
    std::string w3;
    for (int i = 0; i < flat; ++i) {
        const double weight = i == 0 || i == 10 * 2 + 1 ? 1 : i == 10 * 2 ? 100 : 0;
        w3 += std::to_string(weight) + "\n";
    }
    return {{"w1k.txt", Kernels({{"2"}})},
            {"w2k.txt", Kernels({{"1"}, {"-1"}})},
            {"b1k.txt", Biases("0")},
            {"b2k.txt", Biases("0\n1")},
            {"b3.txt", Biases("-1")},
            {"b4.txt", Biases(std::to_string(classBias) + "\n0\n0.5")},
            {"w3.txt", w3},
            {"w4.txt", "ARMA_MAT_TXT_FN008\n1 3\n1 2 0\n"}};
}

void Register(CVarnek& network, const ModelTexts& texts, const std::string& prefix) {
    for (const auto& [name, text] : texts) {
        Digest digest{};
        EXPECT_TRUE(Sha256(text, digest));
        network.Digests().Register(prefix + name, digest);
    }
}

void ForgetApproved(CVarnek& network) { network.Digests() = HashTable(); }

void WriteTexts(const ModelTexts& texts, const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : texts) std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

}  // namespace varnek::test
