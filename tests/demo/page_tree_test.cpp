// The device page's document tree and previews: the image-quality items of a document, a tree
// selection that shows an earlier document's files again, the snippet selection, and the
// menu commands that change what the page shows.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

#include "PageFixture.h"
#include "platform/user_prompt.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// `size` must be at least 1, since the first byte is overwritten. The tests care for the length
// and never decode the contents.
std::vector<uint8_t> Bytes(size_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size, 0x55);
    bytes[0] = first;
    return bytes;
}

class PageTree : public PageFixture {
protected:
    // Front1 JPEG at 200 dpi, Rear1 G4 at 300 dpi; Front2 and Rear2 off.
    void SetImages() {
        _DeviceParameters& r = page->Record(demo::KindCheque);
        r.ImgF1 = {2, 0, 200, 256, 75};
        r.ImgF2 = {0, 0, 200, 256, 0};
        r.ImgR1 = {1, 0, 300, 16, 0};
        r.ImgR2 = {0, 0, 200, 256, 0};
    }
    // A document with its code line and its two images (the front `frontSize` bytes long).
    void Document(uint32_t id, size_t frontSize) {
        Arrive(id, "12345<" + std::to_string(id));
        Record images(id, SORVEL_IMAGE_ENTRIES);
        images.Set(0, Bytes(frontSize, 0xFF));
        images.Set(2, Bytes(100, 'I'));
        Send(DeviceEventImages, reinterpret_cast<LPARAM>(images.Get()));
    }
    // Matches by the start of the text, so "Doc000006" also finds "Doc000006 - OCR [ AB123 ]".
    // kNone as parent means the top level and as result means not found; a failed outer lookup
    // thus makes a nested one search the top level.
    demo::CDocumentTree::Item Child(demo::CDocumentTree::Item parent, const std::string& prefix) const {
        return page->Tree().FindChild(parent, prefix);
    }
    demo::CDocumentTree::Item DocumentItem(uint32_t id) const {
        // Room for "Doc", the ten digits of the largest 32-bit id and the terminator: 14 of 16
        // bytes. %06u sets a least width, so larger ids are not cut.
        char name[16];
        snprintf(name, sizeof name, "Doc%06u", id);
        return Child(demo::CDocumentTree::kNone, name);
    }
    std::vector<std::string> Texts(demo::CDocumentTree::Item parent) const {
        std::vector<std::string> texts;
        for (auto item : page->Tree().Children(parent)) texts.push_back(page->Tree().Text(item));
        return texts;
    }
    std::string Images() const { return page->ImagesFolder(); }
};

TEST_F(PageTree, SelectingAnEarlierDocumentShowsItsFilesAgainWithTheirTexts) {
    Connect();
    SetImages();
    Document(3, 3000);
    Document(4, 500);
    // Fixes the starting point: the latest document is on show, so a change after the selection is
    // the selection's doing.
    ASSERT_EQ(page->Previews()[0].fileName, Images() + "/Doc000004_Front1.jpg");

    page->OnTreeSelChanged(DocumentItem(3));
    const auto& previews = page->Previews();
    EXPECT_EQ(previews[0].fileName, Images() + "/Doc000003_Front1.jpg");
    ASSERT_TRUE(previews[0].image);
    EXPECT_EQ(previews[0].image->size(), 3000u) << "the file's bytes";
    // 3000 / 1024 is 2.9 and shows as 2 KB, while the rear's 100 bytes show as 1 KB and not 0.
    EXPECT_EQ(previews[0].text, "Front 1\nRes: 200 DPI\nGrayLevels: 256\nSize:    2 KB\nCompression:JPEG");
    EXPECT_EQ(previews[1].text, previews[0].text);
    EXPECT_EQ(previews[2].fileName, Images() + "/Doc000003_Rear1.tif");
    EXPECT_EQ(previews[2].text, "Rear 1\nRes: 300 DPI\nGrayLevels: 16\nSize:    1 KB\nCompression:GIV");
    EXPECT_TRUE(previews[2].shown);
    EXPECT_FALSE(previews[3].shown);
    EXPECT_FALSE(previews[4].shown);

    // The "Image" item, a format line and the code line change nothing.
    const auto image = Child(DocumentItem(4), "Image");
    // All three belong to document 4 while document 3 is on show, so if one of them counted as a
    // selection the file name would switch to Doc000004.
    for (auto item : {image, page->Tree().Children(image)[0], Child(DocumentItem(4), "MICR")}) {
        page->OnTreeSelChanged(item);
        EXPECT_EQ(page->Previews()[0].fileName, Images() + "/Doc000003_Front1.jpg") << page->Tree().Text(item);
    }
}

