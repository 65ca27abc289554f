// Parameter overrides: entry names and kinds, where the keys are looked for, what counts as
// present, re-reading, and the bounds of the entry lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "support/settings/SettingsTestSupport.h"
#include "common/ParamsOverride.h"

namespace {

using namespace sorvel::test;

// Writes override keys into the machine and user hives, builds CParamsOverride on them and looks
// entries up by number. The constructor does the first reading, so the hives come first;
// UpdateParamsStatus reads again later. Main entries come from three keys below this path and the
// entries of a document type from its own key under DocType. Main and DocType return an entry by
// value, so after an update it must be fetched again.
const std::string kOverrides = kEngineKey + "\\Overrides";

// A failed lookup is reported but doesn't stop the test; the caller then gets an entry of zeros.
OverrideEntry Main(const CParamsOverride& o, DWORD number) {
    OverrideEntry e{};
    EXPECT_EQ(o.GetParamEntry(number, &e), CParamsOverride::kOk);
    return e;
}

OverrideEntry DocType(const CParamsOverride& o, DWORD number, DWORD docType) {
    OverrideEntry e{};
    EXPECT_EQ(o.GetDocTypeParamEntry(number, &e, docType), CParamsOverride::kOk);
    return e;
}

// The value is held as raw bytes, and copying them avoids reading through a pointer of the wrong
// type. The present flag is not looked at, so an old number can be read as well.
DWORD Number(const OverrideEntry& e) {
    DWORD v;
    std::memcpy(&v, e.value, sizeof v);
    return v;
}

TEST(ParamsOverride, EntriesCarryTheNamesAndKindsOfTheirTables) {
    TestFolders folders;
    // The null root stands for a search through both hives, and the last argument, 1, asks for the
    // document type tables.
    CParamsOverride o(nullptr, kEngineKey.c_str(), 0, 1);
    // Ten snippets of ten entries each fill 27 to 126: snippet 0 takes 27 to 36 and snippet 1
    // starts at 37. An entry added before them would shift the numbers of those behind.
    const struct {
        DWORD number;
        const char* name;
        DWORD type;
    } main[] = {
        {0, "MicrEnable", REG_DWORD},     {2, "MicrSaveSamples", REG_DWORD}, {3, "MicrSpaces", REG_DWORD},
        {7, "ImgF1Format", REG_DWORD},    {11, "ImgF1Comp", REG_DWORD},      {12, "ImgF2Format", REG_DWORD},
        {26, "ImgR2Comp", REG_DWORD},     {27, "Snp0Enable", REG_DWORD},     {36, "Snp0mm", REG_DWORD},
        {37, "Snp1Enable", REG_DWORD},    {126, "Snp9mm", REG_DWORD},        {127, "PrtEnable", REG_DWORD},
        {129, "FeedingMode", REG_DWORD},  {130, "DFEnable", REG_DWORD},      {139, "FPEnable", REG_DWORD},
        {140, "MaxDPM", REG_DWORD},       {154, "PrinterText", REG_SZ},      {156, "PrinterBmpPath", REG_SZ},
        {163, "PrinterFontName", REG_SZ}, {165, "PDFFileName", REG_SZ},      {169, "FrankingStartPos", REG_DWORD},
    };
    for (const auto& m : main) {
        const OverrideEntry e = Main(o, m.number);
        EXPECT_STREQ(e.name, m.name) << m.number;
        EXPECT_EQ(e.type, m.type) << m.number;
        EXPECT_EQ(e.present, 0u);
    }
    // Not the main numbering: MicrSpaces and MicrSaveSamples change places at 2 and 3, and the
    // snippets run from 33 to 132. Numbers 27, 32 and 133 are valid but nameless.
    const struct {
        DWORD number;
        const char* name;
    } docType[] = {{2, "MicrSpaces"}, {3, "MicrSaveSamples"}, {26, "ImgR2Comp"}, {27, ""},
                   {32, ""},          {33, "Snp0Enable"},     {132, "Snp9mm"},   {133, ""}};
    for (DWORD t = 0; t < CParamsOverride::kDocTypes; ++t)
        for (const auto& d : docType) EXPECT_STREQ(DocType(o, d.number, t).name, d.name) << d.number;
}

TEST(ParamsOverride, LookupsRefuseWhatIsOutsideTheTables) {
    TestFolders folders;
    CParamsOverride withTables(nullptr, kEngineKey.c_str(), 0, 1);
    CParamsOverride withoutTables(nullptr, kEngineKey.c_str(), 0, 0);
    OverrideEntry e{};
    // The highest main number is 169, so 170 is the first one refused.
    EXPECT_EQ(withTables.GetParamEntry(170, &e), CParamsOverride::kBadEntry);
    EXPECT_EQ(withTables.GetParamEntry(169, nullptr), CParamsOverride::kNullOutput);
    // Document types run from 0 to 2, and their entries from 0 to 133.
    EXPECT_EQ(withTables.GetDocTypeParamEntry(0, &e, 3), CParamsOverride::kBadDocType);
    EXPECT_EQ(withTables.GetDocTypeParamEntry(134, &e, 0), CParamsOverride::kBadEntry);
    EXPECT_EQ(withTables.GetDocTypeParamEntry(0, nullptr, 0), CParamsOverride::kNullOutput);
    // The request itself is valid; it fails because this object was built with 0 as its last
    // argument.
    EXPECT_EQ(withoutTables.GetDocTypeParamEntry(0, &e, 0), CParamsOverride::kNoDocTypeTables);
}

TEST(ParamsOverride, WithoutOverrideKeysNothingIsPresent) {
    TestFolders folders;
    LogCapture log;
    CParamsOverride o(nullptr, kEngineKey.c_str(), 0, 1);
    for (DWORD i = 0; i < CParamsOverride::kMainEntries; ++i) EXPECT_EQ(Main(o, i).present, 0u) << i;
    EXPECT_EQ(log.Matching("--OVERRIDES: RegOpenKey", "WARN").size(), 6u);  // three keys, both hives
    EXPECT_TRUE(
        log.Has("WARN", "--OVERRIDES: RegOpenKey \"80000001\\" + kOverrides + "\\Miscellaneous\" failed (Err=2)"));
    EXPECT_TRUE(log.Matching("--OVERRIDES: ", "MESS").empty());
}

TEST(ParamsOverride, AValueIsPresentOnlyWhileTheRegistryHoldsOneThatFits) {
    TestFolders folders;
    LogCapture log;
    // With its terminating null a text of 259 characters takes 260 bytes and fits, while one of
    // 260 characters is a byte too long.
    const std::string tooLong(260, 'p');
    const std::string fits(259, 'q');
    WriteMachineHive(folders, {{kOverrides + "\\Miscellaneous",
                                {{"MaxPocket", 2u},
                                 {"QVTLines", std::string("3")},  // a text where a number belongs
                                 {"PrinterText", tooLong},
                                 {"PrinterFontName", fits},
                                 {"PDFFileName", 5u}}},
                               {kOverrides + "\\DeviceParams", {{"MicrSpaces", 1u}}}});
    // The values written above are read back as entries 141 MaxPocket, 142 QVTLines, 154
    // PrinterText, 163 PrinterFontName, 165 PDFFileName and 3 MicrSpaces.
    CParamsOverride o(nullptr, kEngineKey.c_str(), 0, 1);
    OverrideEntry maxPocket = Main(o, 141);
    EXPECT_EQ(maxPocket.present, 1u);
    EXPECT_EQ(Number(maxPocket), 2u);
    EXPECT_TRUE(log.Has("MESS", "--OVERRIDES: MaxPocket = 2 (0x00000002)"));
    EXPECT_EQ(Main(o, 142).present, 0u);
    EXPECT_EQ(Main(o, 154).present, 0u);
    const OverrideEntry font = Main(o, 163);
    EXPECT_EQ(font.present, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.value)), fits);
    // The kind must match in this direction too: a number stored for a text entry doesn't count.
    EXPECT_EQ(Main(o, 165).present, 0u);
    EXPECT_EQ(Main(o, 3).present, 1u);

    // Miscellaneous stays as an empty key while DeviceParams keeps its value, so the update must
    // clear the flags of the first and leave MicrSpaces present.
    WriteMachineHive(folders,
                     {{kOverrides + "\\Miscellaneous", {}}, {kOverrides + "\\DeviceParams", {{"MicrSpaces", 1u}}}});
    o.UpdateParamsStatus();
    maxPocket = Main(o, 141);
    // The flag has to be tested before the value is used, since a vanished override is
    // recognisable by nothing else.
    EXPECT_EQ(maxPocket.present, 0u);
    EXPECT_EQ(Number(maxPocket), 2u);  // the old content stays, unmarked
    EXPECT_EQ(Main(o, 163).present, 0u);
    EXPECT_EQ(Main(o, 3).present, 1u);
}

