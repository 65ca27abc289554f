// The Quirn row of traits and the status word's bits by their numbers: what the framework reads
// of a Quirn scanner, and the bits the engine and the simulated scanner both take from the
// protocol header, so that a pair of bits swapped in either fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "common/SnmpEngineTypes.h"
#include "quirn/family/QuirnTraits.h"
#include "quirn/protocol/StatusBits.h"
#include "recognition/TrainingSets.h"

namespace sorvel::test {
namespace {

struct BitRow {
    const char* name;
    uint32_t mask;
    unsigned bit;
};

const BitRow kStatusWord[] = {
    {"idle", quirn::kStatusIdle, 2},
    {"cheque feeder", quirn::kStatusChequeFeeder, 3},
    {"card feeder", quirn::kStatusCardFeeder, 4},
    {"fed", quirn::kStatusFed, 5},
    {"acquiring", quirn::kStatusAcquiring, 6},
    {"magnetic signal ready", quirn::kStatusMicrReady, 7},
    {"front image ready", quirn::kStatusFrontReady, 8},
    {"rear image ready", quirn::kStatusRearReady, 9},
    {"length ready", quirn::kStatusLengthReady, 10},
    {"cover open", quirn::kStatusCoverOpen, 11},
    {"sorter error", quirn::kStatusSorterError, 12},
    {"battery", quirn::kStatusBattery, 13},
    {"paused", quirn::kStatusPaused, 14},
    {"in pocket", quirn::kStatusInPocket, 15},
    {"feeding error", quirn::kStatusFeedingError, 16},
    {"pocket full", quirn::kStatusPocketFull, 18},
    {"calibrating", quirn::kStatusCalibrating, 19},
    {"printer waiting", quirn::kStatusPrinterWaiting, 20},
    {"lift ready", quirn::kStatusLiftReady, 21},
    {"front channel free", quirn::kStatusFrontChannel, 22},
    {"rear channel free", quirn::kStatusRearChannel, 23},
    {"magnetic channel free", quirn::kStatusMicrChannel, 24},
    {"print done", quirn::kStatusPrintDone, 25},
    {"lift error", quirn::kStatusLiftError, 26},
    {"service done", quirn::kStatusServiceDone, 27},
    {"exception pocket full", quirn::kStatusExceptionPocketFull, 28},
};

const BitRow kPhotocellWord[] = {
    {"cheque feeder", quirn::kPhotoChequeFeeder, 2}, {"track entry", quirn::kPhotoTrackEntry, 4},
    {"track middle", quirn::kPhotoTrackMiddle, 5},   {"track exit", quirn::kPhotoTrackExit, 6},
    {"card feeder", quirn::kPhotoCardFeeder, 7},     {"exception pocket full", quirn::kPhotoExceptionPocketFull, 8},
};

void ExpectBits(const char* word, const BitRow* rows, size_t count) {
    std::set<unsigned> bits;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string(word) + ": " + rows[i].name);
        EXPECT_EQ(rows[i].mask, 1u << rows[i].bit);
        EXPECT_TRUE(bits.insert(rows[i].bit).second) << "bit " << rows[i].bit << " named twice";
    }
}

TEST(QuirnStatusBits, EachBitHasItsNumber) {
    ExpectBits("status", kStatusWord, std::size(kStatusWord));
    ExpectBits("photocells", kPhotocellWord, std::size(kPhotocellWord));
    EXPECT_EQ(quirn::kStatusChannelsFree, 0x7u << 22);
    EXPECT_EQ(quirn::kPhotoTrack, 0x7u << 4);
    // The printer's commands read two bits under names of their own.
    EXPECT_EQ(quirn::kStatusFlashWriteDone, 1u << 19);
    EXPECT_EQ(quirn::kStatusPurgeDone, 1u << 2);
}

