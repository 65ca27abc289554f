// The PDF page builder over libharu. All lengths are held in dots of 1/300 inch; the page's
// coordinate system is scaled by 0.24 so that one unit is one dot.
#include "imaging/PdfPageBuilder.h"

#include <hpdf.h>
#include <hpdf_pdfa.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/PngCheck.h"
#include "imaging/PngWriter.h"

namespace {

// Builds a one-page PDF in memory by stacking images and a text line downwards on the page. The
// setters change one shared builder's settings, which later builds read. A build starts a fresh
// document, places front image, rear image and text in that order, then saves the stream into a
// buffer that the builder owns. The cursor carries the position of the last image from one step to
// the next, so the order of the placing calls decides the layout. A failing step skips the
// remaining ones, and the caller then gets a null buffer.
constexpr float kMillimetresPerDot = 0.0847f;
// Inverse of kUnitScale: libharu reports page sizes in points, while the layout works in dots.
constexpr float kDotsPerPoint = 300.0f / 72.0f;
constexpr float kUnitScale = 0.24f;  // points per dot
// Bounds the code before it is cast to HPDF_PageSizes.
constexpr int kPageSizeCodes = 12;
constexpr int kBmpPngLevel = 6;
constexpr const char* kProductName = "Sorvel scanner SDK";

// 5 mm gives 5 / 0.0847, about 59 dots.
float ToDots(int millimetres) { return float(millimetres) / kMillimetresPerDot; }

class CPdfPageBuilder {
public:
    struct Settings {
        int pageSize = 3;  // A4
        int orientation = 0;
        float leftMargin = ToDots(5), rightMargin = ToDots(5), topMargin = ToDots(5), bottomMargin = ToDots(5);
        float interspace = ToDots(5);
        double fontSize = 5 / double(kMillimetresPerDot);
        std::string creator = kProductName;
        std::string producer = kProductName;
    };

    Settings& Configure() { return settings_; }

    // The returned pointer refers to result_ itself, so the caller must not free it.
    int GetPdf(const BYTE* front, int frontSize, int frontForm, const BYTE* rear, int rearSize, int rearForm,
               const char* text, int textLength, BYTE** pdf, int* pdfSize) {
        bool built = PdfBeginDocument();
        if (built) {
            // The chain stops at the first failure; the document is freed below either way, which
            // is possible because Save copies the stream into result_ first.
            built = PlaceImage(front, frontSize, frontForm) && PlaceImage(rear, rearSize, rearForm) &&
                    (!text || PdfPlaceTextLine(text, textLength)) && Save();
            HPDF_Free(document_);
            document_ = nullptr;
        }
        // Drops bytes that a failed Save may have left, so that the outputs become null and 0.
        if (!built) result_.clear();
        if (pdf) *pdf = result_.empty() ? nullptr : result_.data();
        if (pdfSize) *pdfSize = int(result_.size());
        return built ? 1 : 0;
    }

    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // Pointers handed out by GetPdf become invalid.
    void FreeBuffer() { std::vector<BYTE>().swap(result_); }

private:
    // Box of the last image in dots. PDF coordinates grow upwards from the bottom left, so y is
    // the lower edge, from which the next element is measured.
    struct Cursor {
        float x = 0, y = 0, width = 0, height = 0;  // y 0: nothing placed yet
    };

    bool PdfBeginDocument() {
        cursor_ = {};
        FreeBuffer();
        // Without an error handler, libharu records errors in the document; Draw and
        // PdfPlaceTextLine query them afterwards.
        document_ = HPDF_New(nullptr, nullptr);
        if (!document_) return false;
        HPDF_SetInfoAttr(document_, HPDF_INFO_CREATOR, settings_.creator.c_str());
        HPDF_SetInfoAttr(document_, HPDF_INFO_PRODUCER, settings_.producer.c_str());
        HPDF_SetCompressionMode(document_, HPDF_COMP_ALL);
        page_ = HPDF_AddPage(document_);
        if (!page_) {
            HPDF_Free(document_);
            document_ = nullptr;
            return false;
        }
        HPDF_Page_SetSize(page_, HPDF_PageSizes(settings_.pageSize), HPDF_PageDirection(settings_.orientation));
        // Must precede all drawing, since it scales only what is drawn after it.
        HPDF_Page_Concat(page_, kUnitScale, 0, 0, kUnitScale, 0, 0);
        return true;
    }

