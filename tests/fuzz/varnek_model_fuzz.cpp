// The readers of the Varnek network's model files on any text: the first byte picks the reader
// (bias, kernel or matrix file), the rest is the file. Each gives its values or refuses; what it
// gives is never empty.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ModelFiles.h"

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            std::vector<double> biases;
            varnek::ReadBiasFile(text, biases);
            break;
        }
        case 1: {
            std::vector<varnek::KernelBlock> blocks;
            if (varnek::ReadKernelFile(text, blocks))
                for (const varnek::KernelBlock& block : blocks)
                    for (const arma::mat& kernel : block) Expect(!kernel.is_empty(), "an empty kernel was kept");
            break;
        }
        default: {
            arma::mat matrix;
            if (varnek::ReadMatrixFile(text, matrix)) Expect(!matrix.is_empty(), "an empty matrix was kept");
            break;
        }
    }
    return 0;
}
