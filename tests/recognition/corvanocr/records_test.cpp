// The recognition interface's records byte by byte: a freshly opened document table against
// the words its defaults give, every address where the records' layout puts it, and the
// table's simple calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corvanocr/KetraRC.h"

namespace {

uint32_t WordAt(const void* record, size_t offset) {
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(record) + offset, sizeof word);
    return word;
}

uint32_t FloatWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// The default document table word by word: offset in the table and value; every other byte
// not an address is 0.
std::vector<std::pair<size_t, uint32_t>> DefaultWords() {
    std::vector<std::pair<size_t, uint32_t>> words = {{0, 1}, {4, 1}};
    const size_t d = 28;  // the default document
    for (const auto& [offset, value] : std::vector<std::pair<size_t, uint32_t>>{{12, 2},
                                                                                {16, 2},
                                                                                {20, 2},
                                                                                {24, 2},
                                                                                {28, 2},
                                                                                {32, 2},
                                                                                {56, 3},
                                                                                {88, FloatWord(1.0f)},
                                                                                {92, 1},
                                                                                {108 + 24, 200},
                                                                                {180, 1},
                                                                                {616, 2},
                                                                                {628, 5},
                                                                                {1272, 1}})
        words.emplace_back(d + offset, value);
    // The image-quality block, 74 words from document offset 948.
    const uint32_t block[74] = {2,      2,
                                0,      2,
                                57,     22,
                                2,      4,
                                2,      4,
                                2,      4,
                                2,      4,
                                2,      2,
                                4,      2,
                                4,      2,
                                4,      2,
                                4,      2,
                                2,      1,
                                1,      1,
                                1,      2,
                                30,     static_cast<uint32_t>(-30),
                                2,      90,
                                45,     2,
                                2,      FloatWord(0.0f),
                                2,      21,
                                630,    245,
                                2,      300,
                                550,    2,
                                50,     3,
                                24,     990,
                                3,      24,
                                400,    2,
                                600,    15000,
                                2,      90000,
                                150000, 2,
                                600,    15000,
                                2,      90000,
                                90000,  2,
                                575,    2,
                                2,      2,
                                2,      1,
                                2,      FloatWord(46.0f)};
    for (size_t k = 0; k < 74; ++k) words.emplace_back(d + 948 + 4 * k, block[k]);
    return words;
}

TEST(KetraRecords, ADefaultTableHoldsItsDefaultsWordByWordAndNothingElse) {
    DocumentTable table;
    std::memset(static_cast<void*>(&table), 0xA5, sizeof table);
    ASSERT_EQ(KetraRC_OpenDocumentTable(&table, "unused.tab"), 0);
    std::vector<uint8_t> expected(sizeof table, 0);
    for (const auto& [offset, value] : DefaultWords()) std::memcpy(&expected[offset], &value, 4);
    // The addresses, at the places the records' layout gives them.
    const auto address = [&](size_t offset, const void* value) { std::memcpy(&expected[offset], &value, 8); };
    RecognitionDocument& document = table.document;
    address(16, &document);
    address(28 + 184, document.name);
    address(28 + 192, document.names[0]);
    address(28 + 200, document.names[1]);
    address(28 + 216, document.tableName);
    address(28 + 224, document.readerName);
    address(28 + 232, document.blanks[0]);
    address(28 + 240, document.blanks[1]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&table);
    for (size_t i = 0; i < sizeof table; ++i) ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;

    EXPECT_STREQ(document.name, "Default");
    EXPECT_STREQ(document.names[0], " ");
    EXPECT_STREQ(document.tableName, "Defalut");
    EXPECT_STREQ(document.readerName, "Corvan_Check_Reader");
    EXPECT_STREQ(document.blanks[1], " ");
    const ImageDescriptor* rear = document.rearImage;  // a packed field: read, never bound to
    EXPECT_EQ(rear, nullptr);
}

TEST(KetraRecords, TheDefaultDocumentIsTheRecordInsideTheTable) {
    DocumentTable table;
    ASSERT_EQ(KetraRC_OpenDocumentTable(&table, nullptr), 0);
    RecognitionDocument* document = nullptr;
    ASSERT_EQ(KetraRC_GetDefaultDocument(&table, &document), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(document), reinterpret_cast<uint8_t*>(&table) + 28);
    EXPECT_EQ(table.defaultDocument, document);
    EXPECT_EQ(KetraRC_GetInputDocumentAdd(document), document);
    EXPECT_EQ(KetraRC_GetDefaultDocument(nullptr, &document), 102);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(KetraRC_OpenDocumentTable(nullptr, nullptr), 102);
    EXPECT_EQ(KetraRC_CloseDocumentTable(&table), 0);
    EXPECT_EQ(KetraRC_CloseDocumentTable(nullptr), 102);
    EXPECT_EQ(KetraRC_CloseDocument(nullptr), 0);
}

TEST(KetraRecords, AnImageIsDefinedInTheFrontDescriptor) {
    DocumentTable table;
    KetraRC_OpenDocumentTable(&table, nullptr);
    RecognitionDocument& document = table.document;
    const uint8_t bytes[16] = {};
    const struct {
        int (*define)(RecognitionDocument*, const void*, uint32_t);
        uint32_t format;
    } memory[] = {
        {KetraRC_DefineImageBmpMemory, 3}, {KetraRC_DefineImageJpegMemory, 4}, {KetraRC_DefineImageTiffMemory, 2}};
    for (const auto& m : memory) {
        ASSERT_EQ(m.define(&document, bytes, sizeof bytes), 0);
        EXPECT_EQ(WordAt(&document, 108 + 4), 2u);
        EXPECT_EQ(WordAt(&document, 108 + 8), m.format);
        EXPECT_EQ(WordAt(&document, 108 + 44), sizeof bytes);
        EXPECT_EQ(document.frontImage.image, bytes);
        EXPECT_EQ(m.define(nullptr, bytes, sizeof bytes), 102);
    }
    const struct {
        int (*define)(RecognitionDocument*, const char*);
        uint32_t format;
    } files[] = {{KetraRC_DefineImageBmpFile, 3}, {KetraRC_DefineImageJpegFile, 4}, {KetraRC_DefineImageTiffFile, 2}};
    for (const auto& f : files) {
        ASSERT_EQ(f.define(&document, "front.img"), 0);
        EXPECT_EQ(WordAt(&document, 108 + 4), 1u);
        EXPECT_EQ(WordAt(&document, 108 + 8), f.format);
        EXPECT_EQ(WordAt(&document, 108 + 44), 0u);
        EXPECT_EQ(f.define(nullptr, "front.img"), 102);
    }
    // The address of the image, not in the 32-bit word that once held it.
    EXPECT_EQ(WordAt(&document, 108 + 40), 0u);
}

TEST(KetraRecords, TheInterfacesFixedAnswers) {
    EXPECT_STREQ(KetraRC_GetId(), "CorvanOCR (v.C1.0.5)");
    EXPECT_EQ(KetraRC_Init(nullptr), 102);
    EXPECT_EQ(KetraRC_Init(""), 0);
    EXPECT_EQ(KetraRC_Init("/opt/parms"), 0);
    EXPECT_EQ(KetraRC_GetLastError(), nullptr);
    EXPECT_EQ(KetraRC_FreeAllPersistent(nullptr), 0);
}

}  // namespace
