// The Halvo magnetic path against the simulated scanner through the USB kit: the requests that
// take a document's samples (their literal fields), the code line recognised from the Halvo
// head's samples and announced or left to the optical reading, the waits, the refusals and
// failures with their exceptions, and the code line given to the host while its event lasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/DocumentCodelines.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "documents/DocumentMaker.h"
#include "documents/MagneticSamples.h"
#include "engines/halvo/HalvoWireBus.h"
#include "halvo/diag/HalvoTrainingSet.h"
#include "halvo/micr/HalvoMagneticPath.h"
#include "halvo/protocol/StatusBits.h"
#include "pipeline/BridgeThread.h"
#include "recognition/TrainingSets.h"
#include "pipeline/BufferManager.h"
#include "settings/RegistryParams.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

using namespace halvo;
using codeline::Font;

constexpr uint32_t kDocument = 70;
constexpr const char* kE13bLine = ":021000021: 1234567890< 0123";
constexpr const char* kCmc7Line = "0012345 >000001234567< 3000000123:";
constexpr uint8_t kSamplesPipe = 0x82;

// The samples the Halvo head takes of a cheque with this line, as 16-bit values.
std::vector<uint16_t> Samples(const std::string& text, Font font, uint32_t seed,
                              std::vector<codeline::Damage> damage = {}) {
    documents::DocumentDescription d = documents::MakeCheque(font, seed);
    d.codeline = text;
    d.micrDamage = std::move(damage);
    documents::MicrSettings head;
    head.family = kVstHalvo;
    const std::vector<uint8_t> bytes = documents::MagneticSamples(d, head);
    std::vector<uint16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

struct Posted {
    int32_t code;
    uint32_t id;
};
struct Raised {
    uint32_t code, id;
    int32_t trap;
    std::string text;
};

class MagneticPathTest : public HalvoWireTest, public MagneticPathOwner, public DocumentCodelinesDevice {
protected:
    MagneticPathTest() {
        SetTrelvinTrainingSet(reader_, 0);
        parameters_.MicrEnable = 1;
        parameters_.MicrFont = 1;
        parameters_.MicrSpaces = 2;
        parameters_.MicrRejectSymbol = '?';
        processing_.micr = true;
        // The engine's settings as the registry's defaults give them.
        registry_.TrelvinEngine = 1;
        registry_.MicrGainFactorPercent = 100;
        AddDocument(kDocument);
    }

    void AddDocument(uint32_t id, bool frontExpected = true) {
        auto r = std::make_unique<DocumentRecord>();
        r->id = id;
        r->micrRequested = true;
        r->imageExpected[0] = frontExpected;
        documents_.Add(std::move(r));
    }
    DocumentRecord Record(uint32_t id = kDocument) {
        DocumentRecord copy;
        EXPECT_TRUE(documents_.Copy(id, &copy));
        return copy;
    }
    // The scanner holds these samples for the next kind-0 read.
    void Hold(std::vector<uint16_t> samples) {
        Scanner([&](sim::HalvoScannerState& s) { s.micrSamples = std::move(samples); });
    }
    int Transfer(uint32_t status = kStatusMicrReady) {
        TakeRequests();
        return path_.MICRTransfer(status);
    }

    // MagneticPathOwner, DocumentCodelinesDevice
    uint32_t LogSerial() const override { return 0; }
    _DeviceParameters CurrentParameters() const override { return parameters_; }
    ProcessingSettings CurrentProcessing() const override { return processing_; }
    const RegistryParams* RegistrySettings() const override { return &registry_; }
    void ReportException(uint32_t code, uint32_t id, int32_t trap, const char* text) override {
        raised_.push_back({code, id, trap, text ? text : ""});
    }
    void SignalSoftwareOverload(uint32_t code, uint32_t, uint32_t id) override {
        raised_.push_back({code, id, 14, "overload"});
    }
    bool PostBridgeEvent(int32_t code, uint32_t id, void*) override {
        posted_.push_back({code, id});
        return true;
    }
    void SetPollingPeriod(int ms) override { pollingMs_ = ms; }
    uint32_t MicrDocumentId() const override { return micrDocument_; }
    bool FrontImageTransferred() const override { return frontTransferred_; }
    std::atomic<bool>& MicrPending() override { return pending_; }
    void SetMicrError(uint32_t id) override { micrError_ = id; }
    int32_t CurrentBridgeEvent(uint32_t* id) const override {
        if (id) *id = bridgeDocument_;
        return bridgeEvent_;
    }
    int CheckDocCompleted(uint32_t, int) override { return 1; }
    bool LogWholeCodelines() const override { return true; }
    void ReportMagneticException(uint32_t) override {}

    LogCapture log_;
    _DeviceParameters parameters_{};
    ProcessingSettings processing_;
    RegistryParams registry_;
    std::vector<Raised> raised_;
    std::vector<Posted> posted_;
    int pollingMs_ = -1;
    uint32_t micrDocument_ = kDocument;
    bool frontTransferred_ = true;
    std::atomic<bool> pending_{false};
    uint32_t micrError_ = 0;
    int32_t bridgeEvent_ = -1;
    uint32_t bridgeDocument_ = 0;
    CDocumentTable documents_;
    CDocumentCodelines codelines_{documents_, *this};
    CBufferManager buffers_;
    CMicrLineReader reader_{0, nullptr};
    CHalvoMagneticPath path_{*this, *commands_, documents_, codelines_, buffers_, reader_};
};

TEST_F(MagneticPathTest, TakesTheSamplesInWholeBlocksAndAnnouncesTheLine) {
    // 500 samples (1000 bytes): 8 blocks of 128 bytes are read, the ring keeps 1000 bytes.
    std::vector<uint16_t> samples = Samples(kE13bLine, Font::E13B, 5);
    const uint32_t count = static_cast<uint32_t>(samples.size());
    Hold(samples);
    ASSERT_EQ(Transfer(), 1);
    const uint16_t blocks = static_cast<uint16_t>((count + 63) / 64);
    ExpectSeen(TakeRequests(), {{kVendorIn, 244, 0, 0, 16}, {kVendorIn, 252, 0, 0, 4}, {kVendorOut, 39, 0, blocks, 0}});
    EXPECT_EQ(path_.LastTransferBytes(), blocks * 128u);
    EXPECT_EQ(pollingMs_, 0);
    EXPECT_TRUE(log_.Has("MESS", "-MICRTransfer ID 70 Sz " + std::to_string(count * 2)));

    char line[64] = {};
    ASSERT_EQ(codelines_.ReturnMICRCodeline(kDocument, line, sizeof line), 1);
    EXPECT_STREQ(line, kE13bLine);
    EXPECT_EQ(line[std::strlen(kE13bLine) + 1], 'E');
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].code, CBridgeThread::kMicrAvailable);
    EXPECT_EQ(posted_[0].id, kDocument);
    const DocumentRecord r = Record();
    EXPECT_TRUE(r.micrCompleted);
    EXPECT_TRUE(r.micrDone);
    EXPECT_EQ(buffers_.MICRBuffersCount(), 0);
    EXPECT_TRUE(raised_.empty());
    EXPECT_EQ(micrError_, 0u);
}

