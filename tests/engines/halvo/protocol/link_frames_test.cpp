// The Halvo link as the simulated scanner receives it through the USB kit: every command's and
// query's frame byte for byte (the CRC worked out apart from the code), the replies the queries
// take and those they refuse, the magnetic-signal measure, and the command mutex a query holds.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "device/ErrorCodes.h"
#include "engines/halvo/HalvoWireBus.h"
#include "sim/FaultPlan.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

using Bytes = std::vector<uint8_t>;

class HalvoLinkFrames : public HalvoWireTest {
protected:
    // The frames (request 19) and reply reads (request 20) since the last call.
    std::vector<sim::ControlRecord> TakeLink() {
        std::vector<sim::ControlRecord> link;
        for (sim::ControlRecord& r : TakeRequests())
            if (r.setup.bRequest == 19 || r.setup.bRequest == 20) link.push_back(std::move(r));
        return link;
    }
    LogCapture log_;
};

TEST_F(HalvoLinkFrames, EveryFrameIsTheBytesOfItsCommand) {
    struct Frame {
        const char* name;
        std::function<int(CHalvoLink&)> call;
        Bytes frame;
        uint16_t replyLength;  // 0: a command without reply
    };
    uint32_t id = 0, number = 0, value = 0;
    uint8_t status = 0;
    uint16_t information = 0;
    const std::vector<Frame> frames = {
        {"FirmwareSwitchAlign",
         [](auto& l) { return l.FirmwareSwitchAlign(); },
         {0x74, 0x02, 0x00, 0x0F, 0x01, 0x00, 0xE0, 0x8A, 0x03},
         0},
        {"GetDataID (5)",
         [&](auto& l) { return l.GetDataID(5, &id, &status); },
         {0x72, 0x02, 0x00, 0x08, 0x01, 0x01, 0x05, 0xA8, 0x0E, 0x03},
         13},
        {"FeedDocument",
         [](auto& l) { return l.FeedDocument(0x11223344, 0x5566, 0x77, 0x8899AABB, 0xCC, 0xDD); },
         {0x74, 0x02, 0x00, 0x00, 0x01, 0x0D, 0x44, 0x33, 0x22, 0x11, 0x66,
          0x55, 0x77, 0xBB, 0xAA, 0x99, 0x88, 0xCC, 0xDD, 0x04, 0xB2, 0x03},
         0},
        {"SetPocket",
         [](auto& l) { return l.SetPocket(0x01020304, 2); },
         {0x74, 0x02, 0x00, 0x01, 0x01, 0x05, 0x04, 0x03, 0x02, 0x01, 0x02, 0x74, 0xB6, 0x03},
         0},
        {"LinkMotorCommand (3, on)",
         [](auto& l) { return l.LinkMotorCommand(3, 1, 0, 0); },
         {0x74, 0x02, 0x00, 0x0D, 0x00, 0x01, 0x01, 0x07, 0x7C, 0x03},
         0},
        {"LinkMotorCommand (1, on, forward 2, 100)",
         [](auto& l) { return l.LinkMotorCommand(1, 5, 2, 100); },
         {0x74, 0x02, 0x00, 0x0B, 0x00, 0x01, 0x01, 0x01, 0xAA, 0xAE, 0x03},
         0},
        {"GetNewDocID",
         [&](auto& l) { return l.GetNewDocID(&id, &information); },
         {0x72, 0x02, 0x00, 0x09, 0x01, 0x00, 0x39, 0x5C, 0x03},
         14},
        {"GetInPocketID",
         [&](auto& l) { return l.GetInPocketID(&id); },
         {0x72, 0x02, 0x00, 0x0A, 0x01, 0x00, 0x5D, 0xB3, 0x03},
         12},
        {"GetJamDocumentsNumber",
         [&](auto& l) { return l.GetJamDocumentsNumber(&number); },
         {0x72, 0x02, 0x00, 0x0B, 0x01, 0x00, 0x81, 0xE9, 0x03},
         12},
        {"ReadModuleInfo (3)",
         [&](auto& l) { return l.ReadModuleInfo(3, &value); },
         {0x72, 0x02, 0x00, 0x10, 0x00, 0x01, 0x03, 0x3B, 0x17, 0x03},
         9},
    };
    TakeRequests();
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.call(*link_), 1);
        const std::vector<sim::ControlRecord> seen = TakeLink();
        ASSERT_EQ(seen.size(), f.replyLength ? 2u : 1u);
        EXPECT_EQ(seen[0].setup.bmRequestType, 0x40);
        EXPECT_EQ(seen[0].setup.wValue | seen[0].setup.wIndex, 0);
        EXPECT_EQ(seen[0].setup.wLength, f.frame.size());
        EXPECT_EQ(seen[0].data, f.frame);
        if (f.replyLength) {
            EXPECT_EQ(seen[1].setup.bmRequestType, 0xC0);
            EXPECT_EQ(seen[1].setup.wValue | seen[1].setup.wIndex, 0);
            EXPECT_EQ(seen[1].setup.wLength, f.replyLength);
        }
    }
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.link.refusedFrames; }), 0u);
}

