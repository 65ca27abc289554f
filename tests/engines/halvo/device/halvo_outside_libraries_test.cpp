// The Halvo device's outside libraries, bound from the engine's folder of stand-ins: of the
// maker's libraries only the micro-perforation reader (each of its seven entries optional, a
// missing one a warning) and the firmware packages are looked for.
#include <gtest/gtest.h>

#include <string>

#include "device/OutsideLibraries.h"
#include "halvo/family/HalvoTraits.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

TEST(HalvoOutsideLibraries, OnlyTheMicroPerforationReaderAndTheFirmwarePackagesAreLookedFor) {
    TestFolders folders;
    LogCapture log;
    {
        COutsideLibraries libraries;
        libraries.Bind(SORVEL_FAKES, 123456789, true, nullptr, halvo::kTraits.outsideLibraries);
        EXPECT_TRUE(libraries.IsLoaded(COutsideLibraries::kUpOcr));
        EXPECT_FALSE(libraries.IsLoaded(COutsideLibraries::kPqa));
        EXPECT_FALSE(libraries.IsLoaded(COutsideLibraries::kMoe));
        EXPECT_TRUE(log.Matching("CorvanPQA").empty()) << "the print-quality library is not looked for";
        EXPECT_TRUE(log.Matching("MOE").empty()) << "nor the document filter";
        EXPECT_NE(libraries.Get(COutsideLibraries::OCR_updateOCRList), nullptr);
        for (const char* missing : {"upSetFrontImage", "upSetRearImage", "upGetUperfStringRear",
                                    "upGetUperfStringFront", "upGetOcrbStringFront"})
            EXPECT_TRUE(
                log.Has("WARN", std::string("MICROPERFORATION ->Unable to get ") + missing + " from CorvanUpOcr.dll"))
                << missing;
        EXPECT_TRUE(log.Has("MESS", "MICROPERFORATION -> addOCREngine(123456789)"));
        EXPECT_TRUE(log.Has("TRACE", "[UPD]: Load CorvanUpd.dll ..."));
        EXPECT_TRUE(log.Has("WARN", "[UPD]: ...FAILED! Error = 2"));
    }
    EXPECT_TRUE(log.Has("TRACE", "MICROPERFORATION ->unload CorvanUpOcr.dll"));
}

}  // namespace
}  // namespace sorvel::test
