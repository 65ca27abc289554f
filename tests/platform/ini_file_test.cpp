// Profile-style INI reading and writing.
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support/TestFolders.h"

namespace {

using sorvel::test::TestFolders;
using sorvel::test::WriteFile;

TEST(IniFile, ReadsValuesAsTheProfileFunctionsDo) {
    TestFolders folders;
    const std::string file = folders.Root() + "/LOGF.DATA";
    WriteFile(file,
              "; settings\r\n[other]\r\nmaxSize=5\r\n[ LOG ]\r\n MaxSize = 1000000 \r\nmaxFiles=-3\r\n"
              "startTime=0800\r\nname=\"quoted text\"\r\nsize=12abc\r\n");
    struct Case {
        const char* key;
        INT fallback;
        INT expected;
    } cases[] = {{"maxSize", 0, 1000000}, {"MAXFILES", 0, -3}, {"size", 0, 12}, {"absent", 77, 77}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("log", c.key, c.fallback, file.c_str())), c.expected) << c.key;
    char text[10];
    EXPECT_EQ(GetPrivateProfileString("LOG", "startTime", "", text, sizeof text, file.c_str()), 4u);
    EXPECT_STREQ(text, "0800");
    EXPECT_EQ(GetPrivateProfileString("LOG", "name", "", text, sizeof text, file.c_str()), 9u);
    EXPECT_STREQ(text, "quoted te");
    EXPECT_EQ(GetPrivateProfileString("LOG", "endTime", "dflt", text, sizeof text, file.c_str()), 4u);
    EXPECT_STREQ(text, "dflt");
    EXPECT_EQ(GetPrivateProfileInt("LOG", "maxSize", 9, (folders.Root() + "/none").c_str()), 9u);
}

TEST(IniFile, WritesReplaceAddAndRemove) {
    TestFolders folders;
    const std::string file = folders.Root() + "/demo.ini";
    EXPECT_TRUE(WritePrivateProfileString("Window", "Left", "10", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Window", "Top", "20", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("window", "LEFT", "11", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Other", "Key", "v", file.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("Window", "Left", 0, file.c_str()), 11u);
    EXPECT_EQ(GetPrivateProfileInt("Window", "Top", 0, file.c_str()), 20u);
    EXPECT_TRUE(WritePrivateProfileString("Window", "Top", nullptr, file.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("Window", "Top", -1, file.c_str()), static_cast<UINT>(-1));
    char list[64];
    const DWORD n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, file.c_str());
    EXPECT_EQ(std::string(list, n), std::string("Window\0Other\0", 13));
    EXPECT_TRUE(WritePrivateProfileString("Window", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("Window", "Left", 0, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileInt("Other", "Key", 5, file.c_str()), 0u);  // "v" reads as 0
}

}  // namespace