// A fed cheque: its samples are announced by the status, counted by request 252 and read once.
TEST_F(MagneticPathTest, AFedChequesSamplesGiveItsLine) {
    std::string error;
    std::optional<sim::DocumentDeck> deck =
        sim::DocumentDeck::Parse(std::string("cheque plain codeline=\"") + kE13bLine + "\"\n", 3, &error);
    ASSERT_TRUE(deck) << error;
    Scanner([&](sim::HalvoScannerState& s) { sim::LoadFeeders(*deck, s.deck, s.cards); });
    ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
    ASSERT_EQ(commands_->EnableFeeder(1), 1);
    uint32_t status = 0;
    for (int i = 0; i < 600 && !(status & kStatusMicrReady); ++i) {
        ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
        Sleep(5);
    }
    ASSERT_TRUE(status & kStatusMicrReady);
    ASSERT_EQ(Transfer(status), 1);
    char line[64] = {};
    ASSERT_EQ(codelines_.ReturnMICRCodeline(kDocument, line, sizeof line), 1);
    EXPECT_STREQ(line, kE13bLine);
    uint32_t left = 1;
    ASSERT_EQ(commands_->ReadMicrSize(&left), 1);
    EXPECT_EQ(left, 0u);
}

TEST_F(MagneticPathTest, RecognisesTheHalvoHeadsSamplesByFont) {
    std::vector<uint16_t> both = Samples("0123456789", Font::E13B, 21);
    const std::vector<uint16_t> cmc7Part = Samples("0123456789", Font::CMC7, 22);
    both.insert(both.end(), cmc7Part.begin(), cmc7Part.end());
    std::string threeRejects = kE13bLine;
    for (size_t at : {13u, 17u, 21u}) threeRejects[at] = '?';
    const std::vector<codeline::Damage> smeared = {{13, 0.35, 0.5, 1}, {17, 0.35, 0.5, 1}, {21, 0.35, 0.5, 1}};
    const struct {
        const char* name;
        std::vector<uint16_t> samples;
        DWORD font;
        uint32_t rejectLimit;
        std::string line;
        char letter;
    } cases[] = {
        {"E-13B", Samples(kE13bLine, Font::E13B, 11), 1, 0, kE13bLine, 'E'},
        {"CMC-7", Samples(kCmc7Line, Font::CMC7, 12), 0, 0, kCmc7Line, 'C'},
        {"both, CMC-7 the better", Samples(kCmc7Line, Font::CMC7, 13), 2, 0, kCmc7Line, 'C'},
        {"both, E-13B the better", Samples(kE13bLine, Font::E13B, 14), 2, 0, kE13bLine, 'E'},
        // Ten good characters in each font (CMC-7 reads "0123456789", E-13B rejects the CMC-7
        // part): the tie goes to E-13B's line.
        {"both, a tie", both, 2, 0, "??????????" + std::string(39, ' ') + "0123456789", 'E'},
        {"three rejects, limit 4", Samples(kE13bLine, Font::E13B, 15, smeared), 1, 4, threeRejects, 'E'},
        {"three rejects, limit 3", Samples(kE13bLine, Font::E13B, 15, smeared), 1, 3, "", 'V'},
    };
    uint32_t id = kDocument;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddDocument(++id);
        micrDocument_ = id;
        parameters_.MicrFont = c.font;
        registry_.MicrMaxAllowedRejects = c.rejectLimit;
        Hold(c.samples);
        ASSERT_EQ(Transfer(), 1);
        char line[200] = {};
        ASSERT_EQ(codelines_.ReturnMICRCodeline(id, line, sizeof line), 1);
        EXPECT_EQ(std::string(line), c.line);
        EXPECT_EQ(line[std::strlen(line) + 1], c.letter);
        EXPECT_EQ(Record(id).codelineType, static_cast<uint8_t>(c.letter));
    }
}

