// Recognition method 2: the prepared 16 x 16 character against one template per class by
// normalised correlation. Template file (OpenCV file storage, after deciphering): one 16 x 16
// 8-bit image node per class, "TemplateName_0", "TemplateName_1", ...
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CTemplateStore {
public:
    static constexpr int kSide = 16;

    // Reads the font's templates (14 for E-13B, 15 for CMC-7); fails with `error` for a
    // document that does not parse or a template that is missing or not 16 x 16.
    Glyptor_Status Load(int font, const std::string& text, std::string& error);
    // The best class: the first with the largest score, against a running best that starts at
    // 0; confidence 1 / (1 + e^(-3 (best - mean) - c)), c 2.0 for E-13B and 2.2 for CMC-7.
    Glyptor_Status Recognise(int font, const cv::Mat& character, int* classIndex, double* confidence) const;
    // Recognition from the scores themselves.
    static void Decide(int font, const std::vector<double>& scores, int* classIndex, double* confidence);

private:
    std::vector<cv::Mat> e13b_;
    std::vector<cv::Mat> cmc7_;
};
