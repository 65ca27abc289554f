// The device page's output files: image and snippet names by format, the TIFF of all pages,
// the PDF of a document when its parts have come in whatever order, and saved logs.
#include <gmock/gmock.h>

#include <filesystem>

#include "PageFixture.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// The tests never decode these bytes, and they do not decide a file's extension. The format cases
// send kJpeg as the front image each time and expect .jpg, .tif, .png or no extension for it, by
// the format number in the record.
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9};
const std::vector<uint8_t> kBmp = {'B', 'M', 0x3A, 0, 0, 0};
const std::vector<uint8_t> kTiff = {'I', 'I', 42, 0, 8, 0, 0, 0};

// Lists bare file names in the order directory_iterator gives them, which is unspecified, so
// callers compare without order or expect a single file. A folder that does not exist makes the
// iterator throw, which fails the test.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

class PageFiles : public PageFixture {
protected:
    // Writes into the current page's own record, so Connect must have run first. Each image begins
    // with format number, paging flag, DPI and gray levels. Format 0 leaves ImgF2 and ImgR2 out,
    // and `paging` goes to ImgF1 alone.
    void SetImages(uint32_t f1, uint32_t r1, uint32_t paging = 0) {
        _DeviceParameters& r = page->Record(demo::KindCheque);
        r.ImgF1 = {f1, paging, 200, 256, 75};
        r.ImgF2 = {0, 0, 200, 256, 0};
        r.ImgR1 = {r1, 0, 200, 256, 75};
        r.ImgR2 = {0, 0, 200, 256, 0};
    }
    // Entry 0 is the first front image, 2 the first rear image and 4 the file of all pages; 1 and
    // 3 stay unset. The record is a local, so the pointer in LPARAM is good only until Send
    // returns.
    void SendImages(uint32_t id, const std::vector<uint8_t>& front, const std::vector<uint8_t>& rear,
                    const std::vector<uint8_t>& pages = {}) {
        Record images(id, SORVEL_IMAGE_ENTRIES);
        images.Set(0, front);
        images.Set(2, rear);
        if (!pages.empty()) images.Set(4, pages);
        Send(DeviceEventImages, reinterpret_cast<LPARAM>(images.Get()));
    }
    void SetPdfParts(bool front, bool rear, bool codeline) {
        demo::DocKindSettings& b = page->Block(demo::KindCheque);
        b.PdfFront = front;
        b.PdfRear = rear;
        b.PdfCodeline = codeline;
    }
    std::string Images() const { return page->ImagesFolder(); }
};

struct FormatCase {
    uint32_t f1, r1, paging;
    std::vector<std::string> files;
};

class ImageFileNames : public PageFiles, public ::testing::WithParamInterface<FormatCase> {};

// Matches the whole folder, so a file too many fails as surely as a wrong name. The all-pages
// bytes are sent in each case, but only the case with paging 1 expects Doc000007.tif.
TEST_P(ImageFileNames, FollowTheFormatOfEachImage) {
    Connect();
    SetImages(GetParam().f1, GetParam().r1, GetParam().paging);
    Send(DeviceEventNewDocument, 7);
    SendImages(7, kJpeg, kBmp, kTiff);
    EXPECT_THAT(FilesIn(Images()), UnorderedElementsAreArray(GetParam().files));
    EXPECT_EQ(api.Count("FreeImagesBuffer(7)"), 1u) << "the record is given back";
}

// Format 0 writes nothing: in the second case rear bytes arrive, yet no Rear1 file is expected. In
// the last case r1 is 2 | 65536 = 65538, and the bit above the format number must be ignored for
// the name to end in .jpg.
INSTANTIATE_TEST_SUITE_P(Formats, ImageFileNames,
                         ::testing::Values(FormatCase{2, 10, 0, {"Doc000007_Front1.jpg", "Doc000007_Rear1.bmp"}},
                                           FormatCase{1, 0, 1, {"Doc000007_Front1.tif", "Doc000007.tif"}},
                                           FormatCase{25, 23, 0, {"Doc000007_Front1.png", "Doc000007_Rear1.png"}},
                                           FormatCase{21, 17, 0, {"Doc000007_Front1.tif", "Doc000007_Rear1.jpg"}},
                                           // Formats 16, 18 and 19 have no extension; flags 16 and 18 do not count.
                                           FormatCase{
                                               16, 2 | (1u << 16), 0, {"Doc000007_Front1", "Doc000007_Rear1.jpg"}}));