TEST(ParamsOverride, KeysComeFromTheMachineHiveFirstThenTheUserHive) {
    TestFolders folders;
    LogCapture log;
    WriteMachineHive(folders, {{kOverrides + "\\SorterParams", {{"DFPower", 4u}}},
                               {kOverrides + "\\DocType\\Card", {{"MicrSpaces", 2u}}}});
    // The choice is made key by key: SorterParams and Card exist in both hives and the machine's
    // win, while DeviceParams and Page are found only here and are still used.
    WriteUserHive(folders, {{kOverrides + "\\SorterParams", {{"DFPower", 9u}}},
                            {kOverrides + "\\DeviceParams", {{"MicrFont", 4u}}},
                            {kOverrides + "\\DocType\\Card", {{"MicrSpaces", 1u}}},
                            {kOverrides + "\\DocType\\Page", {{"ImgF1Format", 23u}}}});
    CParamsOverride o(nullptr, kEngineKey.c_str(), 0, 1);
    // Entry 131 is DFPower, 4 in the machine hive against 9 in the user hive; entry 1 is MicrFont.
    EXPECT_EQ(Number(Main(o, 131)), 4u);
    EXPECT_EQ(Number(Main(o, 1)), 4u);
    EXPECT_TRUE(log.Has("MESS", "--OVERRIDES: RegOpenKey \"80000001\\" + kOverrides + "\\DeviceParams\""));
    // Document type 1 reads the key Card and type 2 the key Page. No key was written for type 0,
    // so its entry stays absent.
    const OverrideEntry card = DocType(o, 2, 1);
    EXPECT_EQ(card.present, 1u);
    EXPECT_EQ(Number(card), 2u);
    EXPECT_TRUE(log.Has("MESS", "--OVERRIDES: [DT:1]MicrSpaces = 2 (0x00000002)"));
    EXPECT_EQ(DocType(o, 7, 2).present, 1u);
    EXPECT_EQ(DocType(o, 2, 0).present, 0u);

    // Given a root, only the three main keys below it are used.
    CParamsOverride rooted(HKEY_CURRENT_USER, kEngineKey.c_str(), 0, 1);
    // The user hive is now the root, so its 9 is taken although the machine hive holds 4.
    EXPECT_EQ(Number(Main(rooted, 131)), 9u);
    EXPECT_EQ(DocType(rooted, 2, 1).present, 0u);
}

}  // namespace
