// The demo program as a user starts it without a display: under Xvfb, on a simulated Quirn
// scanner loaded with the shipped deck of ten cheques, it feeds them all and leaves a picture
// of its page, which shows the document tree with each cheque's code line and the previews.
#include <gmock/gmock.h>

#include <QImage>
#include <filesystem>

#include "support/images/ImageFixtures.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

// Dark pixels (grey level below 100) in a part of the picture, as a share of it.
double DarkShare(const QImage& image, const QRect& part) {
    long dark = 0, all = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x, ++all)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 0;
}

TEST(DemoScreenshot, TenChequesFedUnderXvfbShowTheirTreeWithCodeLinesAndAPreview) {
    TestFolders folders;
    WriteMachineHive(folders, {{kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}}}});
    const std::string bin = SORVEL_DEMO_FOLDER;
    const std::string picture = folders.Root() + "/demo-page.png";
    int status = -1;
    const std::string output = fixtures::RunCommand("SORVEL_USB=sim SORVEL_SIM_SCANNERS='QN:123456789:deck=" + bin +
                                                        "/cheques.deck' xvfb-run -a -s '-screen 0 "
                                                        "1280x900x24' '" +
                                                        bin + "/CorvanOmnelDemo' '/screenshot=" + picture + "' 2>&1",
                                                    &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("Screenshot: " + picture));

    // The tree the picture shows, as the run saved it: ten cheques, each with its code line.
    const std::string folder = folders.Data() + "/Corvan/QE123456789/";
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "Log"))
        if (entry.path().filename().string().rfind("DOCLog_", 0) == 0) log += ReadFile(entry.path());
    int documents = 0;
    for (size_t at = log.find("- Doc"); at != std::string::npos; at = log.find("- Doc", at + 1)) {
        ++documents;
        // "- Doc000001 - " and the code line.
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_EQ(line.compare(11, 3, " - "), 0) << line;
        EXPECT_GT(line.size(), 20u) << line;
    }
    EXPECT_EQ(documents, 10) << log;
    EXPECT_THAT(log, ::testing::HasSubstr("- Doc000001 - :021000021:1234567890<0123"));
    EXPECT_TRUE(std::filesystem::exists(folder + "Images/Doc000010_Front1.jpg") ||
                std::filesystem::exists(folder + "Images/Doc000010_Front1.tif"));

    // The picture, to look at.
    if (const char* keep = getenv("SORVEL_KEEP_DEMO_FILES")) {
        std::error_code ignored;
        std::filesystem::copy_file(picture, std::string(keep) + "/demo-page.png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    ASSERT_GE(image.width(), 800);
    const int w = image.width(), h = image.height();
    // The main preview across the top holds a cheque: printing on a light paper.
    const double preview = DarkShare(image, QRect(w / 10, h / 10, w * 8 / 10, h * 4 / 10));
    EXPECT_GT(preview, 0.01);
    EXPECT_LT(preview, 0.5);
    // The tree at the bottom left holds lines of text.
    EXPECT_GT(DarkShare(image, QRect(w / 20, h * 83 / 100, w / 2, h * 13 / 100)), 0.01);
}

}  // namespace
}  // namespace sorvel::test