TEST_F(HalvoLinkFrames, QueriesHandOnWhatTheScannerAnswers) {
    Scanner([](sim::HalvoScannerState& s) {
        s.link.dataId = 0xCAFEBABE;
        s.link.dataStatus = 7;
        s.link.newDocumentId = 41;
        s.link.newDocumentInformation = 0xBEEF;
        s.link.inPocketId = 40;
        s.link.jamDocuments = 2;
        s.link.moduleInfo[3] = 0x9C;
        return 0;
    });
    uint32_t id = 0, number = 0, value = 0;
    uint8_t status = 0;
    uint16_t information = 0;
    ASSERT_EQ(link_->GetDataID(1, &id, &status), 1);
    EXPECT_EQ(id, 0xCAFEBABEu);
    EXPECT_EQ(status, 7);
    ASSERT_EQ(link_->GetNewDocID(&id, &information), 1);
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(information, 0xBEEF);
    ASSERT_EQ(link_->GetInPocketID(&id), 1);
    EXPECT_EQ(id, 40u);
    ASSERT_EQ(link_->GetJamDocumentsNumber(&number), 1);
    EXPECT_EQ(number, 2u);
    ASSERT_EQ(link_->ReadModuleInfo(3, &value), 1);
    EXPECT_EQ(value, 0x9Cu);
    ASSERT_EQ(link_->LinkMotorCommand(2, 1, 1, 10), 1);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.link.actuatorsOn[2] + s.link.actuatorDirections[2]; }),
              2);
}

// A reply of 12 bytes where 13 are due, or with a damaged CRC, is refused with its reason; the
// outputs keep their values and no error code is set.
TEST_F(HalvoLinkFrames, RepliesOfTheWrongLengthOrCrcAreRefused) {
    Scanner([](sim::HalvoScannerState& s) { return s.link.dataId = 77; });
    Model()->Faults().Add({sim::FaultTarget::ControlIn(20), sim::Fault{sim::FaultKind::ShortRead, 12}, 0, 1});
    uint32_t id = 5;
    EXPECT_EQ(link_->GetDataID(1, &id, nullptr), 0);
    EXPECT_EQ(id, 5u);
    EXPECT_FALSE(log_.Matching("refused: wrong length (12 of 13 bytes)").empty());

    Scanner([](sim::HalvoScannerState& s) { return s.link.damagedReplies = 1; });
    EXPECT_EQ(link_->GetInPocketID(&id), 0);
    EXPECT_EQ(id, 5u);
    EXPECT_FALSE(log_.Matching("refused: bad CRC").empty());
    EXPECT_EQ(owner_->deviceError, 0u);

    ASSERT_EQ(link_->GetDataID(1, &id, nullptr), 1);
    EXPECT_EQ(id, 77u);
}

TEST_F(HalvoLinkFrames, RefusedCommandsSendNothing) {
    uint32_t out = 0;
    const std::vector<std::function<int()>> refused = {
        [&] { return link_->LinkMotorCommand(0, 1, 1, 5); },
        [&] { return link_->LinkMotorCommand(2, 1, 1, 10000); },
        [&] { return link_->LinkMotorCommand(5, 1, 0, 100); },
        [&] { return link_->GetDataID(1, nullptr, nullptr); },
        [&] { return link_->ReadModuleInfo(1, nullptr); },
        [&] {
            int32_t p, o, m;
            return link_->MeasureMicrSignal(0, &p, &o, &m);
        },
        [&] {
            int32_t p, o, m;
            return link_->MeasureMicrSignal(101, &p, &o, &m);
        },
        [&] {
            int32_t p, o;
            return link_->MeasureMicrSignal(10, &p, &o, nullptr);
        },
    };
    TakeRequests();
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(refused[i](), 0);
        EXPECT_TRUE(TakeRequests().empty());
    }
    (void)out;
}