TEST_F(MagneticPathTest, WaitsForTheFrontOfTheFirstPassAndForTheSamples) {
    Hold(Samples(kE13bLine, Font::E13B, 31));
    // Off: nothing is asked.
    processing_.micr = false;
    EXPECT_EQ(Transfer(), 1);
    processing_.micr = true;
    // No samples announced and none pending.
    EXPECT_EQ(Transfer(0), 1);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_FALSE(pending_);

    // The front of the first pass has not crossed the bus: the samples wait, the next step
    // takes them without their status bit.
    processing_.frontFirstPass = true;
    frontTransferred_ = false;
    EXPECT_EQ(Transfer(), 1);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_TRUE(pending_);
    EXPECT_TRUE(log_.Has("MESS", "-MICRTransfer ID 70 waiting for previous events"));
    frontTransferred_ = true;
    EXPECT_EQ(Transfer(0), 1);
    EXPECT_FALSE(pending_);
    EXPECT_EQ(posted_.size(), 1u);

    // A front taken after franking, or none, is not waited for.
    for (const bool frontExpected : {true, false}) {
        AddDocument(++micrDocument_, frontExpected);
        processing_.frontFirstPass = frontExpected ? false : true;
        frontTransferred_ = false;
        Hold(Samples(kE13bLine, Font::E13B, 32));
        EXPECT_EQ(Transfer(), 1);
        EXPECT_EQ(TakeRequests().size(), 3u) << frontExpected;
    }
}