TEST_F(PageTree, AFileThatIsGoneLeavesItsPreviewEmpty) {
    Connect();
    SetImages();
    Document(1, 2000);
    Document(2, 2000);
    // Only the rear file goes: the front must still load, and the rear keeps its text, size 1 KB
    // included, though there is no file left to read.
    std::filesystem::remove(Images() + "/Doc000001_Rear1.tif");
    page->OnTreeSelChanged(DocumentItem(1));
    EXPECT_TRUE(page->Previews()[1].image);
    EXPECT_FALSE(page->Previews()[2].image);
    EXPECT_THAT(page->Previews()[2].text, ::testing::HasSubstr("Size:    1 KB"));
}

TEST_F(PageTree, NothingIsSelectedBeforeTheMainPreviewHoldsAnImage) {
    Connect();
    SetImages();
    // The document arrives without images, so the main preview is still empty and selecting must
    // do nothing.
    Arrive(1, "1<");
    page->OnTreeSelChanged(DocumentItem(1));
    EXPECT_FALSE(page->Previews()[0].image);
    EXPECT_EQ(page->Previews()[0].fileName, "");
}

TEST_F(PageTree, ASnippetShowsAloneInTheMainPreviewInOneDocumentMode) {
    Connect();
    SetImages();
    page->Record(demo::KindCheque).OneDoc = 1;
    page->Record(demo::KindCheque).Snippets[0] = {1, 0, 10, 10, 50, 20, 0, 0, 1, 1};
    Document(5, 2000);
    Record snippets(5, SORVEL_SNIPPET_ENTRIES);
    snippets.Set(0, Bytes(1500, 0xFF));
    Send(DeviceEventSnippets, reinterpret_cast<LPARAM>(snippets.Get()));
    // The snippet hangs two levels below its document, and its own first child holds the path of
    // its file, which is what the main preview is expected to take as fileName.
    const auto item = Child(Child(DocumentItem(5), "Snippet"), "Sn0");
    ASSERT_NE(item, demo::CDocumentTree::kNone);
    page->OnTreeSelChanged(item);
    const auto& previews = page->Previews();
    EXPECT_EQ(previews[0].fileName, page->Tree().Text(page->Tree().Children(item)[0]));
    ASSERT_TRUE(previews[0].image);
    EXPECT_EQ(previews[0].image->size(), 1500u);
    EXPECT_EQ(previews[0].text, "");
    for (size_t k = 1; k < 5; ++k) EXPECT_FALSE(previews[k].shown) << k;
}

TEST_F(PageTree, ASnippetsTextIsReadOnceAndItsPagePdfIsOfferedWhenMade) {
    Connect();
    SetImages();
    page->Record(demo::KindCheque).OneDoc = 1;
    page->Record(demo::KindCheque).Snippets[0] = {1, 0, 10, 10, 50, 20, 0, 0, 1, 1};
    demo::DocKindSettings& block = page->Block(demo::KindCheque);
    // The word is 0x01000305: bits 8 to 15 hold 3 and the lowest byte 5, and these reappear as the
    // last two arguments of the expected GetOCRCodeline(1,10000,3,5).
    block.OCRSettings[0] = 0x01000000 | (3 << 8) | 5;
    block.ProcessPage[0] = 1;
    api.ocrText = "AB123";
    Document(6, 2000);
    // The same snippet event twice: the second must neither read the text again nor make another
    // page PDF, nor add a second Sn0 item.
    for (int event = 0; event < 2; ++event) {
        Record snippets(6, SORVEL_SNIPPET_ENTRIES);
        snippets.Set(0, Bytes(1500, 0xFF));
        Send(DeviceEventSnippets, reinterpret_cast<LPARAM>(snippets.Get()));
    }
    EXPECT_EQ(api.Count("GetOCRCodeline(1,10000,3,5)"), 1u);
    EXPECT_EQ(api.Count("ProcessPage(1)"), 1u);
    EXPECT_THAT(Texts(Child(DocumentItem(6), "Snippet")), ElementsAre("Sn0 - OCR [AB123]"));
    EXPECT_EQ(page->Tree().Text(DocumentItem(6)), "Doc000006 - OCR [ AB123 ]");
    EXPECT_TRUE(Logged("OCR Snp0: \"AB123\""));
    page->OnTreeSelChanged(DocumentItem(6));
    EXPECT_THAT(page->PdfToShow(), ::testing::EndsWith(".pdf"));

    // A failed page PDF is logged and offers nothing.
    api.SetResult("ProcessPage", 0);
    Document(7, 2000);
    Record snippets(7, SORVEL_SNIPPET_ENTRIES);
    snippets.Set(0, Bytes(1500, 0xFF));
    Send(DeviceEventSnippets, reinterpret_cast<LPARAM>(snippets.Get()));
    // Document 6 left a PDF on offer; selecting document 7, whose page PDF failed, has to clear
    // it.
    page->OnTreeSelChanged(DocumentItem(7));
    EXPECT_EQ(page->PdfToShow(), "");
}

