// The snippet resolutions in the user's registry: which value each family and kind uses, the
// resolutions taken, and a missing key.
#include <gmock/gmock.h>

#include <string>

#include "platform/registry.h"
#include "settings/RegistryUtils.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

class SnippetResolutions : public ::testing::Test {
protected:
    // Creates the family's key, as the engine's set-up does.
    static void CreateKey(const std::string& engine) {
        // The key has to exist before a resolution can be stored, since SetSnippetResolution does
        // not create it. ASSERT_EQ leaves only this helper on failure; the calling test goes on.
        HKEY key = nullptr;
        const std::string path = "SOFTWARE\\Corvan\\SorvelAPI\\" + engine + "\\Dravex";
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Reads the registry without going through CRegistryUtils, so a wrong key or value name cannot
    // cancel itself out between its setter and getter. A missing key or value gives 0, which no
    // test expects as a stored resolution.
    static DWORD Stored(const std::string& engine, const char* name) {
        HKEY key = nullptr;
        const std::string path = "SOFTWARE\\Corvan\\SorvelAPI\\" + engine + "\\Dravex";
        DWORD value = 0, size = sizeof value;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
        // size is passed in as the room available in value, four bytes for a DWORD, and is
        // overwritten with the length read.
        RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    }

    // Declared before registry, so it is built first and destroyed last.
    TestFolders folders;
    demo::CRegistryUtils registry;
};

struct NameCase {
    const char* label;
    int side;
    uint32_t deviceType;
    int kind;
    const char* engine;
    const char* value;
};

class SnippetValueNames : public SnippetResolutions, public ::testing::WithParamInterface<NameCase> {};

// 300 is used because it differs from the default of 200: a getter that fell back to the default
// would be noticed.
TEST_P(SnippetValueNames, AreWrittenAndReadUnderTheFamilysKey) {
    const NameCase& c = GetParam();
    CreateKey(c.engine);
    ASSERT_EQ(registry.SetSnippetResolution(c.side, c.deviceType, c.kind, 300), 1);
    EXPECT_EQ(Stored(c.engine, c.value), 300u);
    uint32_t resolution = 0;
    EXPECT_EQ(registry.GetSnippetResolution(c.side, c.deviceType, c.kind, &resolution), 1);
    EXPECT_EQ(resolution, 300u);
}

// The device type selects the engine key, the side selects Front or Rear. Only type 7 has separate
// values for cards, kind 1, with "Rigids" at the end; its kinds 0 and 2 share the plain name, and
// cards of types 1 and 4 use the plain name too.
INSTANTIATE_TEST_SUITE_P(
    Families, SnippetValueNames,
    ::testing::Values(NameCase{"QuirnCardFront", 0, 7, 1, "QnEngine", "SnippetFrontResolutionRigids"},
                      NameCase{"QuirnCardRear", 1, 7, 1, "QnEngine", "SnippetRearResolutionRigids"},
                      NameCase{"QuirnChequeFront", 0, 7, 0, "QnEngine", "SnippetFrontResolution"},
                      NameCase{"QuirnPageRear", 1, 7, 2, "QnEngine", "SnippetRearResolution"},
                      NameCase{"LorixCardFront", 0, 1, 1, "LxEngine", "SnippetFrontResolution"},
                      NameCase{"FirstFamilyType0", 1, 0, 0, "LxEngine", "SnippetRearResolution"},
                      NameCase{"TavikCard", 0, 4, 1, "TkEngine", "SnippetFrontResolution"},
                      NameCase{"PageScanner", 0, 5, 2, "LxA4Engine", "SnippetFrontResolution"}),
    [](const auto& info) { return std::string(info.param.label); });

// The setter stores any number and returns 1; the check happens on reading. A stored 250 therefore
// comes back as 200 with the answer 0. For a stored 200 the number equals the default, and only
// the answer 1 tells that it was really read.
TEST_F(SnippetResolutions, OnlyTheFourResolutionsAreTaken) {
    CreateKey("HvEngine");
    for (const uint32_t stored : {100u, 200u, 300u, 600u, 250u, 0u, 1200u}) {
        ASSERT_EQ(registry.SetSnippetResolution(1, 3, 0, stored), 1) << stored;
        uint32_t resolution = 0;
        const bool valid = stored == 100 || stored == 200 || stored == 300 || stored == 600;
        EXPECT_EQ(registry.GetSnippetResolution(1, 3, 0, &resolution), valid ? 1 : 0) << stored;
        EXPECT_EQ(resolution, valid ? stored : 200u) << stored;
    }
}

// Needs a registry without the QnEngine key at the start, although other tests create it, so
// nothing they write may carry over into this one.
TEST_F(SnippetResolutions, AMissingKeyOrValueReadsAsTheDefaultAndIsNotCreated) {
    uint32_t resolution = 0;
    EXPECT_EQ(registry.GetSnippetResolution(0, 7, 0, &resolution), 0);
    EXPECT_EQ(resolution, 200u);
    EXPECT_EQ(registry.SetSnippetResolution(0, 7, 0, 300), 0);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Corvan\\SorvelAPI\\QnEngine\\Dravex", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    CreateKey("QnEngine");
    // Reset, so that the 200 checked below must have been written by the second read and is not
    // left from the first.
    resolution = 0;
    EXPECT_EQ(registry.GetSnippetResolution(0, 7, 0, &resolution), 0);  // the key, not the value
    EXPECT_EQ(resolution, 200u);
    // A device type without a family and a null result answer 0.
    EXPECT_EQ(registry.SetSnippetResolution(0, 8, 0, 300), 0);
    EXPECT_EQ(registry.GetSnippetResolution(0, 8, 0, &resolution), 0);
    EXPECT_EQ(registry.GetSnippetResolution(0, 7, 0, nullptr), 0);
}

}  // namespace
}  // namespace sorvel::test