    // The page size stays in points despite the scaling above, hence the conversion.
    float PageWidth() const { return HPDF_Page_GetWidth(page_) * kDotsPerPoint; }
    float PageHeight() const { return HPDF_Page_GetHeight(page_) * kDotsPerPoint; }

    // A missing image, or one of an unknown form, is left out (and counts as placed).
    bool PlaceImage(const BYTE* data, int size, int form) {
        if (!data) return true;
        // A negative size would turn into a huge size_t in the casts below.
        if (size < 0) return false;
        switch (form) {
            case kPdfFormBmp: return PdfPlaceBmpImage(data, size_t(size));
            case kPdfFormJpeg: return PdfPlaceJpegImage(data, size_t(size));
            case kPdfFormPng: return PdfPlacePngImage(data, size_t(size));
            default: return true;
        }
    }

    // A PNG that does not read whole is refused: libharu would end the process on it.
    bool PdfPlacePngImage(const BYTE* data, size_t size) {
        if (!IsPngImage(data, size) || !imaging::PngReadsWhole(data, size)) return false;
        return Draw(HPDF_LoadPngImageFromMem(document_, data, HPDF_UINT(size)));
    }

    bool PdfPlaceJpegImage(const BYTE* data, size_t size) {
        return Draw(HPDF_LoadJpegImageFromMem(document_, data, HPDF_UINT(size)));
    }

    // The host's BMP is checked against its size, coded as PNG and placed as such. An empty one
    // is refused here: to the BMP reader a size of 0 means a size it is not told.
    bool PdfPlaceBmpImage(const BYTE* data, size_t size) {
        imaging::BitmapSource source;
        if (size == imaging::kSizeUnknown || !imaging::ReadBitmapSource(data, false, size, source)) return false;
        std::vector<BYTE> png;
        if (!imaging::EncodePng(source, kBmpPngLevel, png)) return false;
        return PdfPlacePngImage(png.data(), png.size());
    }

    // Full text width between the margins, aspect ratio kept, below the previous element.
    bool Draw(HPDF_Image image) {
        if (!image) return false;
        const float width = PageWidth() - settings_.leftMargin - settings_.rightMargin;
        if (width <= 0) return false;
        // With A4 and 5 mm margins the width is about 2480 - 118 = 2362 dots, so a 1200 x 600
        // image becomes about 1181 dots high.
        const float height = width / float(HPDF_Image_GetWidth(image)) * float(HPDF_Image_GetHeight(image));
        const float x = settings_.leftMargin;
        // The first image hangs from the top margin: on A4, about 3508 - 59 - 1181 = 2268 for the
        // example above. A following one lies the interspace plus its own height below that edge.
        const float y =
            cursor_.y == 0 ? PageHeight() - settings_.topMargin - height : cursor_.y - (settings_.interspace + height);
        HPDF_Page_DrawImage(page_, image, x, y, width, height);
        cursor_ = {x, y, width, height};
        // The recorded error persists in the document, so this also catches failures of earlier
        // calls.
        return HPDF_GetError(document_) == HPDF_OK;
    }

