// A receipt of a fixture tree printed through Qt Print Support into a PDF file, read back with
// poppler's pdftotext and pdfinfo: its lines in order, a text wider than the page wrapped at
// blanks, and the documents running on to further pages.
#include <gmock/gmock.h>

#include <QImage>
#include <sstream>

#include "support/images/ImageFixtures.h"
#include "QtTestApp.h"
#include "model/Receipt.h"
#include "support/TestFolders.h"
#include "ui/QtPrinterSurface.h"

namespace sorvel::test {
namespace {

constexpr int kDocuments = 40;
const std::string kInstitution =
    "Corvan Bank of the Northern Provinces and the Islands, Savings and Deposits Division, Head Bureau and "
    "Clearing Centre";

std::string Id(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "Doc%06d", n);
    return text;
}

std::string Codeline(int n) { return ":0210000" + std::to_string(10 + n) + ": 1234567890< " + std::to_string(n); }

// Runs of blanks as one: the layout text spaces words by their places on the page.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

// The text's non-empty lines, trimmed and squeezed, with "<page>" where a page ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text + "\n") {
        if (c != '\n' && c != '\f') {
            line += c;
            continue;
        }
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            lines.push_back(Squeezed(line.substr(first, line.find_last_not_of(' ') - first + 1)));
        line.clear();
        if (c == '\f') lines.push_back("<page>");
    }
    while (!lines.empty() && lines.back() == "<page>") lines.pop_back();
    return lines;
}

TEST(ReceiptPdf, PrintsTheTreesDocumentsInOrderWrappedAndOverPages) {
    QtTestApp();
    TestFolders folders;
    // The first document's front image, grey, as the page saves it.
    const std::string front = folders.Data() + "/" + Id(1) + "_Front1.jpg";
    QImage image(400, 180, QImage::Format_Grayscale8);
    image.fill(200);
    ASSERT_TRUE(image.save(QString::fromStdString(front), "JPEG"));

    demo::CDocumentTree tree;
    for (int n = 1; n <= kDocuments; ++n) {
        const auto doc = tree.Insert(demo::CDocumentTree::kNone, Id(n) + " - " + Codeline(n));
        tree.Insert(doc, "DocType : CHEQUE");
        tree.Insert(doc, "MICR (E13B): " + Codeline(n));
        if (n == 1) tree.Insert(tree.Insert(tree.Insert(doc, "Image"), "Path"), front);
    }
    demo::DocKindSettings setup{};
    std::snprintf(setup.Institution, sizeof setup.Institution, "%s", kInstitution.c_str());
    std::snprintf(setup.Teller, sizeof setup.Teller, "Bob");
    setup.Branch = 12345;
    setup.Account = 123456789;
    setup.Amount = 134.5f;
    setup.Transaction = 9876543;
    setup.CheckID = setup.MICR = setup.FrontImg = 1;

    const std::string pdf = folders.Data() + "/receipt.pdf";
    {
        auto surface = demo::QtPrinterSurface::ToPdf(pdf);
        demo::CReceiptPrinterDC printer(*surface);
        ASSERT_TRUE(demo::PrintReceipt(printer, "Corvan OmnelDemo", setup, tree, {9, 5, 12, 19, 2026}));
        EXPECT_EQ(printer.LastError(), 0) << "the image printed";
    }
    int status = -1;
    const std::string info = fixtures::RunCommand("pdfinfo '" + pdf + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << info;
    const std::vector<std::string> lines = Lines(fixtures::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null"));

    // The institution's name is wider than the page: it comes in pieces cut at blanks.
    std::vector<std::string> expected;
    size_t at = 0;
    while (at < lines.size() && lines[at] != "Transaction Record") expected.push_back(lines[at++]);
    ASSERT_GE(expected.size(), 2u) << "the name is wrapped";
    std::string joined;
    for (const std::string& piece : expected) {
        EXPECT_NE(kInstitution.find(piece), std::string::npos) << piece;
        joined += (joined.empty() ? "" : " ") + piece;
    }
    EXPECT_EQ(joined, kInstitution);

    expected.insert(expected.end(), {"Transaction Record", "Store # 012345          Deposit",
                                     "Account Number          Amount", "0123456789               $134.50"});
    for (int n = 1; n <= kDocuments; ++n) {
        expected.push_back("Check ID: " + Id(n));
        expected.push_back("MICR: " + Codeline(n));
    }
    expected.insert(expected.end(), {"Transaction # 9876543", "09:05 12/19/26 Credited: 12/19/26", "Thank you, Bob"});
    std::vector<std::string> text;
    int pages = 1;
    for (const std::string& line : lines) {
        if (line == "<page>") ++pages;
        else text.push_back(line);
    }
    for (std::string& line : expected) line = Squeezed(line);
    EXPECT_THAT(text, ::testing::ElementsAreArray(expected));
    EXPECT_GE(pages, 2) << "forty documents run over the first page";
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +" + std::to_string(pages) + "\n"));
    // A page ends only between whole lines: the page break falls between documents' lines.
    const auto page = std::find(lines.begin(), lines.end(), "<page>");
    ASSERT_NE(page, lines.end());
    EXPECT_TRUE(page[1].rfind("Check ID: ", 0) == 0 || page[1].rfind("MICR: ", 0) == 0) << page[1];
}

}  // namespace
}  // namespace sorvel::test
