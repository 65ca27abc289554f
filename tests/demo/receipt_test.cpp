// The receipt over a recording printer surface, without a printer: what it prints for a
// fixture tree and the receipt settings, on a narrow receipt printer and on a page printer,
// and how lines wrap and pages break.
#include <gmock/gmock.h>

#include "model/Receipt.h"
#include "model/ReceiptPrinterDC.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every character `points` units wide, every line 2 × points high, 72 units an inch (a
// point is a unit). Records what is drawn: "text@x,y" and "image:file@x,y,w,h,bw".
class RecordingSurface : public demo::PrinterSurface {
public:
    // The page size is the only thing the tests vary: 576 across behaves as a receipt printer,
    // 2400 as a page printer.
    RecordingSurface(int width, int height) : width_(width), height_(height) {}
    bool BeginDocument(const std::string& name) override {
        drawn.push_back("begin " + name);
        return true;
    }
    void SetOrientation(int orientation) override { drawn.push_back("orientation " + std::to_string(orientation)); }
    int PageWidth() const override { return width_; }
    int PageHeight() const override { return height_; }
    // With 72 units an inch, distances given in points can be read directly as coordinates in the
    // recorded strings.
    int DotsPerInchY() const override { return 72; }
    // Logged so that a test can see between which lines the page broke.
    bool NewPage() override {
        drawn.push_back("page");
        return true;
    }
    void EndDocument() override { drawn.push_back("end"); }
    // Counts bytes, so "Corvan Bank" in a 10-point font is 11 x 10 = 110 wide. Centring and
    // wrapping can therefore be worked out by hand.
    int TextWidth(const demo::ReceiptFont& f, const std::string& text) override {
        return static_cast<int>(text.size()) * f.points;
    }
    int TextHeight(const demo::ReceiptFont& f) override { return 2 * f.points; }
    // The same call feeds both records: drawn keeps the order among all events with position and
    // weight, lines only the text. An empty receipt line shows up in lines as an empty string.
    void DrawText(int x, int y, const demo::ReceiptFont& f, const std::string& text) override {
        drawn.push_back(text + "@" + std::to_string(x) + "," + std::to_string(y) + (f.bold ? " bold" : ""));
        lines.push_back(text);
    }
    bool LoadImage(const std::string& file, bool blackAndWhite) override {
        // A file name containing "missing" stands for an unreadable image. The name loaded before
        // is left as it was.
        if (file.find("missing") != std::string::npos) return false;
        // DrawImage gets no file name, so the name is kept here for it, with ",bw" added when
        // black and white was asked for.
        loaded = file + (blackAndWhite ? ",bw" : "");
        return true;
    }
    void DrawImage(int x, int y, int w, int h) override {
        drawn.push_back("image:" + loaded + "@" + std::to_string(x) + "," + std::to_string(y) + "," +
                        std::to_string(w) + "," + std::to_string(h));
    }
    std::vector<std::string> drawn, lines;
    std::string loaded;

private:
    int width_, height_;
};

demo::DocKindSettings ReceiptSetup(int checkId, int micr, int ocr, int front, int rear) {
    // Value initialisation zeroes the fields not set below, so they hold no random content.
    demo::DocKindSettings s{};
    std::snprintf(s.Institution, sizeof s.Institution, "Corvan Bank");
    std::snprintf(s.Teller, sizeof s.Teller, "Bob");
    // Branch and account have one digit fewer than the receipt shows: 12345 is printed as 012345
    // and 123456789 as 0123456789, which makes the zero padding visible.
    s.Branch = 12345;
    s.Account = 123456789;
    s.Amount = 134.5f;
    s.Transaction = 9876543;
    s.CheckID = checkId;
    s.MICR = micr;
    s.OCR = ocr;
    s.FrontImg = front;
    s.RearImg = rear;
    return s;
}

