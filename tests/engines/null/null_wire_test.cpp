// The null scanner on the wire, from the literal bytes and bits of its protocol: the engine's
// row of traits and the simulated scanner both take them from the protocol header, so that a
// number or a pair of bits changed there fails here, not in a run where both sides agree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "null/device/NullTraits.h"
#include "null/sim/NullScanner.h"
#include "platform/clock.h"
#include "sim/DocumentDeck.h"
#include "sim/ScannerModel.h"
#include "usbkit/wd_utils.h"

namespace sorvel::test {
namespace {

class NullWire : public ::testing::Test {
protected:
    NullWire() : scanner_(std::make_unique<sim::ScannerModel>(1, sim::kNullScanner, 0x0A0B0C0D)) {
        std::string error;
        auto deck = sim::DocumentDeck::Parse("cheque lines=64\ncheque lines=64\n", 3, &error);
        scanner_->Inspect([&](sim::CommonState& s) { sim::LoadFeeders(std::move(*deck), s.deck, s.cards); });
    }

    // A control request from its eight setup bytes: the kit's status, and the reply in `reply`.
    uint32_t Request(std::initializer_list<uint8_t> setup, std::vector<uint8_t>* reply = nullptr) {
        UsbSetupPacket packet;
        std::memcpy(&packet, std::data(setup), sizeof packet);
        std::vector<uint8_t> data(64);
        uint32_t moved = 0;
        const uint32_t status = scanner_->Control(packet, data.data(), data.size(), &moved, 1000);
        data.resize(moved);
        if (reply) *reply = data;
        return status;
    }
    uint32_t Word(uint8_t request, uint8_t index) {
        std::vector<uint8_t> reply;
        EXPECT_EQ(Request({0xC0, request, 0, 0, index, 0, 4, 0}, &reply), WDU_OK);
        EXPECT_EQ(reply.size(), 4u);
        uint32_t word = 0;
        if (reply.size() == 4) std::memcpy(&word, reply.data(), 4);
        return word;
    }

    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    std::unique_ptr<sim::ScannerModel> scanner_;
};

TEST_F(NullWire, TheTraitsRowCarriesTheProtocolsLiterals) {
    const FamilyTraits& t = null_family::kTraits;
    EXPECT_EQ(t.usb.vendorId, 0x2F4C);
    EXPECT_EQ(t.usb.productId, 0x00FF);
    EXPECT_EQ(t.usb.serialRequest, 1);
    EXPECT_EQ(t.usb.serialEndpoint, 0x81);
    EXPECT_EQ(sim::kNullScanner.vendorId, t.usb.vendorId);
    EXPECT_EQ(sim::kNullScanner.productId, t.usb.productId);
    const struct {
        const char* name;
        uint32_t mask;
        uint32_t literal;
    } bits[] = {
        {"idle", t.status.idle, 0x01},         {"cheque feeder", t.status.chequeFeeder, 0x02},
        {"fed", t.status.fed, 0x04},           {"in pocket", t.status.inPocket, 0x08},
        {"error", t.status.sorterError, 0x20},
    };
    for (const auto& bit : bits) {
        SCOPED_TRACE(bit.name);
        EXPECT_EQ(bit.mask, bit.literal);
    }
}

TEST_F(NullWire, RequestsAnswerInTheirBytes) {
    // Request 1 OUT stages the serial block on 0x81: the number little-endian, then zeros.
    ASSERT_EQ(Request({0x40, 1, 1, 0, 1, 0, 0, 0}), WDU_OK);
    std::vector<uint8_t> block(512);
    uint32_t moved = 0;
    ASSERT_EQ(scanner_->Bulk(0x81, block.data(), 512, &moved, 1000), WDU_OK);
    ASSERT_EQ(moved, 512u);
    EXPECT_EQ((std::vector<uint8_t>(block.begin(), block.begin() + 5)),
              (std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A, 0x00}));

    // Request 2 IN: at rest, idle (bit 0), documents in the feeder (bit 1), the track empty (bit 4).
    EXPECT_EQ(Word(2, 0), 0x13u);
    // Request 3 OUT feeds document 7 (wValue): once fed, bit 2; request 4 IN of kind 0 answers 7
    // once, then 0.
    ASSERT_EQ(Request({0x40, 3, 7, 0, 0, 0, 0, 0}), WDU_OK);
    clock_.Advance(300);
    EXPECT_NE(Word(2, 0) & 0x04u, 0u);
    EXPECT_EQ(Word(4, 0), 7u);
    EXPECT_EQ(Word(4, 0), 0u);
    // In its pocket: bit 3, and kind 5 answers it.
    clock_.Advance(5000);
    const uint32_t status = Word(2, 0);
    EXPECT_NE(status & 0x08u, 0u);
    EXPECT_NE(status & 0x10u, 0u) << "the track is empty again";
    EXPECT_EQ(Word(4, 5), 7u);
}

TEST_F(NullWire, WhatTheProtocolHasNotIsStalled) {
    const struct {
        const char* what;
        std::initializer_list<uint8_t> setup;
    } refused[] = {
        {"an unknown request", {0xC0, 9, 0, 0, 0, 0, 4, 0}},
        {"the status as an OUT request", {0x40, 2, 0, 0, 0, 0, 4, 0}},
        {"the status of two bytes", {0xC0, 2, 0, 0, 0, 0, 2, 0}},
        {"a feed of document 0", {0x40, 3, 0, 0, 0, 0, 0, 0}},
        {"a feed with data", {0x40, 3, 1, 0, 0, 0, 4, 0}},
        {"an event of another kind", {0xC0, 4, 0, 0, 1, 0, 4, 0}},
        {"the serial read as an IN request", {0xC0, 1, 1, 0, 1, 0, 0, 0}},
        {"a class request", {0x21, 2, 0, 0, 0, 0, 4, 0}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Request(r.setup), WDU_ERR_STALL);
    }
}

}  // namespace
}  // namespace sorvel::test
