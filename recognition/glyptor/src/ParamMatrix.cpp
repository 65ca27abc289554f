// Bounded reading of the parameter documents' matrices.
#include "glyptor/ParamMatrix.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// The values a matrix node names, with the sizes taken as OpenCV takes them (a size that is no
// number counts as INT_MAX): the product of an n-dimensional matrix's sizes, else rows x
// columns, times the channels; -1 when a size is negative.
double NamedValues(const cv::FileNode& node) {
    std::vector<int> sizes;
    const cv::FileNode dimensions = node["sizes"];
    if (!dimensions.empty()) {
        for (const cv::FileNode& size : dimensions) sizes.push_back(static_cast<int>(size));
    } else {
        sizes = {static_cast<int>(node["rows"]), static_cast<int>(node["cols"])};
    }
    double values = 1;
    for (const int n : sizes) {
        if (n < 0) return -1;
        values *= n;
    }
    // "dt" starts with the channel count when there is more than one ("3f").
    const cv::FileNode type = node["dt"];
    const std::string dt = type.isString() ? static_cast<std::string>(type) : std::string();
    size_t digits = 0;
    while (digits < dt.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(dt[digits]))) ++digits;
    if (digits > 0) values *= std::stoi(dt.substr(0, digits));
    return values;
}

}  // namespace

void ReadParamMatrix(const cv::FileNode& node, size_t documentSize, cv::Mat& matrix) {
    matrix.release();
    if (node.empty() || !node.isMap()) return;
    const double values = NamedValues(node);
    if (values < 0 || values > static_cast<double>(documentSize)) return;
    node >> matrix;
}