// Two documents as the device page builds them.
demo::CDocumentTree FixtureTree() {
    // Each Insert returns the new node, which serves as parent for the next level: document, then
    // "Image", then "Path", then the file names. The receipt finds its data by this nesting and by
    // the texts, so a changed label here changes what is printed.
    demo::CDocumentTree tree;
    for (int n = 1; n <= 2; ++n) {
        const std::string id = "Doc00000" + std::to_string(n);
        const auto doc = tree.Insert(demo::CDocumentTree::kNone, id + " - :02100002" + std::to_string(n) + ":");
        tree.Insert(doc, "DocType : CHEQUE");
        tree.Insert(doc, "MICR (E13B): :02100002" + std::to_string(n) + ":");
        const auto image = tree.Insert(doc, "Image");
        tree.Insert(image, "F1:JPEG, 200 DPI, 256 Gray Levels");
        const auto paths = tree.Insert(image, "Path");
        tree.Insert(paths, "/d/Images/" + id + "_Front1.jpg");
        tree.Insert(paths, "/d/Images/" + id + "_Rear1.tif");
        const auto snippets = tree.Insert(doc, "Snippet");
        // The receipt prints what follows the opening bracket, closing bracket included: "AMOUNT
        // 1]" for the first document.
        const auto sn0 = tree.Insert(snippets, "Sn0 - OCR [AMOUNT " + std::to_string(n) + "]");
        tree.Insert(sn0, "/d/Snippets/" + id + "_Snippet0Front.bmp");
    }
    return tree;
}

// Hour, minute, month, day and year, as the expected line "09:05 12/19/26" shows. The single-digit
// 9 and 5 check the padding.
const demo::ReceiptDate kDate{9, 5, 12, 19, 2026};

// With every option at 0 the two documents in the tree leave no trace, not even blank lines.
TEST(Receipt, WithoutPrintOptionsHasTheHeaderAndTheClosingLinesOnly) {
    RecordingSurface surface(576, 2000);
    demo::CReceiptPrinterDC printer(surface);
    const demo::CDocumentTree tree = FixtureTree();
    ASSERT_TRUE(demo::PrintReceipt(printer, "Demo", ReceiptSetup(0, 0, 0, 0, 0), tree, kDate));
    EXPECT_THAT(surface.lines,
                ElementsAre("Corvan Bank", "Transaction Record", "", "Store # 012345          Deposit", "",
                            "Account Number          Amount", "0123456789               $134.50", "",
                            "Transaction # 9876543", "09:05 12/19/26 Credited: 12/19/26", "", "", "Thank you, Bob"));
    // The header is bold and centred on a narrow printer without margins: 11 characters of
    // 10 units on 576.
    EXPECT_EQ(surface.drawn[2], "Corvan Bank@233,0 bold");
    // PrintReceipt closes the document itself; the caller does not have to.
    EXPECT_EQ(surface.drawn.back(), "end");
}

// For each document the order is check ID, MICR line, front image, rear image, OCR text, and the
// second document starts only after the first is complete.
TEST(Receipt, EachDocumentAddsWhatTheSettingsAskFor) {
    RecordingSurface surface(576, 5000);
    demo::CReceiptPrinterDC printer(surface);
    const demo::CDocumentTree tree = FixtureTree();
    ASSERT_TRUE(demo::PrintReceipt(printer, "Demo", ReceiptSetup(1, 1, 1, 1, 1), tree, kDate));
    // Header and closing lines are filtered out and everything from "@" on is cut off, so this
    // check covers order and content but not positions.
    std::vector<std::string> body;
    for (const std::string& d : surface.drawn)
        if (d.rfind("Check ID", 0) == 0 || d.rfind("MICR", 0) == 0 || d.rfind("OCR", 0) == 0 ||
            d.rfind("image:", 0) == 0)
            body.push_back(d.substr(0, d.find('@')));
    // Images are 576 units by 85 points on a narrow printer; TIFF images stay as they are.
    EXPECT_THAT(body, ElementsAre("Check ID: Doc000001", "MICR: :021000021:", "image:/d/Images/Doc000001_Front1.jpg,bw",
                                  "image:/d/Images/Doc000001_Rear1.tif", "OCR: AMOUNT 1]", "Check ID: Doc000002",
                                  "MICR: :021000022:", "image:/d/Images/Doc000002_Front1.jpg,bw",
                                  "image:/d/Images/Doc000002_Rear1.tif", "OCR: AMOUNT 2]"));
    const auto image = std::find_if(surface.drawn.begin(), surface.drawn.end(),
                                    [](const std::string& d) { return d.rfind("image:", 0) == 0; });
    EXPECT_THAT(*image, ::testing::EndsWith(",576,85")) << "placed 2 units in";
    EXPECT_THAT(*image, ::testing::HasSubstr("@2,"));
}

