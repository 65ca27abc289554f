// Training sets: file format and checks, fall-back to the built-in sets, sharing between devices.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/recognition/RecognitionTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "common/Crc32Static.h"
#include "recognition/BuiltinTrainingSets.h"
#include "recognition/TrainingSets.h"

namespace {

using sorvel::test::LogCapture;
using sorvel::test::TestFolders;
using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

void Reseal(Bytes& bytes) {
    PutWord(bytes, 0, static_cast<uint32_t>(bytes.size()));
    uint32_t crc = 0;
    CCrc32Static::ComputeCrc32(bytes.data(), static_cast<uint32_t>(bytes.size() - 4), crc);
    PutWord(bytes, bytes.size() - 4, crc);
}

// The Lorix built-in set as a file of another identity.
Bytes FileFor(uint32_t family, uint32_t headVersion, uint32_t matrixVersion) {
    const trelvin::BuiltinFile builtin = trelvin::BuiltinTrainingFile(0);
    Bytes bytes(builtin.bytes, builtin.bytes + builtin.size);
    PutWord(bytes, 4, family);
    PutWord(bytes, 12, headVersion);
    PutWord(bytes, 16, matrixVersion);
    Reseal(bytes);
    return bytes;
}

// The loaded set of an identity; the lookup's reference is dropped at once (the set stays
// loaded by its holders).
VstTrainingSet* Find(uint32_t family, uint32_t headVersion, uint32_t matrixVersion) {
    VstTrainingSet* set = nullptr;
    uint32_t position = 0;
    if (VstFindTrainingByVersion(VstTrainingSetList(), set, family, headVersion, matrixVersion, position))
        VstTrainingHold{set};
    return set;
}

class TrainingSetsTest : public ::testing::Test {
protected:
    // The device's selection, as the Quirn engine makes it.
    struct Selected {
        int result;
        uint32_t family = 99, headVersion = 99, matrixVersion = 99;
    };
    Selected Select(uint32_t family, uint32_t headVersion, const std::string& path) {
        Selected s{0};
        s.result =
            VstSetTrainingSet(family, headVersion, &s.matrixVersion, path.c_str(), 1, 1, &s.headVersion, &s.family);
        return s;
    }
    std::string Write(const Bytes& bytes) {
        const std::string path = folders.Root() + "/MTRv07.dat";
        sorvel::test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Every test starts and ends with no set loaded, as its holders would leave it.
    void SetUp() override { ReleaseAll(); }
    void TearDown() override { ReleaseAll(); }
    static void ReleaseAll() {
        while (VstTrainingSetList().GetCount() > 0) {
            ListItem item;
            VstTrainingSetList().GetItemAt(0, item);
            const auto* set = static_cast<VstTrainingSet*>(item.data);
            const uint32_t family = set->family, head = set->headVersion, matrix = set->matrixVersion;
            for (uint32_t holders = set->refCount; holders > 0; --holders) VstReleaseTrainingSet(family, head, matrix);
        }
    }

    TestFolders folders;
    LogCapture log;
};

TEST_F(TrainingSetsTest, BuiltinSetsAreCompleteFilesOfTheirFamily) {
    struct Case {
        uint32_t family;
        uint32_t components;
    } cases[] = {{0, 12}, {1, 12}, {2, 30}, {3, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const trelvin::BuiltinFile file = trelvin::BuiltinTrainingFile(c.family);
        uint32_t stored = 0, computed = 0;
        ASSERT_EQ(trelvin::CheckTrainingFile(file.bytes, file.size, stored, computed), trelvin::FileCheck::Ok);
        const trelvin::TrainingTables* tables = trelvin::BuiltinTables(c.family);
        ASSERT_NE(tables, nullptr);
        EXPECT_EQ(tables->components, c.components);
        EXPECT_EQ(tables->frameLength, 100u);
        ASSERT_EQ(tables->samples, 14000u);
        for (uint32_t i = 0; i < tables->samples; i += 999)
            EXPECT_EQ(tables->labels[i], static_cast<int>(i / 1000 + 1));
    }
    EXPECT_EQ(trelvin::BuiltinTables(3), trelvin::BuiltinTables(0));
    EXPECT_EQ(trelvin::BuiltinTables(4), nullptr);
}

TEST_F(TrainingSetsTest, AFileIsLoadedOnceAndSharedUntilItsLastHolderGoes) {
    const std::string path = Write(FileFor(3, 7, 5));
    const Selected first = Select(3, 7, path);
    const Selected second = Select(3, 7, path);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(std::tie(first.family, first.headVersion, first.matrixVersion),
              std::tie(second.family, second.headVersion, second.matrixVersion));
    EXPECT_EQ(first.family, 3u);
    EXPECT_EQ(first.headVersion, 7u);
    EXPECT_EQ(first.matrixVersion, 5u);
    EXPECT_EQ(VstTrainingSetList().GetCount(), 1u);
    VstTrainingSet* set = Find(3, 7, 5);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->ownsData);
    EXPECT_EQ(set->refCount, 2u);
    const trelvin::TrainingTables& builtin = *trelvin::BuiltinTables(0);
    EXPECT_EQ(std::memcmp(set->tables.dataFast, builtin.dataFast, 14000 * 12 * 4), 0);
    EXPECT_EQ(std::memcmp(set->tables.avg, builtin.avg, 1400 * 8), 0);
    EXPECT_FALSE(
        log.Matching("TRELVIN - HEADER : Alg ver 1, Head ver 7, Matr ver 5, Comps 12, FrameLen 100, Samples 14000")
            .empty());

    EXPECT_EQ(VstReleaseTrainingSet(3, 7, 5), 1);
    EXPECT_EQ(Find(3, 7, 5), set);
    EXPECT_EQ(VstReleaseTrainingSet(3, 7, 5), 1);
    EXPECT_EQ(Find(3, 7, 5), nullptr);
    EXPECT_EQ(VstReleaseTrainingSet(3, 7, 5), 0);
}

TEST(TrainingSetLookup, FindsTheFirstSetOfTheSourceAndFamilyWithAReference) {
    CLinkedList sets;
    uint32_t position = 7;
    VstTrainingSet* found = reinterpret_cast<VstTrainingSet*>(&position);  // must stay as it was
    const uint8_t source[1] = {};
    EXPECT_EQ(VstFindTraining(sets, found, 0, source, 100, position), 0);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(found, reinterpret_cast<VstTrainingSet*>(&position));

    // Same address: sizes and families tell the sets apart; the last is a second copy of #1.
    VstTrainingSet records[4];
    const struct {
        uint32_t family;
        size_t size;
    } loaded[] = {{0, 100}, {0, 200}, {3, 200}, {0, 200}};
    for (uint32_t i = 0; i < 4; ++i) {
        records[i].family = loaded[i].family;
        records[i].sourceData = source;
        records[i].sourceSize = loaded[i].size;
        ASSERT_TRUE(sets.AddTail({i + 1, &records[i]}));
    }
    const struct {
        uint32_t family;
        const void* address;
        size_t size;
        int expected;  // index of the record found, -1 for none
    } cases[] = {{0, source, 100, 0},  {0, source, 200, 1},  {3, source, 200, 2},
                 {3, source, 100, -1}, {0, source, 300, -1}, {0, source + 1, 100, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.size << " " << c.expected);
        VstTrainingSet* set = nullptr;
        const uint32_t before = c.expected < 0 ? 0 : records[c.expected].refCount;
        const int result = VstFindTraining(sets, set, c.family, c.address, c.size, position);
        EXPECT_EQ(result, c.expected < 0 ? 0 : 1);
        if (c.expected < 0) {
            EXPECT_EQ(set, nullptr);
            EXPECT_EQ(position, 0u);
            continue;
        }
        EXPECT_EQ(set, &records[c.expected]);
        EXPECT_EQ(position, uint32_t(c.expected));
        EXPECT_EQ(set->refCount, before + 1);  // returned held
    }
}

TEST_F(TrainingSetsTest, ALoadedSetIsFoundByItsSourceAndOutlivesItsSelectionWhileInUse) {
    const Bytes bytes = FileFor(1, 2, 9);
    uint32_t matrix = 0, head = 0, family = 0;
    ASSERT_EQ(VstSetTrainingSet(1, 2, &matrix, bytes.data(), 0, 0, &head, &family, bytes.size()), 1);
    ASSERT_EQ(VstSetTrainingSet(3, 0, &matrix, nullptr, 0, 0, &head, &family), 1);
    const trelvin::BuiltinFile lorix = trelvin::BuiltinTrainingFile(3);
    VstTrainingSet* set = nullptr;
    uint32_t position = 0;
    ASSERT_EQ(VstFindTraining(VstTrainingSetList(), set, 3, lorix.bytes, lorix.size, position), 1);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(set->refCount, 2u);
    VstTrainingHold{set};
    ASSERT_EQ(VstFindTraining(VstTrainingSetList(), set, 1, bytes.data(), bytes.size(), position), 1);
    EXPECT_EQ(position, 0u);
    VstTrainingHold{set};
    EXPECT_EQ(VstFindTraining(VstTrainingSetList(), set, 0, lorix.bytes, lorix.size, position), 0);

    // A recogniser's tables hold the set: the device's release does not free them under it.
    {
        const VstTables held = VstTablesFor(1, 2, 9, 0);
        ASSERT_NE(held.tables, nullptr);
        EXPECT_EQ(VstReleaseTrainingSet(1, 2, 9), 1);
        ASSERT_NE(Find(1, 2, 9), nullptr);
        EXPECT_EQ(held.tables, &Find(1, 2, 9)->tables);
    }
    EXPECT_EQ(Find(1, 2, 9), nullptr);
}

TEST_F(TrainingSetsTest, ABadFileFallsBackToTheBuiltinSetWithoutLeavingASetBehind) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        const char* logged;
    } cases[] = {
        {"bad CRC", [](Bytes& b) { b[5000] ^= 1; }, "TRELVIN -  Checksum failed. File 0x"},
        {"longer than its header says", [](Bytes& b) { b.push_back(0); }, "TRELVIN - Wrong file size! File"},
        {"tables cut short",
         [](Bytes& b) {
             b.erase(b.end() - 4000, b.end());
             Reseal(b);
         },
         "TRELVIN - Wrong table sizes!"},
        {"more components than stored",
         [](Bytes& b) {
             PutWord(b, 20, 13);
             Reseal(b);
         },
         "TRELVIN - Wrong table sizes! Comps 13"},
        {"sample count that overflows",
         [](Bytes& b) {
             PutWord(b, 28, 0x20000000);
             Reseal(b);
         },
         "TRELVIN - Wrong table sizes!"},
        {"frame length other than 100",
         [](Bytes& b) {
             PutWord(b, 24, 50);
             Reseal(b);
         },
         "TRELVIN - Wrong table sizes!"},
        {"class number out of range",
         [](Bytes& b) {
             PutWord(b, b.size() - 8, 15);
             Reseal(b);
         },
         "TRELVIN - Wrong class number"},
        {"projected sample beyond what a projection can reach",
         [](Bytes& b) {
             uint32_t perClass;
             std::memcpy(&perClass, b.data() + 28, 4);
             PutWord(b, b.size() - 8 - size_t{perClass} * trelvin::kClassCount * 4, (1u << 24) + 1);
             Reseal(b);
         },
         "TRELVIN - Training sample out of range"},
        {"shorter than a header", [](Bytes& b) { b.resize(100); }, "TRELVIN - Training file too short (100 bytes)"},
        {"another family",
         [](Bytes& b) {
             PutWord(b, 4, 0);
             Reseal(b);
         },
         "TRELVIN - Wrong Device type! File 0 != Device 3"},
        {"another head",
         [](Bytes& b) {
             PutWord(b, 12, 8);
             Reseal(b);
         },
         "TRELVIN - Wrong Head version! File 8 != Device 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = FileFor(3, 7, 5);
        c.spoil(bytes);
        const Selected selected = Select(3, 7, Write(bytes));
        EXPECT_EQ(selected.result, 1);
        EXPECT_EQ(std::tie(selected.family, selected.headVersion, selected.matrixVersion), std::make_tuple(3u, 0u, 0u));
        EXPECT_FALSE(log.Matching(c.logged).empty());
        EXPECT_EQ(VstTrainingSetList().GetCount(), 1u);
        ASSERT_NE(Find(3, 0, 0), nullptr);
        EXPECT_FALSE(Find(3, 0, 0)->ownsData);
        EXPECT_EQ(VstReleaseTrainingSet(3, 0, 0), 1);
        EXPECT_EQ(VstTrainingSetList().GetCount(), 0u);
    }
}

TEST_F(TrainingSetsTest, MissingFileGivesTheQuirnDefaultsFromTheLorixTables) {
    const Selected selected = Select(3, 7, folders.Root() + "/MTRv07.dat");
    EXPECT_EQ(selected.result, 1);
    EXPECT_EQ(std::tie(selected.family, selected.headVersion, selected.matrixVersion), std::make_tuple(3u, 0u, 0u));
    EXPECT_FALSE(log.Matching("TRELVIN - QUIRN training selected").empty());
    EXPECT_FALSE(log.Matching("TRELVIN - Open file failed (Err=2)").empty());
    EXPECT_FALSE(log.Matching("TRELVIN - QUIRN DEFAULT training loaded").empty());
    ASSERT_NE(Find(3, 0, 0), nullptr);
    EXPECT_EQ(Find(3, 0, 0)->tables.dataFast, trelvin::BuiltinTables(0)->dataFast);  // used in place
}

TEST_F(TrainingSetsTest, HalvoFallsBackToLorixAndUnknownFamiliesAreRefused) {
    const Selected halvo = Select(2, 7, folders.Root() + "/none.dat");
    EXPECT_EQ(halvo.result, 1);
    EXPECT_EQ(std::tie(halvo.family, halvo.headVersion, halvo.matrixVersion), std::make_tuple(0u, 0u, 0u));
    EXPECT_NE(Find(0, 0, 0), nullptr);

    Selected unknown = Select(7, 7, folders.Root() + "/none.dat");
    EXPECT_EQ(unknown.result, 0);
    EXPECT_EQ(unknown.family, 99u);  // left as it was
    EXPECT_EQ(unknown.headVersion, 0u);
    EXPECT_FALSE(log.Matching("TRELVIN - Unknown training selected").empty());
    EXPECT_EQ(Find(0, 0, 0)->refCount, 2u);
}

TEST_F(TrainingSetsTest, AMemoryImageIsCheckedAgainstTheLengthGiven) {
    const Bytes bytes = FileFor(1, 2, 9);
    uint32_t matrix = 0, head = 0, family = 0;
    EXPECT_EQ(VstSetTrainingSet(1, 2, &matrix, bytes.data(), 0, 1, &head, &family, bytes.size()), 1);
    EXPECT_EQ(std::tie(family, head, matrix), std::make_tuple(1u, 2u, 9u));
    EXPECT_FALSE(log.Matching("TRELVIN - Training from data buffer").empty());
    EXPECT_TRUE(Find(1, 2, 9)->ownsData);

    EXPECT_EQ(VstSetTrainingSet(1, 3, &matrix, bytes.data(), 0, 1, &head, &family, bytes.size() - 1), 1);
    EXPECT_EQ(std::tie(family, head, matrix), std::make_tuple(1u, 0u, 0u));
    EXPECT_NE(Find(1, 0, 0), nullptr);
}

TEST_F(TrainingSetsTest, TheLogFlagSilencesTheSelection) {
    uint32_t matrix = 0, head = 0, family = 0;
    VstSetTrainingSet(0, 0, &matrix, nullptr, 0, 0, &head, &family);
    EXPECT_TRUE(log.Matching("TRELVIN").empty());
    VstSetTrainingSet(0, 0, &matrix, nullptr, 0, 1, &head, &family);
    EXPECT_FALSE(log.Matching("TRELVIN - LORIX DEFAULT training loaded").empty());
}

}  // namespace
