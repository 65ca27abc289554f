// The registry over REGEDIT4 files: reading fixture files, buffer rules, writing back, and a
// hive changed by another process.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace {

using sorvel::test::ReadFile;
using sorvel::test::RunChild;
using sorvel::test::TestFolders;
using sorvel::test::WriteFile;

const char* const kMachineFixture =
    "REGEDIT4\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Corvan\\SorvelAPI]\r\n"
    "\"DeviceTypeToStartup\"=dword:00000006\r\n"
    "\"UDSAddress\"=\"127.0.0.1\"\r\n"
    "\"Quoted\"=\"a \\\"b\\\" c:\\\\d\"\r\n"
    "\"Blob\"=hex:01,02,ff,\\\r\n"
    "  10\r\n"
    "\"Bad\"=dword:xyz\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Corvan\\SorvelApi\\QnEngine\\Params]\r\n"
    "\"PollingPeriod\"=dword:0000000a\r\n"
    "[HKEY_CURRENT_USER\\Software\\Elsewhere]\r\n"
    "\"Ignored\"=dword:00000001\r\n";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(folders.Registry() + "/machine.reg", kMachineFixture); }

    HKEY Open(HKEY root, const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(root, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        return key;
    }

    DWORD QueryDword(HKEY key, const char* name) {
        DWORD value = 0, size = sizeof value, type = 0;
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        return value;
    }

    std::string QueryText(HKEY key, const char* name) {
        char text[256] = {};
        DWORD size = sizeof text, type = 0;
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        return text;
    }

    TestFolders folders;
};

TEST_F(RegistryTest, ReadsValuesOfEveryKindWithoutRegardToCase) {
    HKEY key = Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\corvan\\sorvelapi");
    EXPECT_EQ(QueryDword(key, "devicetypetostartup"), 6u);
    EXPECT_EQ(QueryText(key, "UDSAddress"), "127.0.0.1");
    EXPECT_EQ(QueryText(key, "Quoted"), "a \"b\" c:\\d");
    EXPECT_EQ(QueryText(key, ""), "default");
    BYTE blob[8];
    DWORD size = sizeof blob, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "Blob", nullptr, &type, blob, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(blob, "\x01\x02\xff\x10", 4), 0);
    // A malformed line is left out, not guessed at.
    EXPECT_EQ(RegQueryValueEx(key, "Bad", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysValuesAndOtherRootsAreNotFound) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Elsewhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvan", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Ancestors of a listed key exist.
    key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan\\SorvelApi\\QnEngine");
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, SmallBuffersGetTheSizeNeeded) {
    HKEY key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan\\SorvelAPI");
    char small[4];
    DWORD size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "UDSAddress", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);  // text and terminator
    size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "UDSAddress", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, WritesSurviveAReadBackAndKeepTheFileFormat) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvan\\SorvelApi\\New", 0, nullptr, 0, KEY_WRITE, nullptr,
                             &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD number = 0x1234;
    const char text[] = "C:\\path \"x\"";
    EXPECT_EQ(RegSetValueEx(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 2),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    const std::string file = ReadFile(folders.Registry() + "/user.reg");
    EXPECT_EQ(file.rfind("REGEDIT4\r\n", 0), 0u);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Corvan\\SorvelApi\\New]"), std::string::npos);
    EXPECT_NE(file.find("\"Number\"=dword:00001234"), std::string::npos);
    EXPECT_NE(file.find("\"Text\"=\"C:\\\\path \\\"x\\\"\""), std::string::npos);

    key = Open(HKEY_CURRENT_USER, "software\\corvan\\sorvelapi\\NEW");
    EXPECT_EQ(QueryDword(key, "NUMBER"), 0x1234u);
    EXPECT_EQ(QueryText(key, "text"), text);
    EXPECT_EQ(RegDeleteValue(key, "Number"), ERROR_SUCCESS);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "Number", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumeratesSubkeysAndValues) {
    HKEY key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan");
    char name[64];
    DWORD size = sizeof name;
    ASSERT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STRCASEEQ(name, "SorvelAPI");
    size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
    key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan\\SorvelAPI");
    size = sizeof name;
    DWORD type = 0;
    ASSERT_EQ(RegEnumValue(key, 0, name, &size, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "DeviceTypeToStartup");
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AHiveWrittenByAnotherProcessIsReadHere) {
    HKEY key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan\\SorvelAPI");
    EXPECT_EQ(QueryDword(key, "DeviceTypeToStartup"), 6u);
    ASSERT_EQ(RunChild({"reg-set-dword", "Software\\Corvan\\SorvelAPI", "DeviceTypeToStartup", "2"}), 0);
    ASSERT_EQ(RunChild({"reg-set-dword", "Software\\Corvan\\Fresh", "Value", "0x55"}), 0);
    EXPECT_EQ(QueryDword(key, "DeviceTypeToStartup"), 2u) << "an open key sees the new file";
    RegCloseKey(key);
    key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan\\Fresh");
    EXPECT_EQ(QueryDword(key, "Value"), 0x55u);
    RegCloseKey(key);
    // The other values of the file were kept by the child's rewrite.
    key = Open(HKEY_LOCAL_MACHINE, "Software\\Corvan\\SorvelAPI");
    EXPECT_EQ(QueryText(key, "Quoted"), "a \"b\" c:\\d");
    RegCloseKey(key);
}

}  // namespace
