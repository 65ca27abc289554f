// The enciphered parameter files: round trips through the writer and the encryptor tool, the
// password setting, the folders searched, and files whose records are damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glyptor/ParamFileReader.h"
#include "platform/registry.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

using sorvel::test::ReadFile;
using sorvel::test::TestFolders;
using sorvel::test::WriteFile;

namespace {

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Length(int32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return out;
}

std::string LongText() {
    std::string text = "%YAML:1.0\n";
    for (int i = 0; i < 2000; ++i) text += "value_" + std::to_string(i) + ": " + std::to_string(i * 7) + "\n";
    return text;
}

void SetPassword(const char* password) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvan\\SorvelApi\\Glyptor", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "ParamsPassword", 0, REG_SZ, reinterpret_cast<const BYTE*>(password),
                            static_cast<DWORD>(std::strlen(password) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class ParamFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folders_.Data() + "/" + name; }
    ParamFileReader Reader() const { return ParamFileReader({folders_.Root() + "/nowhere", folders_.Data()}); }
    TestFolders folders_;
};

}  // namespace

TEST_F(ParamFileTest, WrittenTextReadsBackInManyRecords) {
    const std::string text = LongText();
    std::vector<uint8_t> file;
    ASSERT_TRUE(Reader().writeEncryptedText(text, file));
    EXPECT_GT(file.size(), text.size());
    EXPECT_EQ(Bytes(file).find("value_1"), std::string::npos) << "the file is enciphered";
    ASSERT_TRUE(WriteFile(Path("a/data.x"), Bytes(file)));
    std::string plain;
    ASSERT_TRUE(Reader().readEncryptedFile("a/data.x", plain));
    EXPECT_EQ(plain, text);
}

TEST_F(ParamFileTest, EncryptorToolWritesWhatTheReaderReads) {
    const std::string text = LongText();
    ASSERT_TRUE(WriteFile(Path("plain.txt"), text));
    const std::string command = GLYPTOR_ENCRYPT_TOOL " " + Path("plain.txt") + " " + Path("data.t");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string plain;
    ASSERT_TRUE(Reader().readEncryptedFile("data.t", plain));
    EXPECT_EQ(plain, text);
    EXPECT_NE(std::system((GLYPTOR_ENCRYPT_TOOL " " + Path("absent.txt") + " " + Path("x")).c_str()), 0);
}

TEST_F(ParamFileTest, ThePasswordIsASetting) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(Reader().writeEncryptedText("nEigens: 3\n", file));
    ASSERT_TRUE(WriteFile(Path("data.p"), Bytes(file)));
    EXPECT_EQ(ParamFileReader::ConfiguredPassword(), "qvzmek58936470");
    SetPassword("another secret");
    EXPECT_EQ(ParamFileReader::ConfiguredPassword(), "another secret");
    sorvel::test::LogCapture log;
    std::string plain;
    EXPECT_FALSE(Reader().readEncryptedFile("data.p", plain)) << "made with the other key";
    EXPECT_TRUE(plain.empty());
    EXPECT_FALSE(log.Matching("data.p", "ERROR").empty()) << "the error names the file";
    // Files made with the new password read under it.
    ASSERT_TRUE(Reader().writeEncryptedText("nEigens: 4\n", file));
    ASSERT_TRUE(WriteFile(Path("data.p"), Bytes(file)));
    ASSERT_TRUE(Reader().readEncryptedFile("data.p", plain));
    EXPECT_EQ(plain, "nEigens: 4\n");
}

TEST_F(ParamFileTest, FoldersAreSearchedInOrder) {
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(Reader().writeEncryptedText("first", first));
    ASSERT_TRUE(Reader().writeEncryptedText("second", second));
    ASSERT_TRUE(WriteFile(folders_.Root() + "/one/d.x", Bytes(first)));
    ASSERT_TRUE(WriteFile(folders_.Root() + "/two/d.x", Bytes(second)));
    ASSERT_TRUE(WriteFile(folders_.Root() + "/two/only.x", Bytes(second)));
    ParamFileReader reader({folders_.Root() + "/one", folders_.Root() + "/two"});
    std::string plain;
    ASSERT_TRUE(reader.readEncryptedFile("d.x", plain));
    EXPECT_EQ(plain, "first");
    ASSERT_TRUE(reader.readEncryptedFile("only.x", plain));
    EXPECT_EQ(plain, "second") << "absent from the first folder, read from the second";
    EXPECT_FALSE(reader.readEncryptedFile("missing.x", plain));
    EXPECT_FALSE(reader.readEncryptedFile(nullptr, plain));
}

TEST_F(ParamFileTest, DamagedRecordsAreRefusedBeforeReading) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(Reader().writeEncryptedText("abc", good));
    const std::string record = Bytes(good);  // one record of 16 cipher bytes
    std::string flipped = record;
    flipped.back() = static_cast<char>(flipped.back() ^ 0x5A);
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        std::string plain;
    };
    const Case cases[] = {
        {"empty file", "", true, ""},
        {"one record", record, true, "abc"},
        {"two records", record + record, true, "abcabc"},
        {"negative length", Length(-16) + record.substr(4), false, ""},
        {"length past the end", Length(17) + record.substr(4), false, ""},
        {"huge length", Length(0x7FFFFFFF) + record.substr(4), false, ""},
        {"file ends inside a length", record + "\x10\x00", false, ""},
        {"bad padding", flipped, false, ""},
        {"not a whole number of blocks", Length(15) + record.substr(4, 15), false, ""},
        {"record above the limit ends the text", record + Length(8192) + std::string(8192, 'x'), true, "abc"},
        {"first length 8192", Length(8192) + std::string(8192, 'x'), true, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(Path("case.x"), c.file));
        std::string plain = "left over";
        EXPECT_EQ(Reader().readEncryptedFile("case.x", plain), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(plain, c.plain) << c.name;
        } else {
            EXPECT_TRUE(plain.empty()) << c.name << ": nothing of a damaged file is kept";
        }
    }
}

TEST_F(ParamFileTest, PlainTextOfARecordEndsAtItsFirstNul) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(Reader().writeEncryptedText(std::string("keep\0drop", 9), file));
    ASSERT_TRUE(WriteFile(Path("nul.x"), Bytes(file)));
    std::string plain;
    ASSERT_TRUE(Reader().readEncryptedFile("nul.x", plain));
    EXPECT_EQ(plain, "keep");
}
