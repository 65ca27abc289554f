// What receipts are printed on: a printer's pages in device units (a real printer, or a PDF
// file), with text in named fonts (the system's font configuration picks a substitute for a
// face it does not have) and images from files.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct ReceiptFont {
    std::string face;
    int points = 10;
    bool bold = false;
};

class PrinterSurface {
public:
    virtual ~PrinterSurface() = default;
    // Starts the print job; false when the printer cannot be opened.
    virtual bool BeginDocument(const std::string& name) = 0;
    // 1 portrait, 2 landscape; before the document begins.
    virtual void SetOrientation(int orientation) = 0;
    // The printable page in device units, and the device units of an inch down the page.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual int DotsPerInchY() const = 0;
    // Ends the current page and starts the next one; false when that failed.
    virtual bool NewPage() = 0;
    virtual void EndDocument() = 0;

    virtual int TextWidth(const ReceiptFont& font, const std::string& text) = 0;
    virtual int TextHeight(const ReceiptFont& font) = 0;
    // Draws the text with its top-left corner at (x, y).
    virtual void DrawText(int x, int y, const ReceiptFont& font, const std::string& text) = 0;
    // Loads an image file for the next DrawImage, made black and white when asked (see
    // IsWhiteOnReceipt); false when the file cannot be decoded.
    virtual bool LoadImage(const std::string& file, bool blackAndWhite) = 0;
    // Draws the loaded image stretched into the rectangle.
    virtual void DrawImage(int x, int y, int width, int height) = 0;
};

// The black-and-white form of a receipt image: a pixel whose luminance exceeds half the scale
// is white, every other one black.
inline bool IsWhiteOnReceipt(uint8_t red, uint8_t green, uint8_t blue) {
    return 76 * red + 150 * green + 29 * blue > 128 * 256;
}

}  // namespace demo