TEST_F(PageTree, ImageQualityItemsListTheSwitchedSlotsTestsAndValues) {
    Connect({{33, 1}});
    SetImages();
    // Slots 0 and 2 are Front1 and Rear1, so only "Fr.1" and "Re.1" may appear below.
    page->IqaSwitches() = {true, false, true, false};
    // The key is slot * 100 + test number. Test 5 is the fifth item, but 18 is the last of 16, so
    // the test numbers have gaps and cannot serve as positions.
    api.iqaResults[0 * 100 + 5] = 1;   // Front1 skewed
    api.iqaResults[2 * 100 + 18] = 7;  // no text for 7
    // Values count from 0, unlike the tests: key 222 is value 22 of slot 2 and stands at rear[22].
    api.iqaValues[2 * 100 + 22] = -3;
    Document(9, 2000);
    const auto results = Child(DocumentItem(9), "IQA Res");
    ASSERT_NE(results, demo::CDocumentTree::kNone);
    EXPECT_THAT(Texts(results), ElementsAre("Fr.1", "Re.1"));
    const auto front = Texts(Child(results, "Fr.1"));
    ASSERT_EQ(front.size(), 16u);
    EXPECT_EQ(front[0], "Undersize Image : 0 - Disabled");
    EXPECT_EQ(front[4], "Document Skew : 1 - Tested: Defect found");
    EXPECT_EQ(Texts(Child(results, "Re.1")).back(), "Out of Focus : 7 - ");
    const auto values = Child(DocumentItem(9), "IQA Val");
    const auto rear = Texts(Child(values, "Re.1"));
    ASSERT_EQ(rear.size(), 37u);
    EXPECT_EQ(rear[0], "Image Width : 0");
    EXPECT_EQ(rear[22], "Doc skew angle : -3");
    EXPECT_EQ(rear[36], "Compressed Rr image size : 0");
    EXPECT_EQ(api.Count("GetIQAResults(1,9,0,"), 16u);
    EXPECT_EQ(api.Count("GetIQAValues(1,9,2,"), 37u);
}

TEST_F(PageTree, NoImageQualityItemsWithoutTheFeatureOrASwitch) {
    // One condition is missing in each pass: first the feature is off with slot 0 switched on,
    // then the feature is on with no slot switched.
    for (const bool feature : {false, true}) {
        Connect({{33, feature ? 1u : 0u}});
        SetImages();
        page->IqaSwitches() = {!feature, false, false, false};
        Document(1, 100);
        // The short prefix covers both "IQA Res" and "IQA Val".
        EXPECT_EQ(Child(DocumentItem(1), "IQA"), demo::CDocumentTree::kNone) << feature;
        EXPECT_EQ(api.Count("GetIQAResults"), 0u);
    }
}

TEST_F(PageTree, ResetAsksFirstThenRestartsTheNumberingAndEmptiesEverything) {
    Connect();
    SetImages();
    Document(1, 100);
    ASSERT_TRUE(std::filesystem::exists(Images() + "/Doc000001_Front1.jpg"));
    // IDNO comes first because the second pass still needs the document; IDYES removes it.
    for (const int answer : {IDNO, IDYES}) {
        std::string asked;
        // The lambda holds references to `asked` and `answer`, which end with the pass, so the
        // prompter is taken out again before that.
        platform::SetPrompter([&](HWND, const std::string& text, const std::string& caption, UINT) {
            asked = caption + ": " + text;
            return answer;
        });
        api.ClearCalls();
        page->ResetDocuments();
        platform::SetPrompter(nullptr);
        EXPECT_THAT(asked, StartsWith("Warning: This Operation will delete of all the Images and Snippets"));
        EXPECT_EQ(api.Count("f44(1,1)"), answer == IDYES ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(Images() + "/Doc000001_Front1.jpg"), answer == IDNO);
        EXPECT_EQ(page->Tree().Children(demo::CDocumentTree::kNone).empty(), answer == IDYES);
    }
}

TEST_F(PageTree, TheListAndTheTreeShareTheAreaAndThePreviewsHideAndComeBack) {
    Connect();
    SetImages();
    Document(1, 100);
    EXPECT_TRUE(page->TreeShown());
    // The tree gives way to the list here and the previews must be unaffected: the two switches
    // are independent.
    page->ShowTree(false);
    EXPECT_FALSE(page->TreeShown());
    EXPECT_TRUE(page->PreviewsShown());
    page->TogglePreviews();
    EXPECT_FALSE(page->PreviewsShown());
    page->TogglePreviews();
    EXPECT_TRUE(page->PreviewsShown());
}

}  // namespace
}  // namespace sorvel::test
