// Template matching, recognition method 2.
#include "glyptor/TemplateStore.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "glyptor/GlyptorUtilities.h"
#include "glyptor/ParamDocument.h"

// Recognises a character by correlating it with one template image per class of its font. Load
// fills the font's set, Recognise scores the character against each template in class order, and
// Decide turns the scores into a class and a confidence. The set is built locally and moved in
// only when complete, so a failed load keeps the earlier one.
Glyptor_Status CTemplateStore::Load(int font, const std::string& text, std::string& error) {
    const int classes = font == kFontE13B ? kE13BClasses : kCMC7Classes;
    std::vector<cv::Mat> templates;
    try {
        CParamDocument document;
        if (!document.Parse(text, error)) {
            error = "templates do not parse: " + error;
            return Glyptor_FAILURE;
        }
        for (int i = 0; i < classes; ++i) {
            const cv::Mat image = document.Matrix("TemplateName_" + std::to_string(i));
            if (image.rows != kSide || image.cols != kSide || image.type() != CV_8UC1) {
                error = "template " + std::to_string(i) + " missing or not 16 x 16";
                return Glyptor_FAILURE;
            }
            templates.push_back(image);
        }
    } catch (const std::exception& e) {
        error = std::string("templates cannot be kept: ") + e.what();
        return Glyptor_FAILURE;
    }
    (font == kFontE13B ? e13b_ : cmc7_) = std::move(templates);
    return Glyptor_SUCCESS;
}

// Confidence comes from how far the best score stands above the mean of all scores, the best
// included: 0.9, 0.1 and 0.2 have mean 0.4, so 0.5 goes into the sigmoid.
void CTemplateStore::Decide(int font, const std::vector<double>& scores, int* classIndex, double* confidence) {
    double best = 0, sum = 0;
    int bestClass = 0;
    for (size_t i = 0; i < scores.size(); ++i) {
        sum += scores[i];
        // Starting from 0, class 0 also stands when no score is positive.
        if (scores[i] > best) {
            best = scores[i];
            bestClass = static_cast<int>(i);
        }
    }
    const double mean = scores.empty() ? 0 : sum / static_cast<double>(scores.size());
    float value = 0;
    CGlyptorUtilities::SigmoidNormalization(static_cast<float>(best - mean), &value, font == kFontE13B ? 2.0f : 2.2f);
    *classIndex = bestClass;
    *confidence = value;
}

Glyptor_Status CTemplateStore::Recognise(int font, const cv::Mat& character, int* classIndex,
                                         double* confidence) const {
    const std::vector<cv::Mat>& templates = font == kFontE13B ? e13b_ : cmc7_;
    if (!classIndex || !confidence || templates.empty() || character.rows != kSide || character.cols != kSide ||
        character.type() != CV_8UC1)
        return Glyptor_FAILURE;
    std::vector<double> scores;
    cv::Mat result;
    for (const cv::Mat& image : templates) {
        // Both images have the same size, so the result is a single value. This measure subtracts
        // each image's mean, so uniform brightness changes do not affect it.
        cv::matchTemplate(character, image, result, cv::TM_CCOEFF_NORMED);
        const double score = result.at<float>(0, 0);
        // A flat character or template correlates with nothing.
        scores.push_back(std::isfinite(score) ? score : 0);
    }
    Decide(font, scores, classIndex, confidence);
    return Glyptor_SUCCESS;
}
