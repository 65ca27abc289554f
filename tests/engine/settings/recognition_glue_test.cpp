// Recognition glue: the library folder and the loading from it, the log forwarding to the
// front end, and the recognition and image-quality contexts as they start.
#include <gtest/gtest.h>

#include <bit>

#include "platform/module.h"
#include "settings/IqaContext.h"
#include "settings/OcrContext.h"
#include "settings/RecognitionGlue.h"

namespace {

TEST(RecognitionGlue, LibraryPathKeepsItsFolderAndRefusesWhatDoesNotFit) {
    ASSERT_TRUE(OCRSetLibraryPath("/opt/sorvel/bin/libQnEngine.so"));
    EXPECT_EQ(OCRGetLibraryFolder(), "/opt/sorvel/bin");
    EXPECT_TRUE(OCRSetLibraryPath(nullptr));
    EXPECT_EQ(OCRGetLibraryFolder(), "/opt/sorvel/bin");
    EXPECT_FALSE(OCRSetLibraryPath(("/" + std::string(259, 'a')).c_str()));
    EXPECT_EQ(OCRGetLibraryFolder(), "/opt/sorvel/bin");
    ASSERT_TRUE(OCRSetLibraryPath(("/" + std::string(258, 'b')).c_str()));
    EXPECT_EQ(OCRGetLibraryFolder(), "/");
    ASSERT_TRUE(OCRSetLibraryPath("/srv/engines/"));
    EXPECT_EQ(OCRGetLibraryFolder(), "/srv/engines");
}

TEST(RecognitionGlue, LibraryNamesBecomeFilesOfTheLibraryFolderOnly) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"CorvanOCR.dll", "libCorvanOCR.so"},
        {"CORVANOCR.DLL", "libCORVANOCR.so"},
        {"VUVAD", "libVUVAD.so"},
        {"libVarnek.so", "libVarnek.so"},
        {"../CorvanOCR.dll", ""},
        {"C:\\OCR\\CorvanOCR.dll", ""},
        {"/tmp/libevil.so", ""},
        {"..", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RecognitionLibraryFile(c.name), c.file) << (c.name ? c.name : "null");

    const std::string module = SORVEL_TEST_MODULE;
    ASSERT_TRUE(OCRSetLibraryPath(module.c_str()));
    for (const char* name : {"sorvel_test_module", "sorvel_test_module.dll", "libsorvel_test_module.so"}) {
        HMODULE loaded = OCRLoadLibrary(name);
        EXPECT_NE(loaded, nullptr) << name;
        FreeLibrary(loaded);
    }
    EXPECT_EQ(OCRLoadLibrary(module.c_str()), nullptr);  // a full path is not a library name
    EXPECT_EQ(OCRLoadLibrary("absent"), nullptr);
}

std::vector<EventLogger::LogCallback> g_forwarded;
int FrontEndEntry(EventLogger::LogCallback callback) {
    g_forwarded.push_back(callback);
    return 1;
}
void HostCallback(const char*) {}

TEST(RecognitionGlue, LogCallbackReachesTheFrontEndOnlyOnceItIsBound) {
    g_forwarded.clear();
    EXPECT_EQ(OCRSetLogCallback(HostCallback), 1);
    EXPECT_TRUE(g_forwarded.empty());
    OCRSetFrontEndLogEntry(FrontEndEntry);
    EXPECT_EQ(OCRSetLogCallback(HostCallback), 1);
    EXPECT_EQ(OCRSetLogCallback(nullptr), 1);
    OCRSetFrontEndLogEntry(nullptr);
    EXPECT_EQ(OCRSetLogCallback(HostCallback), 1);
    const std::vector<EventLogger::LogCallback> expected = {HostCallback, nullptr};
    EXPECT_EQ(g_forwarded, expected);
}