TEST_F(PageFiles, ImagesAreWrittenByteForByteAndTheTreeNamesThem) {
    Connect();
    SetImages(2, 1);
    Send(DeviceEventNewDocument, 7);
    SendImages(7, kJpeg, kTiff);
    EXPECT_EQ(ReadFile(Images() + "/Doc000007_Front1.jpg"), std::string(kJpeg.begin(), kJpeg.end()));
    const auto document = page->Tree().Children(demo::CDocumentTree::kNone).at(0);
    const auto image = page->Tree().FindChild(document, "Image");
    std::vector<std::string> lines;
    for (auto item : page->Tree().Children(image)) lines.push_back(page->Tree().Text(item));
    EXPECT_THAT(lines,
                ElementsAreArray({"F1:JPEG, 200 DPI, 256 Gray Levels", "R1:G.IV, 200 DPI, 256 Gray Levels", "Path"}));
    const auto paths = page->Tree().FindChild(image, "Path");
    ASSERT_EQ(page->Tree().Children(paths).size(), 2u);
    EXPECT_EQ(page->Tree().Text(page->Tree().Children(paths)[0]), Images() + "/Doc000007_Front1.jpg");
    // The previews: Front1 and Rear1 fill the first two small ones; the others are hidden.
    const auto& previews = page->Previews();
    EXPECT_TRUE(previews[1].shown && previews[2].shown);
    EXPECT_FALSE(previews[3].shown || previews[4].shown);
    // Eight bytes are shown as 1 KB, since the size is in whole kilobytes and a small file does
    // not show as 0. Slot 0 is the large preview and repeats Front1's text.
    EXPECT_EQ(previews[1].text, "Front 1\nRes: 200 DPI\nGrayLevels: 256\nSize:    1 KB\nCompression:JPEG");
    EXPECT_EQ(previews[0].text, previews[1].text);
    EXPECT_EQ(previews[2].fileName, Images() + "/Doc000007_Rear1.tif");
}

// A page scanner (device type 5) is given the page record alone: a cheque's images, as a
// page's, are named by it, not by the cheque record its device never had.
TEST_F(PageFiles, APageScannersChequeImagesFollowThePageRecord) {
    Connect({{0, 5}}, EngineTypeLorixPage);
    // A decoy: were the cheque record used, format 1 would name the front .tif and format 0 would
    // write no rear file. The page record set next gives .jpg and .tif instead.
    SetImages(1, 0);
    _DeviceParameters& pages = page->Record(demo::KindPage);
    pages.ImgF1 = {2, 0, 200, 256, 75};
    pages.ImgR1 = {1, 0, 200, 256, 2};
    // Document 8 alone gets a type here; document 7 keeps the fixture's default, and both must be
    // named from the same record.
    api.documentTypes[8] = 2;
    for (uint32_t id : {7u, 8u}) {
        Send(DeviceEventNewDocument, id);
        SendImages(id, kJpeg, kTiff);
    }
    EXPECT_THAT(FilesIn(Images()), UnorderedElementsAreArray({"Doc000007_Front1.jpg", "Doc000007_Rear1.tif",
                                                              "Doc000008_Front1.jpg", "Doc000008_Rear1.tif"}));
}

