// Packet transfer through the API library and the real engine on the simulated Quirn scanner:
// in very-long-document mode both sides of a document are read while the scanner takes them,
// in packets of the lines it has, and the remainder once the side is whole. The requests the
// scanner received pin the banks and sizes of each read; every document completes with its
// sides of the lines the scanner took.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "quirn/protocol/Requests.h"
#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;
constexpr int kDocuments = 2;
// A placeholder side of 3000 columns: 3000 lines of 1280 bytes at 300 dpi and the 8 the
// scanner sends past the image.
constexpr uint32_t kSideBytes = (3000 + 8) * 1280;
constexpr uint32_t kUnit = 8192;

// The reads of one side of one document, in order: the bank (selector bits 4 to 7) and units.
struct SideRead {
    uint32_t bank;
    uint32_t units;
};

class PacketTransfer : public ScannerHost {};

TEST_F(PacketTransfer, AVeryLongDocumentsSidesAreReadInPacketsAsTheScannerTakesThem) {
    FeedingRun run;
    run.veryLongDocuments = true;
    std::vector<RegKey> keys{{kEngineKey, {}}, kWithoutRecognition};
    for (RegKey& key : run.EngineSettings()) keys.push_back(std::move(key));
    WriteApiSettings({}, keys);
    Plug(kSerial, Cheques(kDocuments, "cheque lines=3000 micr=640"));
    ListDevices(1);
    Device device;
    ASSERT_TRUE(Start(device, kSerial));
    Feed(device, run);
    ASSERT_TRUE(device.WaitForCompleted(kDocuments));
    EXPECT_EQ(Logged("-TRASF USING PACKET TRANSFER DOUBLE SIDE"), size_t(kDocuments));
    EXPECT_EQ(Logged("-TRASF USING ONE SHOT"), 0u);

    // Each side's reads, the documents one after the other: type 1 front, 2 rear.
    std::vector<std::vector<SideRead>> sides[2];
    sim::Simulator::Instance().FindSerial(kSerial)->Inspect([&](sim::ScannerState& s) {
        for (const sim::ControlRecord& r : s.requests) {
            if (r.setup.bRequest != quirn::kAcquiredData) continue;
            const uint32_t type = r.setup.wValue & 0x0F, bank = r.setup.wValue >> 8 & 0x0F;
            // Captures outside the documents (the calibration's) are read in one piece (bank 0).
            if ((type != 1 && type != 2) || bank == 0) continue;
            auto& reads = sides[type - 1];
            if (reads.empty() || reads.back().back().bank == 1) reads.emplace_back();
            reads.back().push_back({bank, r.setup.wIndex});
        }
    });
    for (const auto& reads : sides) {
        ASSERT_EQ(reads.size(), size_t(kDocuments));
        for (const std::vector<SideRead>& side : reads) {
            // A first packet (bank 6), later ones (7) of more than 128000 bytes rounded down to
            // whole units, and the last read (1): the remainder and one unit more, rounded up.
            ASSERT_GE(side.size(), 2u) << "the side was not read in packets";
            EXPECT_EQ(side.front().bank, 6u);
            uint32_t before = 0;
            for (size_t i = 0; i + 1 < side.size(); ++i) {
                EXPECT_EQ(side[i].bank, i == 0 ? 6u : 7u);
                EXPECT_GE(side[i].units * kUnit, 128000u - kUnit);
                before += side[i].units * kUnit;
            }
            EXPECT_EQ(side.back().bank, 1u);
            ASSERT_LT(before, kSideBytes);
            EXPECT_EQ(side.back().units, (kSideBytes - before + kUnit + kUnit - 1) / kUnit);
        }
    }
    // The sides turned: the lines the scanner took, rounded up to four, less the 8 past the image.
    EXPECT_EQ(Logged(", 3000 lines"), size_t(2 * kDocuments));
}

}  // namespace
}  // namespace sorvel::test