TEST(RecognitionGlue, ANewRecognitionContextIsNotReady) {
    const struct {
        const char* frontEndId;
        int32_t foreign;
    } cases[] = {{nullptr, 0}, {"KetraRC 4.1", 0}, {"OtherReader 2.0", 1}};
    for (const auto& c : cases) {
        const OcrContext context(c.frontEndId);
        EXPECT_EQ(context.ready, 0);
        EXPECT_EQ(context.rejectSymbol, '?');
        EXPECT_EQ(context.channel, nullptr);
        EXPECT_TRUE(context.tablePath.empty());
        EXPECT_EQ(context.foreignFrontEnd, c.foreign) << (c.frontEndId ? c.frontEndId : "null");
    }
}

uint32_t Float(float v) { return std::bit_cast<uint32_t>(v); }

TEST(RecognitionGlue, ImageQualitySlotsStartAlikeWithEveryTestOn) {
    const IqaContext context;
    const IqaContext::Slot& first = context.GetSlot(0);
    const struct {
        DWORD word;
        uint32_t value;
    } defaults[] = {{0, 2},
                    {2, 0},
                    {3, 1},
                    {4, 57},
                    {5, 22},
                    {14, 3},
                    {23, 2},
                    {28, 1},
                    {31, static_cast<uint32_t>(-30)},
                    {34, 45},
                    {36, 2},
                    {37, Float(1.0f)},
                    {40, 630},
                    {44, 550},
                    {46, 50},
                    {52, 400},
                    {55, 15000},
                    {58, 150000},
                    {59, 2},
                    {64, 2},
                    {66, 575},
                    {69, 2},
                    {71, 1},
                    {72, 1},
                    {73, Float(46.0f)}};
    for (const auto& d : defaults) EXPECT_EQ(first[d.word], d.value) << "word " << d.word;
    for (DWORD enable : {3, 6, 15, 24, 29, 32, 35, 38, 42, 45, 53, 56, 65, 67, 70, 72})
        EXPECT_EQ(first[enable], 1u) << "enable word " << enable;
    for (DWORD slot = 1; slot < IqaContext::kSlots; ++slot) EXPECT_EQ(context.GetSlot(slot), first);
}

TEST(RecognitionGlue, ASettingChangesOneWordOfOneSlot) {
    const struct {
        DWORD test;
        DWORD kind;
        int32_t value;
        DWORD word;
        uint32_t stored;
    } cases[] = {
        {1, 1, 30, 5, 30},
        {1, 2, 60, 4, 60},
        {2, 1, 9, 10, 9},
        {2, 8, 9, 11, 9},
        {3, 3, 7, 23, 7},
        {4, 4, 6, 26, 6},
        {5, 1, -20, 31, static_cast<uint32_t>(-20)},
        {8, 1, 700, 40, 700},
        {10, 7, 99, 46, 99},
        {16, 2, 5, 68, 5},
        {18, 1, 50, 73, Float(50.0f)},
        {3, 0, 0, 15, 2},
        {3, 0, 5, 15, 1},
        {19, 4, 0, 0, 2},
        {20, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "test " << c.test << " kind " << c.kind);
        IqaContext context;
        const IqaContext::Slot before = context.GetSlot(0);
        ASSERT_EQ(context.IQASetParameter(2, c.test, c.kind, c.value), 1);
        IqaContext::Slot expected = before;
        expected[c.word] = c.stored;
        EXPECT_EQ(context.GetSlot(2), expected);
        for (DWORD other : {0, 1, 3}) EXPECT_EQ(context.GetSlot(other), before);
    }
    const struct {
        DWORD slot;
        DWORD test;
        DWORD kind;
    } invalid[] = {{4, 1, 1}, {0, 12, 0}, {0, 14, 1}, {0, 7, 1}, {0, 1, 3}, {0, 2, 9}, {0, 21, 0}, {0, 0, 0}};
    for (const auto& i : invalid) {
        IqaContext context;
        EXPECT_EQ(context.IQASetParameter(i.slot, i.test, i.kind, 1), 0) << i.slot << " " << i.test << " " << i.kind;
        EXPECT_EQ(context.LastError(), IqaContext::kErrorInvalidParameter);
        for (DWORD slot = 0; slot < IqaContext::kSlots; ++slot)
            EXPECT_EQ(context.GetSlot(slot), IqaContext().GetSlot(0));
    }
}

}  // namespace