TEST_F(PageFiles, SnippetNamesTellTheSideAndTheCompression) {
    Connect({{0, 3}});  // a device type whose snippets are always saved
    SnippetSpec& snippet = page->Record(demo::KindCheque).Snippets[3];
    // Compared with the next spec and the one in the following test, the second value picks the
    // side, 0 for Rear and 1 for Front, and the ninth the compression, 1 for .jpg and 0 for .bmp.
    snippet = {1, 0, 10, 10, 50, 20, 0, 0, 1, 1};
    page->Record(demo::KindCheque).Snippets[0] = {1, 1, 10, 10, 50, 20, 0, 0, 0, 1};
    Send(DeviceEventNewDocument, 12);
    Record snippets(12, SORVEL_SNIPPET_ENTRIES, 0);
    snippets.Set(3, kJpeg);
    snippets.Set(0, kBmp);
    Send(DeviceEventSnippets, reinterpret_cast<LPARAM>(snippets.Get()));
    EXPECT_THAT(FilesIn(page->SnippetsFolder()),
                UnorderedElementsAreArray({"Doc000012_Snippet3Rear.jpg", "Doc000012_Snippet0Front.bmp"}));
    EXPECT_EQ(api.Count("FreeSnippetBuffer(12)"), 1u);
}

TEST_F(PageFiles, AQuirnChequesSnippetsAreSavedInOneDocumentModeOnly) {
    Connect();
    page->Record(demo::KindCheque).Snippets[0] = {1, 1, 10, 10, 50, 20, 0, 0, 1, 1};
    // Both passes use one page and so one folder: a file wrongly written for document 20 in the
    // first pass would still be there for the check after the loop, which expects document 21
    // alone.
    for (uint32_t oneDocument : {0u, 1u}) {
        page->Record(demo::KindCheque).OneDoc = oneDocument;
        const uint32_t id = 20 + oneDocument;
        Send(DeviceEventNewDocument, id);
        Record snippets(id, SORVEL_SNIPPET_ENTRIES, 1);
        snippets.Set(0, kJpeg);
        Send(DeviceEventSnippets, reinterpret_cast<LPARAM>(snippets.Get()));
    }
    EXPECT_THAT(FilesIn(page->SnippetsFolder()), ElementsAreArray({"Doc000021_Snippet0Front.jpg"}));
}

// `name` becomes part of the test's name, so it must be unique and made of letters and digits.
// `codelineFirst` picks which event comes first, and `written` is the expected outcome.
struct PdfCase {
    const char* name;
    bool front, rear, codeline;
    uint32_t frontFormat;
    bool codelineFirst;
    bool written;
};

class DocumentPdf : public PageFiles, public ::testing::WithParamInterface<PdfCase> {};

TEST_P(DocumentPdf, IsWrittenOnceEveryPartItHoldsHasCome) {
    const PdfCase& c = GetParam();
    Connect();
    SetImages(c.frontFormat, 2);
    SetPdfParts(c.front, c.rear, c.codeline);
    api.codelineText = ":021000021: 1234567890<";
    Send(DeviceEventNewDocument, 7);
    if (c.codelineFirst) Send(DeviceEventMicrAvailable, 7);
    SendImages(7, kJpeg, kJpeg);
    if (!c.codelineFirst) Send(DeviceEventMicrAvailable, 7);
    EXPECT_EQ(std::filesystem::exists(Images() + "/Doc000007.pdf"), c.written);
    EXPECT_EQ(api.Count("PdfFunGetPdf"), c.written ? 1u : 0u);
    if (c.written && c.codeline) {
        // The call carries the text with its length: two colons, nine digits, a space, ten digits
        // and the closing sign make 23.
        EXPECT_NE(api.CallsOf("PdfFunGetPdf").at(0).find("\":021000021: 1234567890<\",23"), std::string::npos)
            << api.CallsOf("PdfFunGetPdf").at(0);
    }
}