    // The gap above the text line is the top margin.
    bool PdfPlaceTextLine(const char* text, int length) {
        if (length < 0) return false;
        // The copy supplies the terminator that libharu needs; a zero byte within the length ends
        // the printed text early.
        const std::string line(text, size_t(length));
        HPDF_Font font = HPDF_GetFont(document_, "Helvetica", nullptr);
        const float size = float(settings_.fontSize);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, font, size);
        const float x = settings_.leftMargin;
        // y is the baseline, so the font size is subtracted to make room for the glyphs.
        const float y =
            cursor_.y == 0 ? PageHeight() - settings_.topMargin - size : cursor_.y - (settings_.topMargin + size);
        HPDF_Page_TextOut(page_, x, y, line.c_str());
        HPDF_Page_EndText(page_);
        return HPDF_GetError(document_) == HPDF_OK;
    }

    bool Save() {
        if (HPDF_PDFA_SetPDFAConformance(document_, HPDF_PDFA_1B) != HPDF_OK) return false;
        if (HPDF_SaveToStream(document_) != HPDF_OK) return false;
        // Rewinds the stream so that reading starts at its first byte.
        HPDF_ResetStream(document_);
        HPDF_UINT32 size = HPDF_GetStreamSize(document_);
        result_.resize(size);
        // `size` goes in as the room available and comes back as the bytes read, hence the second
        // resize. Reaching the end of the stream counts as success.
        const HPDF_STATUS status = HPDF_ReadFromStream(document_, result_.data(), &size);
        if (status != HPDF_OK && status != HPDF_STREAM_EOF) return false;
        result_.resize(size);
        return !result_.empty();
    }

    Settings settings_;
    HPDF_Doc document_ = nullptr;
    HPDF_Page page_ = nullptr;
    Cursor cursor_;
    std::vector<BYTE> result_;
};

// One builder per library.
CPdfPageBuilder& Builder() {
    // Created on first use and kept, which is why settings last from one document to the next.
    static CPdfPageBuilder builder;
    return builder;
}

// A null text or negative length keeps the old value; length 0 sets an empty one. Copying stops at
// a zero byte if one comes before `length`.
void SetText(std::string& setting, const char* text, int length) {
    if (!text || length < 0) return;
    setting.assign(text, strnlen(text, size_t(length)));
}

}  // namespace

void PdfSetPageSize(int code) {
    if (code >= 0 && code < kPageSizeCodes) Builder().Configure().pageSize = code;
}
void PdfSetPageOrientation(int orientation) {
    if (orientation == 0 || orientation == 1) Builder().Configure().orientation = orientation;
}
void PdfSetLeftMargin(int millimetres) { Builder().Configure().leftMargin = ToDots(millimetres); }
void PdfSetRightMargin(int millimetres) { Builder().Configure().rightMargin = ToDots(millimetres); }
void PdfSetTopMargin(int millimetres) { Builder().Configure().topMargin = ToDots(millimetres); }
void PdfSetBottomMargin(int millimetres) { Builder().Configure().bottomMargin = ToDots(millimetres); }
void PdfSetInterspace(int millimetres) { Builder().Configure().interspace = ToDots(millimetres); }
void PdfSetFontDim(double millimetres) { Builder().Configure().fontSize = millimetres / double(kMillimetresPerDot); }
void PdfSetCreatorString(const char* text, int length) { SetText(Builder().Configure().creator, text, length); }
void PdfSetProducerString(const char* text, int length) { SetText(Builder().Configure().producer, text, length); }

int PdfGetPdf(const BYTE* front, int frontSize, int frontForm, const BYTE* rear, int rearSize, int rearForm,
              const char* text, int textLength, BYTE** pdf, int* pdfSize) {
    return Builder().GetPdf(front, frontSize, frontForm, rear, rearSize, rearForm, text, textLength, pdf, pdfSize);
}

void PdfFreeBuffer() { Builder().FreeBuffer(); }

bool IsPngImage(const BYTE* data, size_t size) {
    static const BYTE kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    // 24 bytes cover the signature (8), the chunk's length and type (4 + 4) and the image's width
    // and height (8). The size test comes first so that neither comparison reads past the data.
    return data && size >= 24 && std::memcmp(data, kSignature, 8) == 0 && std::memcmp(data + 12, "IHDR", 4) == 0;
}
