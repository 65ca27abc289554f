// The Extras page's PDF: the JPEG images of every document in the device page's tree, with
// their file names as captions, laid top-down on A4 pages (or one page per image at the
// image's own size), written with libharu.
#pragma once

#include <string>
#include <vector>

#include "model/DocumentTree.h"

namespace demo {

// One image of the tree: its path and the resolution its line gives (0 when none).
struct TreeImage {
    std::string path;
    int resolution = 0;
};

// The images of every document, in tree order: for each document's "Image" item, the
// resolutions of its "F1", "F2", "R1" and "R2" lines and the paths below its "Path" item.
std::vector<TreeImage> CollectTreeImages(const CDocumentTree& tree);

struct ExtrasPdfResult {
    bool created = false;  // the file holds the PDF
    int imagesAdded = 0;
    bool unsupportedImage = false;  // an image was not a JPEG (or had no resolution)
    struct Message {
        std::string text;
        unsigned icon;  // its message-box icon
    };
    std::vector<Message> messages;  // what the page shows, in order ("PDF created.", ...)
};

// Writes the PDF of `images` into `path`; without any image added no file is left behind.
ExtrasPdfResult MakeExtrasPdf(const std::vector<TreeImage>& images, const std::string& path, bool fitPage);

}  // namespace demo
