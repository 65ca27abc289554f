// The diagnostic images of the last read: every character box and big box of every row, cut
// from the binarised working image, so that they show what the classification saw.
#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "BoxStatistics.h"
#include "Ocr.h"

namespace varnek {

namespace {

void Write(const std::string& path, const cv::Mat& image) {
    if (image.empty()) return;
    try {
        cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        // A file that cannot be written is skipped; the others still are.
    }
}

}  // namespace

void COcr::SaveChars(const std::string& folder) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) std::filesystem::create_directory(folder, ignored);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (size_t a = 0; a < RegionCount(wl); ++a) {
        const cv::Mat region = Region(a);
        for (size_t r = 0; r < wl[a].size(); ++r) {
            CBoxList& row = wl[a][r];
            const std::string stem = prefix + std::to_string(a) + "area" + std::to_string(r) + "riga";
            std::sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
            for (size_t k = 0; k < row.boxes.size(); ++k) {
                CBox& box = row.boxes[k];
                Write(stem + std::to_string(k) + (box.is_big ? "ch_but_flagged_as_big" : "ch") + ".bmp",
                      ClippedView(region, box));
            }
            std::sort(row.big_boxes.begin(), row.big_boxes.end(), ByLeftAsc);
            for (size_t k = 0; k < row.big_boxes.size(); ++k) {
                CBox& box = row.big_boxes[k];
                Write(stem + std::to_string(k) + (box.is_big ? "bigbox_and_flagged" : "bigbox") + ".bmp",
                      ClippedView(region, box));
            }
        }
    }
}

}  // namespace varnek
