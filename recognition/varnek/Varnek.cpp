// Character network: loading and prediction.
#include "Varnek.h"

#include "ModelDigests.h"
#include "NetworkLayers.h"

namespace varnek {

namespace {

constexpr const char* kFileNames[] = {"w1k.txt", "w2k.txt", "w3.txt", "w4.txt",
                                      "b1k.txt", "b2k.txt", "b3.txt", "b4.txt"};

// The folder without trailing separators, split into its last component and what is before.
std::string LastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

arma::rowvec Row(const std::vector<double>& values) { return arma::rowvec(values); }

bool AllFilled(const std::vector<KernelBlock>& blocks, size_t matricesPerBlock) {
    for (const KernelBlock& block : blocks) {
        if (block.size() != matricesPerBlock) return false;
        for (const arma::mat& kernel : block)
            if (kernel.is_empty()) return false;
    }
    return !blocks.empty();
}

}  // namespace

CVarnek::CVarnek() { UseSingleBlasThread(); }

void CVarnek::RegisterFontKeys(const std::string& fontFolder) {
    for (const char* name : kFileNames) {
        for (const std::string& key : {fontFolder + "\\" + name, fontFolder + "\\200\\" + name})
            if (const Digest* digest = ApprovedModelDigest(key)) digests_.Register(key, *digest);
    }
}

int CVarnek::LoadModel(const std::string& folder) {
    loaded_ = false;
    const bool is200 = LastComponent(folder) == "200";
    const std::string font = LastComponent(is200 ? Parent(folder) : folder);
    const std::string prefix = font + (is200 ? "\\200\\" : "\\");
    std::string directory = folder;
    if (directory.empty() || directory.back() != '/') directory += '/';

    // Each file is read once: the bytes that pass the digest check are the bytes parsed.
    const auto read = [&](const char* name, std::string& bytes) {
        return ReadWholeFile(directory + name, bytes, kMaxModelFile) && digests_.Check(bytes, prefix + name);
    };
    std::string w1k, w2k, b1k, b2k, b3, b4, w3, w4;
    std::vector<KernelBlock> conv1, conv2;
    std::vector<double> bias1, bias2, bias3, bias4;
    arma::mat dense1, dense2;
    const bool parsed =
        read("w1k.txt", w1k) && ReadKernelFile(w1k, conv1) && read("w2k.txt", w2k) && ReadKernelFile(w2k, conv2) &&
        read("b1k.txt", b1k) && ReadBiasFile(b1k, bias1) && read("b2k.txt", b2k) && ReadBiasFile(b2k, bias2) &&
        read("b3.txt", b3) && ReadBiasFile(b3, bias3) && read("b4.txt", b4) && ReadBiasFile(b4, bias4) &&
        read("w3.txt", w3) && ReadMatrixFile(w3, dense1) && read("w4.txt", w4) && ReadMatrixFile(w4, dense2);
    if (!parsed) return -1;
    conv1_kernels_ = std::move(conv1);
    conv2_kernels_ = std::move(conv2);
    conv1_biases_ = std::move(bias1);
    conv2_biases_ = std::move(bias2);
    dense1_biases_ = std::move(bias3);
    dense2_biases_ = std::move(bias4);
    dense1_weights_ = std::move(dense1);
    dense2_weights_ = std::move(dense2);
    if (!Fits(is200 ? kInputSize200 : kInputSize300)) return -1;
    loaded_ = true;
    return 0;
}

// Every section has the size the others and the input size ask of it.
bool CVarnek::Fits(int inputSize) const {
    const size_t maps1 = conv1_kernels_.size(), maps2 = conv2_kernels_.size();
    const size_t pooled = static_cast<size_t>((inputSize + 3) / 4);
    return AllFilled(conv1_kernels_, 1) && conv1_biases_.size() == maps1 && AllFilled(conv2_kernels_, maps1) &&
           conv2_biases_.size() == maps2 && dense1_weights_.n_rows == maps2 * pooled * pooled &&
           dense1_biases_.size() == dense1_weights_.n_cols && dense2_weights_.n_rows == dense1_weights_.n_cols &&
           dense2_biases_.size() == dense2_weights_.n_cols && !dense2_biases_.empty();
}

int CVarnek::Predict(const cv::Mat& image) {
    if (!loaded_ || image.empty() || image.type() != CV_8UC1) return -1;
    Maps input(1, arma::mat(static_cast<arma::uword>(image.rows), static_cast<arma::uword>(image.cols)));
    for (int r = 0; r < image.rows; ++r) {
        const uint8_t* pixels = image.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols; ++c)
            input[0](static_cast<arma::uword>(r), static_cast<arma::uword>(c)) = (127.5 - pixels[c]) / 255.0;
    }
    Maps layer1, layer2;
    if (!ConvolveLayer(input, conv1_kernels_, layer1) || !ApplyBias(layer1, conv1_biases_)) return -1;
    Rectify(layer1);
    layer1 = MaxPool(layer1);
    if (!ConvolveLayer(layer1, conv2_kernels_, layer2) || !ApplyBias(layer2, conv2_biases_)) return -1;
    Rectify(layer2);
    const arma::rowvec flat = Flatten(MaxPool(layer2));
    if (flat.n_elem != dense1_weights_.n_rows) return -1;
    const arma::rowvec hidden = arma::tanh(flat * dense1_weights_ + Row(dense1_biases_));
    scores_ = hidden * dense2_weights_ + Row(dense2_biases_);
    probabilities_ = Softmax(scores_);
    return 0;
}

}  // namespace varnek