TEST_F(MagneticPathTest, FailuresAreReportedWithTheirExceptionsAndNothingIsReadPastTheBuffer) {
    const struct {
        const char* name;
        size_t samples;
        std::optional<sim::FaultTarget> fault;
        bool listed;
        int result;
        uint32_t exception, exceptionId;
        std::string text;
        bool read;  // the samples were asked for
    } cases[] = {
        {"32769 samples, more than the buffer", 32769, {}, true, 0, 17, 0, "MICR GetID and Size failed", false},
        {"32768 samples fill it", 32768, {}, true, 1, 0, 0, "", true},
        {"size request stalls", 500, sim::FaultTarget::ControlIn(252), true, 0, 17, 0, "MICR GetID and Size failed",
         false},
        {"samples read stalls", 500, sim::FaultTarget::Bulk(kSamplesPipe), true, 0, 18, kDocument,
         "MICR ID 70 USB Transfer failed (Sz 1000)", true},
        {"document not listed", 500, {}, false, 1, kDeviceErrorSoftwareOverload, 71, "overload", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raised_.clear();
        posted_.clear();
        buffers_.MICRBuffersReset();
        micrDocument_ = c.listed ? kDocument : 71;
        // A document no longer listed is not waited for.
        processing_.frontFirstPass = true;
        frontTransferred_ = c.listed;
        Hold(std::vector<uint16_t>(c.samples, 32768));
        if (c.fault) Model()->Faults().Add({*c.fault, {sim::FaultKind::Stall}});
        EXPECT_EQ(Transfer(), c.result);
        Model()->Faults().Clear();
        const std::vector<sim::ControlRecord> seen = TakeRequests();
        const bool read = std::any_of(seen.begin(), seen.end(), [](const auto& r) { return r.setup.bRequest == 39; });
        EXPECT_EQ(read, c.read);
        if (c.exception) {
            ASSERT_EQ(raised_.size(), 1u);
            EXPECT_EQ(raised_[0].code, c.exception);
            EXPECT_EQ(raised_[0].id, c.exceptionId);
            EXPECT_EQ(raised_[0].text, c.text);
            EXPECT_EQ(raised_[0].trap, c.exception == kDeviceErrorSoftwareOverload ? 14 : 9);
            EXPECT_TRUE(posted_.empty());
        } else {
            EXPECT_TRUE(raised_.empty());
        }
    }
    EXPECT_TRUE(log_.Has("ERROR", "-MICR Size 65538 beyond 65536"));
    EXPECT_TRUE(log_.Has("ERROR", "-OVERLOAD : MICR ID 71"));
}

TEST_F(MagneticPathTest, ALineNotReadIsStillAnnouncedWithTheMagneticError) {
    // No samples at all, then a block the ring gives another document: the line stays empty,
    // the error names the document, and the host still hears the line is there.
    for (const bool misaligned : {false, true}) {
        SCOPED_TRACE(misaligned ? "misaligned" : "no samples");
        posted_.clear();
        micrError_ = 0;
        buffers_.MICRBuffersReset();
        if (misaligned) buffers_.MICRBuffersAdd("\x01\x02", 2, 99);
        Hold(misaligned ? Samples(kE13bLine, Font::E13B, 41) : std::vector<uint16_t>());
        EXPECT_EQ(Transfer(), 1);
        EXPECT_EQ(micrError_, kDocument);
        ASSERT_EQ(posted_.size(), 1u);
        EXPECT_EQ(posted_[0].code, CBridgeThread::kMicrAvailable);
        char line[16] = {};
        EXPECT_EQ(codelines_.ReturnMICRCodeline(kDocument, line, sizeof line), 1);
        EXPECT_STREQ(line, "");
    }
    EXPECT_TRUE(log_.Has("ERROR", "-MICR ID Misalignment (99,70)"));
}

TEST_F(MagneticPathTest, FontsThreeToEightLeaveADoubtfulLineToTheOpticalReading) {
    std::string rejected = kE13bLine;
    rejected[13] = '?';
    const struct {
        const char* name;
        DWORD font;
        bool damaged;
        uint32_t forceEveryDoc;
        bool alreadyComplete;
        bool announced;
    } cases[] = {
        {"font 3, a clean line", 3, false, 0, false, true},
        {"font 3, a reject", 3, true, 0, false, false},
        {"font 8, every document read optically", 8, false, 1, false, false},
        {"font 6, a reject on a line already complete", 6, true, 0, true, true},
        {"font 1, a reject", 1, true, 0, false, true},
    };
    uint32_t id = kDocument;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddDocument(++id);
        micrDocument_ = id;
        posted_.clear();
        parameters_.MicrFont = c.font;
        registry_.ForceEveryDoc = c.forceEveryDoc;
        if (c.alreadyComplete) codelines_.CompleteMICR(id);
        std::vector<codeline::Damage> damage;
        if (c.damaged) damage = {{13, 0.35, 0.5, 1}};
        Hold(Samples(kE13bLine, Font::E13B, 15, damage));
        ASSERT_EQ(Transfer(), 1);
        EXPECT_EQ(posted_.size(), c.announced ? 1u : 0u);
        EXPECT_EQ(codelines_.IsGlyptorRequested(id), c.announced ? 0 : 1);
        EXPECT_EQ(Record(id).micrCompleted, c.announced);
        char line[64] = {};
        ASSERT_EQ(codelines_.ReturnMICRCodeline(id, line, sizeof line), 1);
        EXPECT_EQ(std::string(line), c.damaged ? rejected : std::string(kE13bLine));
    }
}

