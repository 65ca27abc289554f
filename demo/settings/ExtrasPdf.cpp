// The Extras page's PDF.
#include "settings/ExtrasPdf.h"

#include <hpdf.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/user_prompt.h"

namespace demo {

namespace {

// Gathers image paths and resolutions from the document tree and draws them into a PDF through
// libharu. CollectTreeImages pairs paths with resolutions, and MakeExtrasPdf feeds the pairs one
// by one to a PdfWriter, then saves. The writer keeps the current page and y_, the height already
// used from the top, between calls, so the order of the images is their order on the pages. In fit
// mode each image gets its own page and y_ plays no part. Lengths are in PDF points.
constexpr float kPageWidth = 595;
constexpr float kPageHeight = 842;
constexpr float kCaptionSize = 8;
constexpr float kTop = 50;

// The resolution of an image line: the whole number in front of " DPI" ("F1 200 DPI, ...").
int LineResolution(const std::string& line) {
    // In "F1 200 DPI" the mark is found at 6, begin walks back to 3, and the blank before it lets
    // "200" through. In "F2 DPI" begin stops at 1 behind the "F", so the result is 0.
    const size_t dpi = line.find(" DPI");
    if (dpi == std::string::npos) return 0;
    size_t begin = dpi;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
    // The number is a word of its own ("F2 DPI" has none).
    if (begin == dpi || begin == 0 || line[begin - 1] != ' ') return 0;
    return std::atoi(line.substr(begin, dpi - begin).c_str());
}

bool IsImageLine(const std::string& text) {
    for (const char* prefix : {"F1", "F2", "R1", "R2"})
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

// libharu calls this on each error. Doing nothing lets the failed call return, so errors are seen
// as null handles and status codes.
void IgnoreErrors(HPDF_STATUS, HPDF_STATUS, void*) {}

std::string Caption(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class PdfWriter {
public:
    explicit PdfWriter(bool fit) : fit_(fit), doc_(HPDF_New(IgnoreErrors, nullptr)) {
        if (!doc_) return;
        HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
        font_ = HPDF_GetFont(doc_, "Helvetica", nullptr);
    }
    ~PdfWriter() {
        if (doc_) HPDF_Free(doc_);
    }
    bool Valid() const { return doc_ && font_; }
    HPDF_Doc Doc() const { return doc_; }
    // Places one image; false when it could not be loaded.
    bool Add(const TreeImage& image, std::string& failure) {
        // Also keeps a zero out of the division that gives the scale below.
        if (image.resolution <= 0) {
            failure = "An image without a resolution is left out of the PDF.";
            return false;
        }
        const HPDF_Image jpeg = HPDF_LoadJpegImageFromFile(doc_, image.path.c_str());
        if (!jpeg) {
            // libharu keeps an error in the document until it is reset; left there, it would spoil
            // the following images and the HPDF_GetError test after the save.
            HPDF_ResetError(doc_);
            failure = "Some image format is not supported. No doc will be saved for this format.";
            return false;
        }
        const float w = static_cast<float>(HPDF_Image_GetWidth(jpeg));
        const float h = static_cast<float>(HPDF_Image_GetHeight(jpeg));
        if (fit_) {
            // One pixel becomes one point here, so a very large or tiny image can be refused by
            // libharu's page size limits.
            if (!NewPage(w, h, failure)) return false;
            HPDF_Page_SetFontAndSize(page_, font_, kCaptionSize);
            HPDF_Page_DrawImage(page_, jpeg, 0, 0, w, h);
            return true;
        }
        // Points per pixel, falling as the resolution rises. At 200 DPI s is about 0.295, so 1200
        // x 550 pixels are drawn about 354 x 162 points.
        const float s = kPageWidth * 25.4f / (static_cast<float>(image.resolution) * 256.0f);
        if (!page_ && !NewPage(kPageWidth, kPageHeight, failure)) return false;
        // The font belongs to the page's state, so each new page needs it before TextWidth can
        // measure the caption.
        HPDF_Page_SetFontAndSize(page_, font_, kCaptionSize);
        if (h * s > kPageHeight - y_) {
            if (!NewPage(kPageWidth, kPageHeight, failure)) return false;
            HPDF_Page_SetFontAndSize(page_, font_, kCaptionSize);
            y_ = kTop;
        }
        const float pageWidth = HPDF_Page_GetWidth(page_);
        const float pageHeight = HPDF_Page_GetHeight(page_);
        // PDF counts y from the bottom edge while y_ counts from the top, hence the turn-round.
        const float yImage = pageHeight - h * s - y_;
        HPDF_Page_DrawImage(page_, jpeg, (pageWidth - w * s) / 2, yImage, w * s, h * s);
        const std::string caption = Caption(image.path);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetTextLeading(page_, 16);
        // ShowTextNextLine first moves down by the leading of 16, so the caption lands 11 points
        // below the image, inside the 20 points added to y_.
        HPDF_Page_MoveTextPos(page_, (pageWidth - HPDF_Page_TextWidth(page_, caption.c_str())) / 2, yImage + 5);
        HPDF_Page_ShowTextNextLine(page_, caption.c_str());
        HPDF_Page_ShowTextNextLine(page_, "");
        HPDF_Page_EndText(page_);
        y_ += h * s + 20;
        // Breaks early when another image of this height would not fit with 40 points to spare.
        // With images 162 points high y_ goes 50, 232, 414, 596, 778; the limit is 640, so the
        // fourth one ends the page.
        if (pageHeight - h * s - 40 <= y_) {
            if (!NewPage(kPageWidth, kPageHeight, failure)) return false;
            y_ = kTop;
        }
        return true;
    }

private:
    bool NewPage(float width, float height, std::string& failure) {
        page_ = HPDF_AddPage(doc_);
        if (!page_) return false;
        if (HPDF_Page_SetWidth(page_, width) != HPDF_OK) {
            failure = "Invalid PDF page width";
            return false;
        }
        if (HPDF_Page_SetHeight(page_, height) != HPDF_OK) {
            failure = "Invalid PDF page height";
            return false;
        }
        const HPDF_Destination destination = HPDF_Page_CreateDestination(page_);
        HPDF_Destination_SetXYZ(destination, 0, HPDF_Page_GetHeight(page_), 1);
        // Set again for each page, so the page added last holds the open action.
        HPDF_SetOpenAction(doc_, destination);
        return true;
    }

    bool fit_;
    HPDF_Doc doc_;
    HPDF_Font font_ = nullptr;
    HPDF_Page page_ = nullptr;
    float y_ = kTop;
};

}  // namespace

std::vector<TreeImage> CollectTreeImages(const CDocumentTree& tree) {
    std::vector<TreeImage> images;
    for (CDocumentTree::Item document : tree.Children(CDocumentTree::kNone)) {
        CDocumentTree::Item imageItem = CDocumentTree::kNone;
        for (CDocumentTree::Item child : tree.Children(document))
            if (tree.Text(child) == "Image") {
                imageItem = child;
                break;
            }
        if (imageItem == CDocumentTree::kNone) continue;
        std::vector<int> resolutions;
        for (CDocumentTree::Item line : tree.Children(imageItem)) {
            const std::string& text = tree.Text(line);
            if (IsImageLine(text)) {
                // Unreadable resolutions are stored as 0 too, since paths are matched by position:
                // lines F1 and R1 belong to the first and second path. The lines must come before
                // the "Path" item, or its paths get 0.
                if (resolutions.size() < 4) resolutions.push_back(LineResolution(text));
            } else if (text.rfind("Path", 0) == 0) {
                const auto& paths = tree.Children(line);
                for (size_t k = 0; k < paths.size() && k < 4; ++k)
                    images.push_back({tree.Text(paths[k]), k < resolutions.size() ? resolutions[k] : 0});
            }
        }
    }
    return images;
}

ExtrasPdfResult MakeExtrasPdf(const std::vector<TreeImage>& images, const std::string& path, bool fitPage) {
    ExtrasPdfResult result;
    PdfWriter writer(fitPage);
    // Tries whether the path can be written before any drawing is done. This creates or empties
    // the file, and it is closed again because libharu opens it by itself when saving.
    FILE* file = writer.Valid() ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!file) {
        std::remove(path.c_str());
        result.messages = {{"Failed while opening the file", MB_ICONERROR}, {"No PDF file created", MB_ICONWARNING}};
        return result;
    }
    std::fclose(file);
    for (const TreeImage& image : images) {
        std::string reason;
        if (writer.Add(image, reason)) {
            ++result.imagesAdded;
        } else if (!reason.empty()) {
            // Each kind of failure is said once per PDF.
            bool said = false;
            for (const auto& m : result.messages) said = said || m.text == reason;
            if (!said)
                result.messages.push_back(
                    {reason, reason.rfind("Invalid", 0) == 0 ? MB_ICONERROR : MB_ICONINFORMATION});
            result.unsupportedImage = true;
        }
    }
    if (result.imagesAdded == 0) {
        // Removes the empty file left by the trial opening.
        std::remove(path.c_str());
        result.messages.push_back({"No PDF file created", MB_ICONWARNING});
        return result;
    }
    const HPDF_STATUS saved = HPDF_SaveToFile(writer.Doc(), path.c_str());
    // The document's error is read as well, so one left by an earlier drawing call also counts as
    // a failure.
    const HPDF_STATUS error = HPDF_GetError(writer.Doc());
    if (saved == HPDF_OK && error == HPDF_OK) {
        result.created = true;
        result.messages.push_back({"PDF created.", MB_ICONINFORMATION});
        return result;
    }
    // A failed save is said, and leaves no half-written file.
    std::remove(path.c_str());
    char text[64];
    if (saved == HPDF_INVALID_DOCUMENT) std::snprintf(text, sizeof text, "Invalid document. Unable to save file");
    else if (error == HPDF_FILE_OPEN_ERROR)
        std::snprintf(text, sizeof text, "File open error (%u)", static_cast<unsigned>(error));
    else
        std::snprintf(text, sizeof text, "The PDF could not be saved (error 0x%04X)",
                      static_cast<unsigned>(saved ? saved : error));
    result.messages.push_back({text, MB_ICONERROR});
    return result;
}

}  // namespace demo
