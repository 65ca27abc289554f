// Folders, family codes, serial numbers, version texts and the system information block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "support/TestFolders.h"

namespace {

using sorvel::test::ReadFile;
using sorvel::test::TestFolders;
using sorvel::test::WriteFile;

// Calls COmnelUtils with codes, names, serials and module paths, and compares the texts it writes
// into buffers of a stated capacity. Apart from the serial conversion, which returns the number
// itself, the results checked here are 1 for success and 0 for refusal. The tests of folders and
// of the log work below a TestFolders directory, and the log test also replaces the process-wide
// EventLogger.
TEST(OmnelUtils, FamilyCodes) {
    COmnelUtils utils;
    struct Case {
        uint32_t code;
        const char* family;
    } cases[] = {{0, "LX"}, {1, "LX"}, {2, "PB"}, {3, "HV"}, {4, "TK"}, {5, "LX-A4Pg"}, {6, "HVJR"}, {7, "QE"}};
    for (const Case& c : cases) {
        const char* family = nullptr;
        EXPECT_EQ(utils.GetDeviceFamilyCode(c.code, &family), 1);
        EXPECT_STREQ(family, c.family);
    }
    // An unknown code must leave the caller's pointer as it was. The line after shows that a known
    // code succeeds even when no output is wanted.
    const char* untouched = "same";
    EXPECT_EQ(utils.GetDeviceFamilyCode(8, &untouched), 0);
    EXPECT_STREQ(untouched, "same");
    EXPECT_EQ(utils.GetDeviceFamilyCode(3, nullptr), 1);
}

TEST(OmnelUtils, DeviceFoldersAreMadeOnlyFromSafeNames) {
    TestFolders folders;
    COmnelUtils utils;
    char path[260];
    ASSERT_EQ(utils.CreateDeviceFolder("Corvan", 7, "123", path, sizeof path), 1);
    // The last part joins the family of code 7, QE, with the serial 123, and the path ends in a
    // slash.
    EXPECT_EQ(std::string(path), folders.Data() + "/Corvan/QE123/");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(utils.CreateDeviceFolder("Corvan", 7, "123", path, sizeof path), 1) << "twice succeeds twice";
    // Separators and dots could lead out of the product's folder; the blank and the trailing
    // newline are refused as well.
    for (const char* bad : {"../../etc", "a/b", "x y", "..", "12\n"})
        EXPECT_EQ(utils.CreateDeviceFolder("Corvan", 7, bad, path, sizeof path), 0) << bad;
    EXPECT_EQ(utils.CreateDeviceFolder("Corvan", 9, "123", path, sizeof path), 0);

    const std::string expected = folders.Data() + "/Corvan";
    // A capacity equal to the length has no place for the terminating null; one more byte is
    // enough.
    EXPECT_EQ(utils.CreateAppDataFolder("Corvan", path, static_cast<uint32_t>(expected.size())), 0)
        << "the path must be shorter than the capacity";
    EXPECT_EQ(utils.CreateAppDataFolder("Corvan", path, static_cast<uint32_t>(expected.size() + 1)), 1);
    EXPECT_EQ(std::string(path), expected);
}

TEST(OmnelUtils, SerialTextsToNumbers) {
    COmnelUtils utils;
    // A letter counts as its place in the alphabet, in two digits unless it is Z-like already:
    // 1B23456 is 1, 02, 23456, and 1Z2 is 1, 26, 2. Small letters count alike. AB12345 gives 0,
    // and a number too large for 32 bits gives 0xFFFFFFFF.
    struct Case {
        const char* serial;
        uint32_t number;
    } cases[] = {{"1B23456", 10223456}, {"1234567", 1234567},  {"12", 12}, {"AB12345", 0},
                 {"1Z2", 1262},         {"9b00001", 90200001}, {"", 0},    {"99999999999", 0xFFFFFFFFu}};
    for (const Case& c : cases) EXPECT_EQ(utils.SerialNumberToNumber(c.serial), c.number) << c.serial;
}

TEST(OmnelUtils, ModuleVersionTextsComeFromTheVersionRecord) {
    COmnelUtils utils;
    std::string program = SORVEL_VERSIONED_MODULE;
    // Taking the last ".so" leaves a directory name containing the same letters alone. A module
    // path without it would make replace throw.
    program.replace(program.rfind(".so"), 3, ".exe");  // a program reads its library's version
    char text[100];
    uint32_t packed = 0;
    ASSERT_EQ(utils.GetFileVersionString(text, sizeof text, &packed, program.c_str(), "Quirn Engine", 0), 1);
    EXPECT_EQ(std::string(text), std::string("Quirn Engine Ver. " SORVEL_PROJECT_VERSION));
    // One byte for each part of the version: 4, 7, 1 and 0.
    EXPECT_EQ(packed, 0x04070100u);
    // Room for 12 leaves 11 characters, exactly " Ver. 4.7.1". The null product name adds nothing
    // in front, and the packed number may be left out.
    ASSERT_EQ(utils.GetFileVersionString(text, 12, nullptr, SORVEL_VERSIONED_MODULE, nullptr, 1), 1);
    EXPECT_STREQ(text, " Ver. 4.7.1") << "cut to capacity - 1";
    // A library installed under its versioned name is read as it is.
    TestFolders folders;
    const std::string versioned = folders.Root() + "/libVersioned.so.4.7.1.0";
    std::filesystem::copy_file(SORVEL_VERSIONED_MODULE, versioned, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(utils.GetFileVersionString(text, sizeof text, nullptr, versioned.c_str(), "Lib", 1), 1);
    EXPECT_EQ(std::string(text), std::string("Lib Ver. " SORVEL_PROJECT_VERSION));
    EXPECT_EQ(utils.GetFileVersionString(text, sizeof text, nullptr, "/nonexistent/lib.so", "x", 0), 0);
    // The buffer still held the text of the previous call, so the failing call itself must have
    // emptied it.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(utils.GetFileVersionString(nullptr, 10, nullptr, SORVEL_VERSIONED_MODULE, "x", 0), 0);
}

TEST(OmnelUtils, SystemInfoBlockGoesToTheLog) {
    TestFolders folders;
    // Has to exist before ReadLogSettings runs below, as the new logger is made from what is read
    // then.
    WriteFile(folders.Data() + "/Corvan/LOGF.DATA", "[LOG]\r\n");
    // A line an earlier test logged made the process's logger from the settings it found then.
    EventLogger::Destroy();
    EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    COmnelUtils().LogSystemInfo();
    // Ended before the file is read, and before the folders go, so that no later test logs through
    // a logger made for them.
    EventLogger::Destroy();
    const std::string log = ReadFile(folders.Data() + "/Corvan/SorvelAPI.LOG");
    for (const char* line : {"(OmnelUtils        Ln", ": SYSTEM INFO\n", ": OS ", ": Architecture ", ": Processors ",
                             ": Physical Memory : Total ", ": Disk ("})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    char os[8];
    COmnelUtils().GetOsName(os, sizeof os);
    // A capacity of 8 leaves 7 characters, which also assumes that the system's name is at least
    // that long.
    EXPECT_EQ(std::strlen(os), 7u);
}

}  // namespace