TEST(QuirnTraits, TheFrameworkReadsTheQuirnScannerAsItsProtocolDescribesIt) {
    const FamilyTraits& t = quirn::kTraits;
    EXPECT_STREQ(t.engineName, "QnEngine");
    EXPECT_STREQ(t.productName, "Qe");
    EXPECT_EQ(t.snmpType, 7u);
    // The agent knows the engine by the same name and reads its sensors' colours from their types.
    const SnmpEngineType* snmp = FindSnmpEngineType(t.snmpType);
    ASSERT_NE(snmp, nullptr);
    EXPECT_STREQ(snmp->name, t.engineName);
    EXPECT_EQ(snmp->colours, SnmpSensorColours::BySensorType);
    EXPECT_EQ(t.usb.vendorId, 0x2F4C);
    EXPECT_EQ(t.usb.productId, 0x0030);
    EXPECT_EQ(t.usb.serialRequest, 81);
    EXPECT_EQ(t.usb.serialEndpoint, 0x81);
    EXPECT_EQ(t.harmlessSorterError, 0x0510u);
    EXPECT_EQ(t.minimumFirmware, 0x02010005u);
    EXPECT_EQ(t.connectedPollingMs, 10);
    EXPECT_EQ(t.trainingFamily, uint32_t{kVstQuirn});
    EXPECT_STREQ(t.registryKey, "Software\\Corvan\\SorvelApi\\QnEngine");
    EXPECT_STREQ(t.usbDriverName, "Qn");
    EXPECT_TRUE(t.retriesMagneticRejects);

    const struct {
        const char* name;
        uint32_t mask;
        unsigned bit;
    } signals[] = {
        {"idle", t.status.idle, 2},
        {"cheque feeder", t.status.chequeFeeder, 3},
        {"card feeder", t.status.cardFeeder, 4},
        {"fed", t.status.fed, 5},
        {"acquiring", t.status.acquiring, 6},
        {"magnetic signal ready", t.status.micrReady, 7},
        {"front image ready", t.status.frontReady, 8},
        {"rear image ready", t.status.rearReady, 9},
        {"length ready", t.status.lengthReady, 10},
        {"cover open", t.status.coverOpen, 11},
        {"sorter error", t.status.sorterError, 12},
        {"paused", t.status.paused, 14},
        {"in pocket", t.status.inPocket, 15},
        {"feeding error", t.status.feedingError, 16},
        {"pocket full", t.status.pocketFull, 18},
        {"lift ready", t.status.liftReady, 21},
        {"print done", t.status.printDone, 25},
        {"lift error", t.status.liftError, 26},
    };
    for (const auto& s : signals) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.mask, 1u << s.bit);
    }

    const char* const names[] = {"FEED_STATE_IDLE",
                                 "FEED_STATE_WAIT_SET_POCKET",
                                 "FEED_STATE_START_FEEDING",
                                 "FEED_STATE_STOP_FEEDING",
                                 "FEED_STATE_FEED_DOC",
                                 "FEED_STATE_WAIT_FEED_DONE",
                                 nullptr,
                                 nullptr,
                                 "FEED_STATE_WAIT_FEEDER",
                                 "FEED_STATE_DELAY_HAND_DROP",
                                 "FEED_STATE_WAIT_IMAGE_TRANSFER_COMPLETE",
                                 "FEED_STATE_CHECK_FEEDING",
                                 "FEED_STATE_WAIT_PRINTER",
                                 "FEED_STATE_WAIT_FEEDER_EMPTY",
                                 nullptr,
                                 nullptr,
                                 "FEED_STATE_FEED_PAUSE",
                                 nullptr,
                                 "FEED_STATE_WAIT_DOCINPOCKET",
                                 "FEED_STATE_WAIT_DOCPAUSED",
                                 "FEED_STATE_WAIT_DS_OPTIONS",
                                 "FEED_STATE_WAIT_DOC_COMPLETED",
                                 "FEED_STATE_WAIT_PRINTER_DONE",
                                 "FEED_STATE_SEND_PRINTER_AREA_BUFFER"};
    ASSERT_EQ(t.feedingStateNames.size(), std::size(names));
    for (size_t state = 0; state < std::size(names); ++state) {
        SCOPED_TRACE("feeding state " + std::to_string(state));
        if (names[state]) EXPECT_STREQ(t.feedingStateNames[state], names[state]);
        else EXPECT_EQ(t.feedingStateNames[state], nullptr);
    }
}

}  // namespace
}  // namespace sorvel::test