// The scanner refuses a frame whose CRC is wrong; the failed send reports device error 2 and
// lets the command mutex go, so that another thread's exchange does not wait for it.
TEST_F(HalvoLinkFrames, AFailedSendReleasesTheCommandMutex) {
    Bytes frame = {0x74, 0x02, 0x00, 0x0F, 0x01, 0x00, 0xE0, 0x8B, 0x03};
    EXPECT_EQ(commands_->Link().SendLinkMessage(frame.data(), static_cast<uint32_t>(frame.size()), 0), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.link.refusedFrames; }), 1u);
    EXPECT_FALSE(log_.Matching("-SendLinkMessage(").empty());

    Model()->Faults().Add({sim::FaultTarget::ControlOut(19), sim::Fault{sim::FaultKind::Stall}, 0, 1});
    uint32_t value = 0;
    owner_->apiError = 0;
    EXPECT_EQ(link_->ReadModuleInfo(1, &value), 0);
    EXPECT_EQ(owner_->apiError, kApiErrorDeviceObject);
    bool free = false;
    std::thread other([&] {
        free = owner_->CommandMutex().try_lock();
        if (free) owner_->CommandMutex().unlock();
    });
    other.join();
    EXPECT_TRUE(free);

    // A query that went out holds the mutex until its reply is read.
    frame = {0x72, 0x02, 0x00, 0x0A, 0x01, 0x00, 0x5D, 0xB3, 0x03};
    ASSERT_EQ(commands_->Link().SendLinkMessage(frame.data(), static_cast<uint32_t>(frame.size()), 0), 1);
    std::thread held([&] {
        free = owner_->CommandMutex().try_lock();
        if (free) owner_->CommandMutex().unlock();
    });
    held.join();
    EXPECT_FALSE(free);
    uint8_t reply[12];
    uint32_t received = 0;
    EXPECT_EQ(commands_->Link().ReceiveLinkMessage(reply, sizeof reply, &received, 0), 1);
    EXPECT_EQ(received, 12u);
}

// The head is sampled for t x 10 ms; the samples, (word - 32768) / 4, of the simulated head at
// rest swing 12 either side of 20.
TEST_F(HalvoLinkFrames, MeasureMicrSignalSamplesAndMeasuresTheHead) {
    TakeRequests();
    int32_t power = -1, offset = -1, maximum = -1;
    const uint64_t start = platform::NowMs();
    ASSERT_EQ(link_->MeasureMicrSignal(10, &power, &offset, &maximum), 1);
    EXPECT_GE(platform::NowMs() - start, 100u);
    EXPECT_EQ(offset, 20);
    EXPECT_EQ(power, 12);
    EXPECT_EQ(maximum, 12);
    const std::vector<sim::ControlRecord> seen = TakeRequests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].data, (Bytes{0x72, 0x02, 0x00, 0x13, 0x00, 0x01, 0x0A, 0x37, 0xAF, 0x03}));
    EXPECT_EQ(seen[1].setup.bRequest, 252);
    EXPECT_EQ(seen[2].setup.bRequest, 39);
    EXPECT_EQ(seen[2].setup.wValue, 0);
    EXPECT_EQ(seen[2].setup.wIndex, 24576 / 128);

    // A capture that brings no sample has nothing to average: a failure, the outputs untouched.
    Model()->Faults().Add({sim::FaultTarget::Bulk(0x82), sim::Fault{sim::FaultKind::ShortRead, 0}, 0, 1});
    power = offset = maximum = -1;
    EXPECT_EQ(link_->MeasureMicrSignal(5, &power, &offset, &maximum), 0);
    EXPECT_EQ(power, -1);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(maximum, -1);
}

class HalvoLinkRealClock : public HalvoWireTest {
protected:
    HalvoLinkRealClock() : HalvoWireTest(sim::kHalvoScanner, 123456789, true) {}
};

// Two threads' queries on the real clock: each holds the command mutex from its frame to its
// reply, so that neither reads the other's reply (whose length differs from its own).
TEST_F(HalvoLinkRealClock, QueriesOfTwoThreadsNeverMeetOnTheLink) {
    Scanner([](sim::HalvoScannerState& s) {
        s.link.dataId = 11;
        s.link.inPocketId = 22;
        return 0;
    });
    constexpr int kQueries = 300;
    int dataIds = 0, inPocketIds = 0;
    std::thread first([&] {
        for (int i = 0; i < kQueries; ++i) {
            uint32_t id = 0;
            dataIds += link_->GetDataID(1, &id, nullptr) == 1 && id == 11;
        }
    });
    std::thread second([&] {
        for (int i = 0; i < kQueries; ++i) {
            uint32_t id = 0;
            inPocketIds += link_->GetInPocketID(&id) == 1 && id == 22;
            uint8_t levels[5];
            commands_->ReadPhotocellDacs(levels, sizeof levels);
        }
    });
    first.join();
    second.join();
    EXPECT_EQ(dataIds, kQueries);
    EXPECT_EQ(inPocketIds, kQueries);
}

}  // namespace
}  // namespace sorvel::test
