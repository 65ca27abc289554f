// A printer for receipts over a printer surface: font slots (each a face at two sizes, normal
// and bold), margins, text lines that wrap at blanks and break pages, and images.
#pragma once

#include <array>
#include <string>

#include "model/PrinterSurface.h"

namespace demo {

class CReceiptPrinterDC {
public:
    static constexpr int kFontSlots = 10;
    // PrintLine flags.
    static constexpr unsigned kCentre = 1, kRight = 4, kNoAdvance = 8;
    // Error codes.
    static constexpr int kErrorBitmapNotFound = 2, kErrorStartPage = 7, kErrorNoPrinter = 8;

    explicit CReceiptPrinterDC(PrinterSurface& surface);

    // Starts the job named `name` and reads the page size; false when it could not start.
    bool StartDocument(const std::string& name);
    // 0, or -1 with error 7; the current position becomes the top margin.
    int StartPage();
    void EndPage();
    void EndDocument();

    // The new slot's number (its normal first-size font selected), or -1 when all are used.
    int AddFont(const std::string& face, int firstPoints, int secondPoints);
    // Variant 0 normal first size, 1 bold first size, 2 normal second size, 3 bold second size.
    void SetFont(int slot, int variant);
    // Top in points, the others in device units; -1 keeps a value. The current position
    // becomes the top margin.
    void SetMargins(int top, int bottom, int left, int right);
    void SetLineSpacing(int points) { lineSpacingPoints_ = points; }
    void SetOrientation(int orientation);
    void SetY(int y) { y_ = y; }
    int GetY() const { return y_; }
    int GetHorizontalResolution() const { return width_; }
    int PageNumber() const { return page_; }
    int LastError() const { return error_; }

    void PrintLine(int slot, const std::string& text, unsigned flags = 0, int xOffset = 0);
    void PrintBlankLines(int slot, int count);
    // Prints an image file `width` device units wide and `heightPoints` high, aligned like a
    // line (0 left, kCentre, kRight) plus `xOffset`; 0, or -1 with error 2 when the file
    // cannot be read. An image that does not fit on the page starts a new one.
    int PrintBitmap(const std::string& file, bool blackAndWhite, unsigned alignment, int width, int heightPoints,
                    int xOffset);

private:
    struct Slot {
        std::array<ReceiptFont, 4> fonts;
        int variant = 0;
    };
    int ToDevice(int points) const;
    int Available() const { return width_ - left_ - right_; }
    int X(unsigned flags, int textWidth, int xOffset) const;
    // Breaks the page when `height` does not fit below the current position.
    void MakeRoom(int height);
    const ReceiptFont& Font(int slot);

    PrinterSurface& surface_;
    int width_ = 0, height_ = 0;
    std::array<Slot, kFontSlots> slots_{};
    int slotCount_ = 0;
    int current_ = 0;
    int topPoints_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
    int y_ = 0;
    int lineSpacingPoints_ = 0;
    int page_ = 0;
    bool pageOpen_ = false;
    int error_ = 0;
};

}  // namespace demo