// Here the image starts at 202, the left margin of 200 plus the same 2 units as on the narrow
// printer. The title is centred by 200 + (2000 - 110) / 2 = 1145.
TEST(Receipt, APagePrinterHasMarginsAndLargerImages) {
    RecordingSurface surface(2400, 3300);
    demo::CReceiptPrinterDC printer(surface);
    const demo::CDocumentTree tree = FixtureTree();
    ASSERT_TRUE(demo::PrintReceipt(printer, "Demo", ReceiptSetup(0, 0, 0, 1, 0), tree, kDate));
    // The orientation is set before the document begins, which puts "begin" at index 1 and the
    // first text at index 2.
    EXPECT_EQ(surface.drawn[0], "orientation 1");
    // Top margin 40 points; "Corvan Bank" centred between margins of 200.
    EXPECT_EQ(surface.drawn[2], "Corvan Bank@1145,40 bold");
    const auto image = std::find_if(surface.drawn.begin(), surface.drawn.end(),
                                    [](const std::string& d) { return d.rfind("image:", 0) == 0; });
    ASSERT_NE(image, surface.drawn.end());
    EXPECT_THAT(*image, ::testing::EndsWith(",1600,100"));
    EXPECT_THAT(*image, ::testing::HasSubstr("@202,"));
}

// Ten characters of 10 units fill a line. "alpha beta" fits exactly; the next ten, " gamma del",
// end inside a word, so the piece goes back to " gamma " and keeps its blanks. Lines start at 0,
// 25, 50 and 75; a fifth would start at 100, the page's end, so it moves to a new page at 0.
TEST(ReceiptPrinter, WideTextIsSplitAtBlanksAndPagesBreak) {
    // 100 units across, lines of 20 and 5 of spacing: four lines a page.
    RecordingSurface surface(100, 100);
    demo::CReceiptPrinterDC printer(surface);
    ASSERT_TRUE(printer.StartDocument("t"));
    const int font = printer.AddFont("Face", 10, 10);
    printer.SetLineSpacing(5);
    // The first page comes with the document: no "page" is recorded until the text overflows.
    ASSERT_EQ(printer.StartPage(), 0);
    printer.PrintLine(font, "alpha beta gamma delta epsilon");
    printer.PrintLine(font, "0123456789ABCDEF");  // no blank: cut where it fills the width
    // A piece as long as fits, cut after a blank when it would end inside a word.
    EXPECT_THAT(surface.drawn, ElementsAre("begin t", "alpha beta@0,0", " gamma @0,25", "delta @0,50", "epsilon@0,75",
                                           "page", "0123456789@0,0", "ABCDEF@0,25"));
    EXPECT_EQ(printer.PageNumber(), 2);
}

TEST(ReceiptPrinter, FontSlotsEndAtTenAndUnreadableImagesPrintNothing) {
    RecordingSurface surface(576, 1000);
    demo::CReceiptPrinterDC printer(surface);
    ASSERT_TRUE(printer.StartDocument("t"));
    // Fills slots 0 to 8, so the next call gets the last slot, 9, and the one after it is refused
    // with -1.
    for (int i = 0; i < 9; ++i) printer.AddFont("Face", 8, 10);
    EXPECT_EQ(printer.AddFont("Face", 8, 10), 9);
    EXPECT_EQ(printer.AddFont("Face", 8, 10), -1);
    ASSERT_EQ(printer.StartPage(), 0);
    // The recording surface refuses this name. Besides the -1 and the error code, the print
    // position must not move, otherwise a lost image would leave a gap on the receipt.
    EXPECT_EQ(printer.PrintBitmap("/d/missing.jpg", true, 0, 100, 10, 0), -1);
    EXPECT_EQ(printer.LastError(), demo::CReceiptPrinterDC::kErrorBitmapNotFound);
    EXPECT_EQ(printer.GetY(), 0);
}

// The limit lies between 128, which stays black, and 129, which turns white. The channels are
// weighted: full red alone stays below the limit and full green alone passes it, so a plain
// average would fail the green case.
TEST(ReceiptImage, PixelsAboveHalfTheLuminanceTurnWhite) {
    struct Case {
        uint8_t r, g, b;
        bool white;
    };
    for (const Case& c : {Case{255, 255, 255, true}, Case{0, 0, 0, false}, Case{129, 129, 129, true},
                          Case{128, 128, 128, false}, Case{255, 0, 0, false}, Case{0, 255, 0, true}})
        EXPECT_EQ(demo::IsWhiteOnReceipt(c.r, c.g, c.b), c.white) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

}  // namespace
}  // namespace sorvel::test
