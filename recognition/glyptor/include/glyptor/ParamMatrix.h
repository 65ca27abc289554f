// Matrices of the reader's deciphered parameter documents (OpenCV file storage text). OpenCV
// reserves a matrix's room from the sizes its node names before it reads a value, so a short
// document could make it reserve gigabytes: a node whose sizes name more values than the
// document has characters is not read.
#pragma once

#include <cstddef>

#include <opencv2/core.hpp>

// Reads `node` into `matrix` when the values it names fit in `documentSize` characters; else,
// and for an empty node, `matrix` is left empty.
void ReadParamMatrix(const cv::FileNode& node, size_t documentSize, cv::Mat& matrix);