// CodelineOnly has a format 1 front and still gets its PDF, because the front was not asked for.
// G4FrontNever has the same format and does ask for it, so the wait never ends.
INSTANTIATE_TEST_SUITE_P(Parts, DocumentPdf,
                         ::testing::Values(PdfCase{"AllPartsCodelineFirst", true, true, true, 2, true, true},
                                           PdfCase{"AllPartsImagesFirst", true, true, true, 2, false, true},
                                           PdfCase{"FrontOnly", true, false, false, 2, false, true},
                                           PdfCase{"CodelineOnly", false, false, true, 1, false, true},
                                           PdfCase{"NoPart", false, false, false, 2, true, false},
                                           // A G4 front is never collected: the document never gets its PDF.
                                           PdfCase{"G4FrontNever", true, false, false, 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageFiles, APdfWaitingForAPartThatNeverComesIsForgottenAtCompletion) {
    Connect();
    SetImages(2, 2);
    SetPdfParts(true, false, true);
    api.SetResult("GetMicrCodeline", 0);  // the code line cannot be read
    Send(DeviceEventNewDocument, 1);
    // This image is the part that must not survive. It is held for document 1 while the code line
    // is missing, and the DocCompleted event below has to drop it.
    SendImages(1, kJpeg, kJpeg);
    Send(DeviceEventMicrAvailable, 1);
    Send(DeviceEventDocCompleted, 1);
    // After a reset the numbering starts again: document 1 is another cheque.
    api.SetResult("GetMicrCodeline", 1);
    api.codelineText = "second";
    // No images are sent this time, so a PDF could only come from a front image left over from the
    // first round.
    Send(DeviceEventNewDocument, 1);
    Send(DeviceEventMicrAvailable, 1);
    EXPECT_FALSE(std::filesystem::exists(Images() + "/Doc000001.pdf"))
        << "the code line of the second cheque never joins the image of the first";
    EXPECT_EQ(api.Count("PdfFunGetPdf"), 0u);
}

TEST_F(PageFiles, TwoScannersNumberingFromOneKeepTheirDocumentsApart) {
    Connect();
    // The fixture holds one page at a time, so the first is moved out before the second Connect.
    // Both pages still share `api`, and its call counts cover the two scanners together.
    auto first = std::move(page);
    Connect({}, EngineTypeQuirn, "123456790");
    auto second = std::move(page);
    for (auto* p : {first.get(), second.get()}) {
        p->Record(demo::KindCheque).ImgF1 = {2, 0, 200, 256, 75};
        p->Block(demo::KindCheque).PdfFront = p->Block(demo::KindCheque).PdfCodeline = 1;
        // Sent to each page directly, since `page` is empty after the two moves.
        p->OnDeviceMessage(DeviceEventNewDocument, 1);
    }
    // The first scanner's image and the second scanner's code line of their document 1.
    Record images(1, SORVEL_IMAGE_ENTRIES);
    images.Set(0, kJpeg);
    first->OnDeviceMessage(DeviceEventImages, reinterpret_cast<LPARAM>(images.Get()));
    api.codelineText = "second scanner";
    // Each scanner now has one of the two parts its PDF needs. If parts were kept by document
    // number alone, the image and the code line would meet under number 1 and make a PDF.
    second->OnDeviceMessage(DeviceEventMicrAvailable, 1);
    EXPECT_EQ(api.Count("PdfFunGetPdf"), 0u);
    EXPECT_FALSE(std::filesystem::exists(first->ImagesFolder() + "/Doc000001.pdf"));
    EXPECT_FALSE(std::filesystem::exists(second->ImagesFolder() + "/Doc000001.pdf"));
}

TEST_F(PageFiles, SaveLogAppendsTheDocumentTreeToOneFileAMinute) {
    // Time stands still: both saves fall in the same minute.
    StillClock clock;
    Connect();
    Arrive(1, "123");
    page->SaveLog();  // the tree is shown: the document log
    page->SaveLog();
    const std::string logs = page->DeviceFolder() + "Log";
    const auto files = FilesIn(logs);
    ASSERT_EQ(files.size(), 1u) << "both saves of a minute go to one file";
    EXPECT_EQ(files[0].rfind("DOCLog_", 0), 0u);
    const std::string text = ReadFile(logs + "/" + files[0]);
    const std::string document = "- Doc000001 - 123\n  DocType : CHEQUE\n  MICR (E13B): 123\n\n";
    const size_t first = text.find(document);
    ASSERT_NE(first, std::string::npos) << text;
    // Starting one past the first match keeps the search from finding the same entry again.
    EXPECT_NE(text.find(document, first + 1), std::string::npos) << "the second save is appended";
    EXPECT_NE(text.find(std::string(59, '-') + "\n- Doc000001"), std::string::npos) << text;
}

}  // namespace
}  // namespace sorvel::test
