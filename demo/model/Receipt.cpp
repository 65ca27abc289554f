// The receipt.
#include "model/Receipt.h"

#include "model/Printf.h"

namespace demo {

namespace {

// Above this width the printer is a page printer with margins; at or below it a narrow
// receipt printer.
constexpr int kNarrowPrinter = 600;
constexpr const char* kFace = "Arial Greek";

// The two sizes use different units: PrintBitmap takes the width as it is and converts the height
// from points, so 85 points at 203 dots an inch become 239 units.
struct ImageSize {
    int width;  // device units
    int heightPoints;
};

// rfind with position 0 can match only at the start, so the rest of the text is not searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// substr throws when the position lies past the end; a text that is too short gives an empty
// string instead.
std::string From(const std::string& text, size_t at) { return at < text.size() ? text.substr(at) : std::string(); }

// One image file: TIFF images are black and white already.
void PrintImage(CReceiptPrinterDC& printer, const std::string& file, const ImageSize& size) {
    const bool tiff = file.find("tif") != std::string::npos;
    // A file that cannot be read prints nothing; the receipt goes on.
    printer.PrintBitmap(file, !tiff, 0, size.width, size.heightPoints, 2);
}

// Prints the wanted items in the order the tree holds them, not in a fixed one. It ends with a
// blank line even when the document had nothing to print.
void PrintDocument(CReceiptPrinterDC& printer, const DocKindSettings& setup, const CDocumentTree& tree,
                   CDocumentTree::Item document, int small, int large, const ImageSize& imageSize) {
    if (setup.CheckID) {
        printer.SetFont(large, 0);
        printer.PrintLine(large, "Check ID: " + tree.Text(document).substr(0, 9), CReceiptPrinterDC::kCentre);
    }
    for (CDocumentTree::Item child : tree.Children(document)) {
        const std::string& text = tree.Text(child);
        if (StartsWith(text, "MICR") && setup.MICR) {
            printer.SetFont(small, 0);
            // The first 13 characters of the node's text are left out; a shorter text prints just
            // "MICR: ".
            printer.PrintLine(small, "MICR: " + From(text, 13));
        } else if (text == "Snippet" && setup.OCR) {
            for (CDocumentTree::Item snippet : tree.Children(child)) {
                const std::string& name = tree.Text(snippet);
                // Skips nodes that do not start with "Sn0" or hold nothing more than that. The
                // break below ends the search at the first one that fits, so one OCR line is
                // printed per "Snippet" node.
                if (!StartsWith(name, "Sn0") || name.size() <= 3) continue;
                printer.SetFont(small, 0);
                printer.PrintLine(small, "OCR: " + From(name, 11));
                break;
            }
        } else if (text == "Image" && (setup.FrontImg || setup.RearImg)) {
            const CDocumentTree::Item paths = tree.FindChild(child, "Path");
            // Leaves out only this "Image" node; the document's other children are still printed.
            if (paths == CDocumentTree::kNone) continue;
            std::string front, rear;
            for (CDocumentTree::Item path : tree.Children(paths)) {
                const std::string& file = tree.Text(path);
                // The first path containing the word wins for each side. The paths are gathered
                // before printing so that the front comes before the rear whatever their order in
                // the tree.
                if (front.empty() && file.find("Front") != std::string::npos) front = file;
                if (rear.empty() && file.find("Rear") != std::string::npos) rear = file;
            }
            if (setup.FrontImg && !front.empty()) PrintImage(printer, front, imageSize);
            if (setup.RearImg && !rear.empty()) PrintImage(printer, rear, imageSize);
        }
    }
    printer.SetFont(large, 0);
    printer.PrintBlankLines(large, 1);
}

}  // namespace

// The order of the setup matters: the orientation is set before the document begins, the margins
// before StartPage places the first line, and the fonts are added before any text, since PrintLine
// prints nothing without a font slot.
bool PrintReceipt(CReceiptPrinterDC& printer, const std::string& name, const DocKindSettings& setup,
                  const CDocumentTree& tree, const ReceiptDate& date) {
    printer.SetOrientation(1);
    if (!printer.StartDocument(name)) return false;
    ImageSize imageSize{576, 85};
    if (printer.GetHorizontalResolution() > kNarrowPrinter) {
        // The top margin is in points, the other three are in device units.
        printer.SetMargins(40, 160, 200, 200);
        imageSize = {1600, 100};
    }
    printer.SetLineSpacing(5);
    // Both sizes of a slot are equal here, so only regular (variant 0) and bold (variant 1) are
    // needed.
    const int small = printer.AddFont(kFace, 8, 8);
    const int large = printer.AddFont(kFace, 10, 10);
    // The document has already begun, so it must be ended before giving up.
    if (printer.StartPage() != 0) {
        printer.EndDocument();
        return false;
    }

    printer.SetFont(large, 1);
    printer.PrintLine(large, TextOf(setup.Institution), CReceiptPrinterDC::kCentre);
    printer.PrintLine(large, "Transaction Record", CReceiptPrinterDC::kCentre);
    printer.SetFont(large, 0);
    printer.PrintBlankLines(large, 1);
    printer.PrintLine(large, Printf("Store # %06d          Deposit", setup.Branch));
    printer.PrintBlankLines(large, 1);
    printer.PrintLine(large, "Account Number          Amount");
    printer.SetFont(large, 1);
    // The account is padded with zeros to ten digits: 12345 prints as 0000012345. An amount of
    // 12.5 prints as $12.50.
    printer.PrintLine(large, Printf("%010d               $%.2f", setup.Account, static_cast<double>(setup.Amount)));
    printer.SetFont(large, 0);
    printer.PrintBlankLines(large, 1);

    // With every item switched off the tree is not walked at all; otherwise each document would
    // still add its closing blank line.
    if (setup.CheckID || setup.MICR || setup.OCR || setup.FrontImg || setup.RearImg)
        for (CDocumentTree::Item document : tree.Children(CDocumentTree::kNone))
            PrintDocument(printer, setup, tree, document, small, large, imageSize);

    printer.SetFont(large, 0);
    printer.PrintLine(large, Printf("Transaction # %06d", setup.Transaction));
    // Gives the two-digit year for years from 2000 to 2099: 2031 becomes 31.
    const int year = date.year % 2000;
    printer.PrintLine(large, Printf("%02d:%02d %02d/%02d/%02d Credited: %02d/%02d/%02d", date.hour, date.minute,
                                    date.month, date.day, year, date.month, date.day, year));
    printer.PrintBlankLines(large, 2);
    printer.PrintLine(large, "Thank you, " + TextOf(setup.Teller));
    printer.EndPage();
    printer.EndDocument();
    return true;
}

}  // namespace demo
