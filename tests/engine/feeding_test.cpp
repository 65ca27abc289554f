// Runs of the simulated scanner through the engine: a deck fed to the end with every document's
// events in their order and the pocket the host chose, and the faults of a deck's rows with the
// exceptions they give, every fed document accounted for.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "StartedScanner.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "device/ErrorCodes.h"
#include "pipeline/EngineMemory.h"

namespace sorvel::test {
namespace {

// A host that chooses pocket 1 for odd documents and 2 for even ones during the item output,
// and frees every images record it receives.
class Feeding : public StartedScanner {
protected:
    void SetUp() override {
        StartedScanner::SetUp();
        SetHostHandler([this](WPARAM code, LPARAM value) {
            if (code == kHostSetItemOutput) {
                const uint32_t id = static_cast<uint32_t>(value);
                Entry<decltype(&devfunc037)>("devfunc037")(id_, id, static_cast<unsigned char>(id % 2 ? 1 : 2));
            } else if (code == kHostImages) {
                auto* images = reinterpret_cast<_ImagesStruct*>(value);
                for (uint32_t i = 0; i < kImageSlots; ++i) MemFree(images->table[i].buffer);
                MemFree(images->table);
                MemFree(images);
            }
        });
    }

    // Starts the scanner with `deck`, takes it on line with a hopper and starts feeding.
    void Run(const std::string& deck) {
        ASSERT_TRUE(Start(sim::kQuirnScanner, [&](sim::ScannerModel& scanner) {
            std::string error;
            auto parsed = sim::DocumentDeck::Parse(deck, 7, &error);
            ASSERT_TRUE(parsed) << error;
            scanner.Inspect([&](sim::ScannerState& s) { return s.deck = std::move(*parsed), 0; });
        }));
        ASSERT_TRUE(WaitForState(kDeviceStateChangeParameters));
        _DeviceParameters record{};
        ASSERT_EQ(Entry<decltype(&devfunc026)>("devfunc026")(id_, &record), 1);
        record.FeedingMode = 0;
        record.MicrEnable = 1;
        ASSERT_EQ(Entry<decltype(&devfunc025)>("devfunc025")(id_, record), 1);
        ASSERT_EQ(Entry<decltype(&devfunc031)>("devfunc031")(id_), 1);
        ASSERT_EQ(Entry<decltype(&devfunc034)>("devfunc034")(id_), 1);
    }

    // Per document: the host codes it received in order (exceptions naming it included).
    std::map<uint32_t, std::vector<WPARAM>> ByDocument() const {
        std::map<uint32_t, std::vector<WPARAM>> byDocument;
        for (const auto& [code, value] : HostEvents()) {
            if (code == kHostException) {
                if (value >> 16) byDocument[static_cast<uint32_t>(value >> 16)].push_back(code);
            } else if (code >= kHostNewDocument && code != 10 && code != 15 && code != 16) {
                const uint32_t id = code == kHostImages ? 0 : static_cast<uint32_t>(value);
                if (id) byDocument[id].push_back(code);
            }
        }
        return byDocument;
    }
    std::vector<uint32_t> Exceptions() const {
        std::vector<uint32_t> codes;
        for (const auto& [code, value] : HostEvents())
            if (code == kHostException) codes.push_back(static_cast<uint32_t>(value & 0xFFFF));
        return codes;
    }
};

std::string Cheques(int count, const std::string& row = "cheque lines=64 micr=640") {
    std::string deck;
    for (int i = 0; i < count; ++i) deck += row + "\n";
    return deck;
}

TEST_F(Feeding, FiftyChequesReachTheHostInOrderAndTheDeviceComesBackOnLine) {
    Run(Cheques(50));
    ASSERT_TRUE(WaitForState(kDeviceStateOnLine));
    const auto byDocument = ByDocument();
    ASSERT_EQ(byDocument.size(), 50u);
    const std::vector<WPARAM> order{kHostNewDocument, kHostMicrAvailable, kHostSetItemOutput, kHostDocInPocket,
                                    kHostDocCompleted};
    for (const auto& [id, codes] : byDocument) EXPECT_EQ(codes, order) << "document " << id;
    // Images come between the item output and the pocket (their record carries no identifier).
    const auto events = HostEvents();
    size_t images = 0;
    for (const auto& [code, value] : events) images += code == kHostImages;
    EXPECT_EQ(images, 50u);
    // The pockets the host chose reached the scanner.
    for (const char* line : {"-Feeding ID 1 Pocket assigned (1,1)", "-Feeding ID 2 Pocket assigned (2,1)",
                             "-FEEDING STOPPED", "-Feeding HOPPER: Feeder is not ready"})
        EXPECT_TRUE(Logged(line)) << line;
    // The run ends with the empty hopper.
    EXPECT_EQ(Exceptions(), std::vector<uint32_t>{kDeviceErrorFeederEmpty});
}

struct FaultCase {
    const char* name;
    const char* faultRow;  // the third document's row
    std::vector<uint32_t> exceptions;  // in order
    uint32_t deviceError;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {
    {"jam at the feed", "cheque lines=64 micr=640 fault=jam@feed", {7}, 7},
    {"jam when fed", "cheque lines=64 micr=640 fault=jam@fed", {7}, 7},
    {"jam at the magnetic signal", "cheque lines=64 micr=640 fault=jam@micr", {7}, 7},
    {"jam at the images", "cheque lines=64 micr=640 fault=jam@images", {7}, 7},
    {"jam before the pocket", "cheque lines=64 micr=640 fault=jam@pocket", {7}, 7},
    {"double feed", "cheque lines=64 micr=640 fault=doublefeed", {7}, 7},
    {"feed failure retried", "cheque lines=64 micr=640 fault=feedfailure:2", {30}, 30},
    {"feed failure", "cheque lines=64 micr=640 fault=feedfailure:3", {9}, 9},
    {"full pocket", "cheque lines=64 micr=640 fault=fullpocket", {10}, 10},
    {"cover open", "cheque lines=64 micr=640 fault=coveropen", {11}, 11},
};

class FaultTable : public Feeding, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTable, GivesItsExceptionAndAccountsForEveryFedDocument) {
    const FaultCase& c = GetParam();
    Run(Cheques(2) + c.faultRow + "\n" + Cheques(3));
    ASSERT_TRUE(WaitForState(kDeviceStateOnLine));
    EXPECT_TRUE(WaitFor([&] { return !Exceptions().empty(); }));
    EXPECT_THAT(Exceptions(), ::testing::Contains(c.exceptions.front()));
    EXPECT_EQ(DeviceError(), c.deviceError);
    // Every document that got a new-document event ends once: completed, or an exception naming it.
    // The ends of the documents that the run's stop gives up may reach the host after the state.
    const auto ends = [](const std::vector<WPARAM>& codes) {
        return std::count(codes.begin(), codes.end(), kHostDocCompleted) +
               std::count(codes.begin(), codes.end(), kHostException);
    };
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& [id, codes] : ByDocument())
            if (ends(codes) == 0) return false;
        return true;
    }));
    for (const auto& [id, codes] : ByDocument()) {
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), kHostNewDocument) << id;
        EXPECT_EQ(ends(codes), 1) << "document " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace
}  // namespace sorvel::test