// The host's GetMicrCodeline reads the line while the bridge delivers its code-line or
// item-output event, into a buffer with room for the line, its zero and its letter.
TEST_F(MagneticPathTest, TheHostGetsTheLineDuringItsEventsIntoABufferWithRoom) {
    ASSERT_EQ(codelines_.SetMICRCodeline(kDocument, "123456789", 'E'), 1);
    const struct {
        int32_t event;
        uint32_t id;
        uint32_t size;
        int result;
        const char* log;
    } cases[] = {
        {CBridgeThread::kMicrAvailable, kDocument, 12, 1, "-MICR Codeline \"123456789\""},
        {CBridgeThread::kSetItemOutput, kDocument, 12, 1, "-MICR Codeline \"123456789\""},
        {CBridgeThread::kMicrAvailable, kDocument, 10, 0, "-GetMicrCodeline Dest buffer short 10"},
        {CBridgeThread::kMicrAvailable, kDocument, 11, 0, "-GetMicrCodeline Dest buffer short 11"},
        {7, kDocument, 12, 0, "-MICR Invalid Bridge Event (7)"},
        {CBridgeThread::kMicrAvailable, 0, 12, 0, "-MICR Invalid Bridge ID 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << " " << c.id << " " << c.size);
        log_.Clear();
        bridgeEvent_ = c.event;
        bridgeDocument_ = c.id;
        std::vector<char> buffer(c.size, 'x');
        EXPECT_EQ(codelines_.GetMicrCodeline(buffer.data(), c.size), c.result);
        EXPECT_TRUE(log_.Has(c.result ? "MESS" : "ERROR", c.log));
        if (c.result) {
            EXPECT_STREQ(buffer.data(), "123456789");
            EXPECT_EQ(buffer[10], 'E');
        } else {
            EXPECT_EQ(buffer, std::vector<char>(c.size, 0));
        }
    }
}

}  // namespace
}  // namespace sorvel::test
