// The extended parameters: setting and reading by number, registry overrides that must pass
// the entry's own check, and the check of their combination with the device parameters.
#include <gtest/gtest.h>

#include "support/settings/SettingsTestSupport.h"
#include "common/ExtendedParams.h"

namespace {

using namespace sorvel::test;

// Drives CExtendedParams through its calls for setting, reading, loading overrides and checking,
// and judges them by return codes, values read back and captured log lines. Hives are written
// before the object is built, because construction already looks for the override key;
// LoadOverrides then reads the values below it and stores those that pass. Get and Set wrap the
// plain successful calls, while the tests of refusals call GetParam and SetParam directly. The
// last test sets entries, alters a default device record and compares the logged errors with a
// list.
const std::string kEnginePath = kEngineKey;
const std::string kOverridesKey = kEngineKey + "\\Overrides\\Extended";

// The type starts at 99 so that reading 0 proves GetParam wrote it. The size works both ways: it
// goes in as the room available and must come back as the 4 bytes of the value.
DWORD Get(CExtendedParams& params, DWORD number) {
    DWORD type = 99, value = 0, size = sizeof value;
    EXPECT_EQ(params.GetParam(number, &type, &value, &size), CExtendedParams::kOk);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(size, 4u);
    return value;
}

// Passes the size of a DWORD, 4, so a refusal seen through this helper concerns the number or the
// value. Callers still have to look at the returned code.
DWORD Set(CExtendedParams& params, DWORD number, DWORD value) { return params.SetParam(number, &value, sizeof value); }

// The rows share one object and build on each other. Entry 4 starts at 20, refuses 201, takes 200,
// and must still read 200 after the two rows that offer 50 with a size of 2 or 8. Reordering rows
// therefore changes the stored values they have to expect.
TEST(ExtendedParams, SetParamChecksNumberSizeAndBounds) {
    TestFolders folders;
    CExtendedParams params(kEnginePath.c_str(), 1234567);
    const struct {
        DWORD number;
        DWORD value;
        DWORD size;
        DWORD result;
        DWORD stored;  // the entry's value afterwards (for numbers 0 to 20)
    } cases[] = {
        {21, 1, 4, CExtendedParams::kBadNumber, 0},
        {4, 201, 4, CExtendedParams::kOutOfRange, 20},
        {4, 200, 4, CExtendedParams::kOk, 200},
        {4, 50, 2, CExtendedParams::kBadSize, 200},
        {4, 50, 8, CExtendedParams::kBadSize, 200},
        {5, 51, 4, CExtendedParams::kOutOfRange, 15},
        {5, 9, 4, CExtendedParams::kOutOfRange, 15},  // below the lower bound
        {5, 10, 4, CExtendedParams::kOk, 10},
        {10, 500, 4, CExtendedParams::kOk, 500},  // bounds not enforced
        {12, 0xFFFFFFFFu, 4, CExtendedParams::kOk, 0xFFFFFFFFu},
        {20, 2, 4, CExtendedParams::kOutOfRange, 0},
        {8, 600, 4, CExtendedParams::kOk, 600},
        {8, 601, 4, CExtendedParams::kOutOfRange, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(params.SetParam(c.number, &c.value, c.size), c.result);
        // Number 21 has no entry to read back, so the 0 in its stored column is never compared.
        if (c.number < CExtendedParams::kEntries) {
            EXPECT_EQ(Get(params, c.number), c.stored);
        }
    }
    EXPECT_EQ(params.SetParam(4, nullptr, 4), CExtendedParams::kNullPointer);
}

// With room for 2 bytes, the call for entry 7 reports the type but copies nothing and leaves the
// size at 2, so a caller doesn't learn the needed size from it.
TEST(ExtendedParams, GetParamCopiesOnlyIntoRoomEnough) {
    TestFolders folders;
    LogCapture log;
    CExtendedParams params(kEnginePath.c_str(), 0);
    DWORD type = 99, size = 2;
    // The 0xAA bytes would show even a partial copy, as the value 1524 would overwrite the first
    // one.
    uint8_t small[8] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(params.GetParam(7, &type, small, &size), CExtendedParams::kBadSize);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(small[0], 0xAA);
    EXPECT_TRUE(log.Has("ERROR", "--CExtendedParams::GetParam RetCode: 4"));
    DWORD value = 0;
    // Restored to 4 so that the next calls fail for their own reason, a bad number or a null
    // pointer, and not for lack of room.
    size = 4;
    EXPECT_EQ(params.GetParam(21, &type, &value, &size), CExtendedParams::kBadNumber);
    EXPECT_EQ(params.GetParam(7, nullptr, &value, &size), CExtendedParams::kNullPointer);
    EXPECT_EQ(params.GetParam(7, &type, &value, nullptr), CExtendedParams::kNullPointer);
    // Nothing was set on this object, so these are the values an entry starts with; the refused
    // calls before have not disturbed entry 7.
    EXPECT_EQ(Get(params, 7), 1524u);
    EXPECT_EQ(Get(params, 14), 11u);
    EXPECT_EQ(Get(params, 16), 300u);
}

TEST(ExtendedParams, OverridesAreTakenOnlyWhenTheyPassTheEntrysCheck) {
    TestFolders folders;
    LogCapture log;
    // Three of the six values must be refused: 300 exceeds the 200 allowed for entry 4, a text
    // stands where entry 5 needs a number, and 2 is too large for entry 20. The 500 for entry 10
    // passes because that entry's bounds are not enforced.
    WriteMachineHive(folders, {{kOverridesKey,
                                {{"MicrMinLength", 300u},
                                 {"MicrMaxSkew", std::string("12")},
                                 {"EnableAutoDeskew", 1u},
                                 {"EnableVLD", 2u},
                                 {"UVImageBrightness", 500u},
                                 {"CappingIdleTimeout", 600u}}}});
    CExtendedParams params(kEnginePath.c_str(), 0);
    // The line is there before LoadOverrides runs, so the key is opened by the constructor.
    // 80000002 is the handle value of HKEY_LOCAL_MACHINE.
    EXPECT_TRUE(log.Has("MESS", "--ExtOVERRIDES: RegOpenKey \"80000002\\" + kOverridesKey + "\""));
    // A host value that differs from the default of 20 shows that a refused override leaves the
    // current value alone and doesn't reset the entry.
    EXPECT_EQ(Set(params, 4, 30), CExtendedParams::kOk);
    // The result is 1 although three values are refused; refusals show up in the log alone.
    EXPECT_EQ(params.LoadOverrides(), 1);
    const struct {
        DWORD number;
        DWORD value;
    } expected[] = {{4, 30}, {5, 15}, {2, 1}, {20, 0}, {10, 500}, {16, 600}, {0, 0}};
    // Entries 4, 5 and 20 keep what they had, entries 2, 10 and 16 take their overrides, and entry
    // 0, which has none in the hive, stays 0.
    for (const auto& e : expected) EXPECT_EQ(Get(params, e.number), e.value) << e.number;
    EXPECT_TRUE(log.Has("ERROR", "--ExtOVERRIDES(err:2): Invalid parameter MicrMinLength "));
    EXPECT_TRUE(log.Has("ERROR", "--ExtOVERRIDES(err:4): Invalid parameter MicrMaxSkew "));
    EXPECT_TRUE(log.Has("ERROR", "--ExtOVERRIDES(err:2): Invalid parameter EnableVLD "));
    EXPECT_TRUE(log.Has("MESS", "--ExtOVERRIDES(err:0): EnableAutoDeskew = 1 (0x00000001)"));

    // A valid value replaces what the host set, at every loading.
    WriteMachineHive(folders, {{kOverridesKey, {{"MicrMinLength", 50u}}}});
    // Set to 30 again so that the 50 read below can come only from the second loading. The same
    // object sees the rewritten hive, so values are read anew at each call.
    EXPECT_EQ(Set(params, 4, 30), CExtendedParams::kOk);
    params.LoadOverrides();
    EXPECT_EQ(Get(params, 4), 50u);
}

TEST(ExtendedParams, OverridesComeFromTheUserHiveWhenTheMachineHasNone) {
    TestFolders folders;
    LogCapture log;
    {
        CExtendedParams params(kEnginePath.c_str(), 0);
        params.LoadOverrides();
        // One failed open for each hive. LoadOverrides without a key must then log no value line.
        EXPECT_EQ(log.Matching("--ExtOVERRIDES: RegOpenKey", "WARN").size(), 2u);
        EXPECT_EQ(log.Matching("--ExtOVERRIDES(").size(), 0u);
    }
    WriteUserHive(folders, {{kOverridesKey, {{"MicrMinLength", 40u}}}});
    // A new object is needed for the user hive, since the key is looked for during construction.
    // 80000001 in the expected line is the handle value of HKEY_CURRENT_USER.
    CExtendedParams params(kEnginePath.c_str(), 0);
    EXPECT_TRUE(log.Has("MESS", "--ExtOVERRIDES: RegOpenKey \"80000001\\" + kOverridesKey + "\""));
    params.LoadOverrides();
    EXPECT_EQ(Get(params, 4), 40u);
}

// One combination to check: the entries go in through Set, record changes a fresh default record,
// and the five numbers are passed on as arguments. An empty conflicts list means the check must
// return 1.
struct CheckCase {
    const char* what;
    std::vector<std::pair<DWORD, DWORD>> entries;  // number, value set before the check
    void (*record)(_DeviceParameters&);
    DWORD micrOcr;
    DWORD frontColour;
    DWORD rearColour;
    DWORD maxFront;
    DWORD maxRear;
    std::vector<std::string> conflicts;  // the error lines, in order
};

// Has to be free of conflicts by itself, which the "defaults" case proves; each other case then
// changes just the fields it is about. The fields not named here stay zero.
_DeviceParameters DefaultRecord() {
    _DeviceParameters r{};
    r.MicrFont = 1;
    r.ImgF1 = r.ImgR1 = {2, 0, 200, 256, 75};
    r.ImgF2 = r.ImgR2 = {1, 0, 200, 256, 4};
    r.FeedingMode = 1;
    return r;
}

// Common start of the check's log lines, so that the cases list only the text that differs.
const std::string kCheck = "--CExtendedParams::CheckExtendedParameters ";

TEST(ExtendedParams, CheckReportsEveryConflictOfTheCombination) {
    // Values that SetParam takes singly can still clash here. In the snippet case 400 is refused
    // in front although the maximum is 600, while 600 at the rear fails only because that side's
    // maximum is 300.
    const CheckCase cases[] = {
        {"defaults", {}, [](_DeviceParameters&) {}, 0, 1, 6, 300, 300, {}},
        {"tape with MICR",
         {{6, 1}},
         [](_DeviceParameters& r) { r.MicrEnable = 1; },
         0,
         1,
         1,
         300,
         300,
         {"\"Tape machine\" requires disabling MICR acquisition"}},
        {"tape with a colour rear image",
         {{6, 1}},
         [](_DeviceParameters& r) { r.ImgR1.Format = 6; },
         0,
         1,
         1,
         300,
         300,
         {"\"Tape machine\" allowed only with G4, BMP GRAY, JPEG GRAY"}},
        {"tape looks at three images only",
         {{6, 1}},
         [](_DeviceParameters& r) { r.ImgR2.Format = 6; },
         0,
         1,
         1,
         300,
         300,
         {}},
        {"tape with printing",
         {{6, 1}},
         [](_DeviceParameters& r) { r.PrtEnable = 1; },
         0,
         1,
         1,
         300,
         300,
         {"\"Tape machine\" requires disabling Printing"}},
        {"very long documents",
         {{6, 1}, {20, 1}},
         [](_DeviceParameters& r) {
             // This one PrtEnable value draws three printing conflicts. Entry 6 is on too, yet the
             // tape's own lines about MICR and printing are not expected beside those for very
             // long documents.
             r.PrtEnable = 0x10013;
             r.MicrEnable = 1;
         },
         0,
         1,
         1,
         300,
         300,
         {"\"Very Long documents\" requires disabling Tape acquisition",
          "\"Very Long documents\" Not compatible with trailing edge printing",
          "\"Very Long documents\" Not compatible with Multi Area printing",
          "\"Very Long documents\" Not compatible with Pirella printing"}},
        {"orientation with MICR+OCR",
         {{1, 1}},
         [](_DeviceParameters& r) {
             r.MicrEnable = 1;
             // Font 4 is what makes this case pass: the next one has the same arguments but keeps
             // the default font 1, and is refused.
             r.MicrFont = 4;
         },
         1,
         1,
         1,
         300,
         300,
         {}},
        {"orientation without OCR font",
         {{1, 1}},
         [](_DeviceParameters& r) { r.MicrEnable = 1; },
         1,
         1,
         1,
         300,
         300,
         {"\"Auto-orientation\" requires MICR+OCR (Enable 1, Font 1)"}},
        {"deskew in colour",
         {{2, 1}},
         [](_DeviceParameters&) {},
         0,
         1,
         2,
         300,
         300,
         {"\"Auto-deskew\" requires gray level images (AcqClr Fr 1, Re 2)"}},
        {"OCR only alone",
         {{3, 1}},
         [](_DeviceParameters&) {},
         1,
         1,
         1,
         300,
         300,
         {"\"MICR with OCR only\" requires Auto-Orient or Auto-Deskew (AcqClr Fr 0, Re 0)"}},
        {"OCR only without recognition",
         {{3, 1}, {2, 1}},
         [](_DeviceParameters& r) { r.MicrEnable = 1; },
         0,
         1,
         1,
         300,
         300,
         {"\"MICR with OCR only\" requires MICR+OCR (Enable 1, M+O 0)"}},
        {"snippet resolutions",
         {{8, 400}, {9, 600}},
         [](_DeviceParameters&) {},
         0,
         1,
         1,
         600,
         300,
         {"Front Snippet resolution invalid (400)", "Rear Snippet resolution not supported (600, max 300)"}},
    };
    // Folders, log and object are made afresh for each case, so entries set for one combination
    // can't leak into the next.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolders folders;
        LogCapture log;
        CExtendedParams params(kEnginePath.c_str(), 0);
        // A refused entry would leave another combination than the one named, so the test stops
        // here instead of judging it.
        for (const auto& [number, value] : c.entries) ASSERT_EQ(Set(params, number, value), CExtendedParams::kOk);
        _DeviceParameters record = DefaultRecord();
        c.record(record);
        // Dropped so that the errors collected below come from the check alone and not from
        // construction or Set.
        log.Clear();
        EXPECT_EQ(
            params.CheckExtendedParameters(&record, c.micrOcr, c.frontColour, c.rearColour, c.maxFront, c.maxRear),
            c.conflicts.empty() ? 1 : 0);
        std::vector<std::string> errors;
        for (const auto& line : log.Lines())
            if (line.kind == "ERROR") errors.push_back(line.text);
        std::vector<std::string> expected;
        for (const std::string& conflict : c.conflicts) expected.push_back(kCheck + conflict);
        // Comparing whole lists makes a missing, an additional or a reordered error fail the case.
        EXPECT_EQ(errors, expected);
        EXPECT_TRUE(log.Has("RETURN", kCheck + "RetCode: " + (c.conflicts.empty() ? "1" : "0")));
    }
    TestFolders folders;
    CExtendedParams params(kEnginePath.c_str(), 0);
    // A null record gives 0, the same answer as a conflict.
    EXPECT_EQ(params.CheckExtendedParameters(nullptr, 0, 1, 1, 300, 300), 0);
}

}  // namespace
