// The receipt printer.
#include "model/ReceiptPrinterDC.h"

#include <algorithm>

namespace demo {

namespace {

// A piece that would end inside a word is cut after its last blank when that blank is this
// close to its end.
constexpr size_t kWordCut = 20;

}  // namespace

CReceiptPrinterDC::CReceiptPrinterDC(PrinterSurface& surface) : surface_(surface) {}

// The integer division rounds down: 10 points at 300 dots an inch give 41 units.
int CReceiptPrinterDC::ToDevice(int points) const { return points * surface_.DotsPerInchY() / 72; }

bool CReceiptPrinterDC::StartDocument(const std::string& name) {
    if (!surface_.BeginDocument(name)) {
        error_ = kErrorNoPrinter;
        return false;
    }
    // The page size is read once, after the surface has begun its document. The page-break tests
    // use these stored values.
    width_ = surface_.PageWidth();
    height_ = surface_.PageHeight();
    page_ = 0;
    return true;
}

int CReceiptPrinterDC::StartPage() {
    // The surface's first page is open once the document begins.
    if (page_ > 0 && !surface_.NewPage()) {
        error_ = kErrorStartPage;
        return -1;
    }
    ++page_;
    pageOpen_ = true;
    y_ = ToDevice(topPoints_);
    return 0;
}

void CReceiptPrinterDC::EndPage() { pageOpen_ = false; }

void CReceiptPrinterDC::EndDocument() {
    pageOpen_ = false;
    surface_.EndDocument();
}

// Returns the slot's index, or -1 when all slots are taken, and makes the new slot current.
// Variants 0 and 1 are the first size in regular and bold, 2 and 3 the second size.
int CReceiptPrinterDC::AddFont(const std::string& face, int firstPoints, int secondPoints) {
    if (slotCount_ == kFontSlots) return -1;
    Slot& slot = slots_[static_cast<size_t>(slotCount_)];
    slot.fonts = {ReceiptFont{face, firstPoints, false}, ReceiptFont{face, firstPoints, true},
                  ReceiptFont{face, secondPoints, false}, ReceiptFont{face, secondPoints, true}};
    slot.variant = 0;
    current_ = slotCount_;
    return slotCount_++;
}

// A slot or variant out of range changes nothing. The variant is remembered per slot, so bold
// stays on for later lines until it is set back.
void CReceiptPrinterDC::SetFont(int slot, int variant) {
    if (slot < 0 || slot >= slotCount_ || variant < 0 || variant > 3) return;
    slots_[static_cast<size_t>(slot)].variant = variant;
    current_ = slot;
}

// An index out of range falls back to the current slot. At least one slot must exist, which
// PrintLine checks first.
const ReceiptFont& CReceiptPrinterDC::Font(int slot) {
    if (slot >= 0 && slot < slotCount_) current_ = slot;
    const Slot& s = slots_[static_cast<size_t>(current_)];
    return s.fonts[static_cast<size_t>(s.variant)];
}

// A value of -1 keeps that margin. The print position returns to the top margin, so a call in the
// middle of a page would make the next lines print over earlier ones.
void CReceiptPrinterDC::SetMargins(int top, int bottom, int left, int right) {
    if (top != -1) topPoints_ = top;
    if (bottom != -1) bottom_ = bottom;
    if (left != -1) left_ = left;
    if (right != -1) right_ = right;
    y_ = ToDevice(topPoints_);
}

void CReceiptPrinterDC::SetOrientation(int orientation) {
    if (orientation == 1 || orientation == 2) surface_.SetOrientation(orientation);
}

int CReceiptPrinterDC::X(unsigned flags, int textWidth, int xOffset) const {
    int x = left_;
    // Centre wins when both flags are set. With a left margin of 200, 1000 units available and a
    // text 300 wide, x is 200 + 500 - 150 = 550.
    if (flags & kCentre) x += Available() / 2 - textWidth / 2;
    else if (flags & kRight) x += Available() - textWidth;
    return x + xOffset;
}

// Tests once only: an item taller than a whole page is still placed at the top of the new page and
// runs past its end.
void CReceiptPrinterDC::MakeRoom(int height) {
    if (y_ + height <= height_ - bottom_) return;
    EndPage();
    StartPage();
}

void CReceiptPrinterDC::PrintLine(int slot, const std::string& text, unsigned flags, int xOffset) {
    if (slotCount_ == 0) return;
    const ReceiptFont& font = Font(slot);
    const int lineHeight = surface_.TextHeight(font);
    const int spacing = ToDevice(lineSpacingPoints_);
    // Margins wider than the page would leave nothing or less; 1 keeps the width positive.
    const int available = std::max(Available(), 1);
    // Pieces until the whole text is printed: each as long as fits, cut at a blank near its
    // end rather than inside a word.
    std::string rest = text;
    // The body runs once even for an empty text, which is how PrintBlankLines moves down a line.
    do {
        size_t length = rest.size();
        if (surface_.TextWidth(font, rest) > available) {
            // At least one character is taken even when it does not fit; otherwise nothing would
            // be erased from `rest` and the loop would not end.
            length = 1;
            while (length < rest.size() && surface_.TextWidth(font, rest.substr(0, length + 1)) <= available) ++length;
            const bool insideWord = length < rest.size() && rest[length] != ' ' && rest[length - 1] != ' ';
            const size_t blank = rest.rfind(' ', length - 1);
            // If 30 characters fit and the last blank is at 25, 4 characters follow it and the cut
            // moves to 26, leaving the blank on this piece. With the blank at 5, 24 follow, so the
            // word is split at 30.
            if (insideWord && blank != std::string::npos && length - (blank + 1) <= kWordCut) length = blank + 1;
        }
        const std::string piece = rest.substr(0, length);
        rest.erase(0, length);
        const int width = surface_.TextWidth(font, piece);
        if (y_ + spacing + lineHeight > height_ - bottom_) {
            EndPage();
            StartPage();
        }
        surface_.DrawText(X(flags, width, xOffset), y_, font, piece);
        if (!(flags & kNoAdvance)) y_ += lineHeight + spacing;
    } while (!rest.empty());
}

void CReceiptPrinterDC::PrintBlankLines(int slot, int count) {
    for (int i = 0; i < count; ++i) PrintLine(slot, "");
}

int CReceiptPrinterDC::PrintBitmap(const std::string& file, bool blackAndWhite, unsigned alignment, int width,
                                   int heightPoints, int xOffset) {
    // Loaded before MakeRoom, so a file that cannot be read neither starts a page nor moves the
    // print position.
    if (!surface_.LoadImage(file, blackAndWhite)) {
        error_ = kErrorBitmapNotFound;
        return -1;
    }
    const int height = ToDevice(heightPoints);
    MakeRoom(height);
    surface_.DrawImage(X(alignment, width, xOffset), y_, width, height);
    y_ += height + ToDevice(lineSpacingPoints_);
    return 0;
}

}  // namespace demo
