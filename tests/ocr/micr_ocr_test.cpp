// The code line read by image and merged with the magnetic one (MICR+OCR), end to end: the
// engine of the build folder with the recognition libraries beside it, decks of simulated
// cheques whose magnetic ink is damaged, the host reading each line during its MICR event.
#include <gmock/gmock.h>

#include <mutex>

#include "ModelFolderHost.h"
#include "StartedScanner.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "pipeline/EngineMemory.h"
#include "settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

struct HostRead {
    int result = 0;
    std::string line;
    char type = 0;
};

class MicrOcr : public StartedScanner {
protected:
    void SetUp() override {
        StartedScanner::SetUp();
        // The recognition libraries of the engine's own folder.
        WriteMachineHive(folders_, {{kEngineKey, {}}, {kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 0u}}}});
        SetHostHandler([this](WPARAM code, LPARAM value) {
            if (code == kHostMicrAvailable) {
                char buffer[kCodelineAreaBytes] = {};
                HostRead read;
                read.result = Entry<decltype(&devfunc039)>("devfunc039")(id_, buffer, sizeof buffer);
                read.line = buffer;
                read.type = buffer[read.line.size() + 1];
                std::lock_guard<std::mutex> lock(readsMutex_);
                reads_.push_back(read);
            } else if (code == kHostSetItemOutput) {
                Entry<decltype(&devfunc037)>("devfunc037")(id_, static_cast<uint32_t>(value), 1);
            } else if (code == kHostImages) {
                auto* images = reinterpret_cast<_ImagesStruct*>(value);
                for (uint32_t i = 0; i < kImageSlots; ++i) MemFree(images->table[i].buffer);
                MemFree(images->table);
                MemFree(images);
            }
        });
    }

    // Feeds `deck` (seed `seed`) with MICR+OCR in the magnetic font `font`; the printed lines.
    std::vector<std::string> Feed(const std::string& deck, uint32_t seed, uint32_t font) {
        std::string error;
        auto parsed = sim::DocumentDeck::Parse(deck, seed, &error);
        EXPECT_TRUE(parsed) << error;
        if (!parsed) return {};
        std::vector<std::string> printed;
        for (size_t i = 0; i < parsed->Size(); ++i) printed.push_back(parsed->At(i).description->codeline);
        FeedDeck(sim::kQuirnScanner, std::move(*parsed), [&](_DeviceParameters& r) {
            r.MicrFont = font;
            r.MicrSpaces = 2;
            r.MicrRejectSymbol = '?';
        });
        EXPECT_TRUE(WaitForState(kDeviceStateFeeding));
        EXPECT_TRUE(WaitForState(kDeviceStateOnLine));
        return printed;
    }

    std::vector<HostRead> Reads() const {
        std::lock_guard<std::mutex> lock(readsMutex_);
        return reads_;
    }

private:
    mutable std::mutex readsMutex_;
    std::vector<HostRead> reads_;
};

// Cheques whose magnetic ink lacks one or two characters: the magnetic reading rejects them.
struct DamagedDeck {
    const char* name;
    const char* deck;
    uint32_t font;  // MICR+OCR in E-13B or CMC-7
    char type;
    const char* reader;  // the reading's log line
    bool frontEndOnly;   // an engine folder with the front end and without the neural reader
    uint32_t rejectThreshold;  // the E-13B reading's minimum symbol confidence; 0: the default
};

const DamagedDeck kDecks[] = {
    {"E13b",
     "cheque font=e13b codeline=\":021000021: 1234567890< 0123\" damage=14\n"
     "cheque font=e13b codeline=\"<0042< :026009593: 7=9 ;0000012345;\" damage=2,20\n"
     "cheque font=e13b damage=5\n"
     "cheque font=e13b damage=9,10\n"
     "cheque font=e13b\n"
     "cheque font=e13b damage=0\n",
     3, 'E', "-OCR-MICR+OCR: Using VARNEK OCR", false, 0},
    {"Cmc7",
     "cheque font=cmc7 tilt=0 codeline=\"0012345 >000001234567< 3000000123:\" damage=6\n"
     "cheque font=cmc7 tilt=0 damage=3,15\n"
     "cheque font=cmc7 tilt=0\n"
     "cheque font=cmc7 tilt=0 damage=0\n",
     4, 'C', "-OCR-MICR+OCR: Using VARNEK OCR", false, 0},
    {"E13bThroughTheFrontEnd",
     "cheque font=e13b codeline=\":021000021: 1234567890< 0123\" damage=14\n"
     "cheque font=e13b damage=5\n"
     "cheque font=e13b tilt=0 damage=9,10\n",
     3, 'E', "-OCR-MICR+OCR: Using Corvan OCR", true, 700},
};

class DamagedInk : public MicrOcr, public ::testing::WithParamInterface<DamagedDeck> {
protected:
    void SetUp() override {
        MicrOcr::SetUp();
        if (GetParam().frontEndOnly)
            enginePath_ = PrepareEngineFolder({"libwd_utils.so", "libsorvel_sim.so", "libCorvanOCR.so"});
        // The code-line reader gives narrow glyphs ('1') a confidence of 800.
        if (GetParam().rejectThreshold)
            WriteMachineHive(folders_, {{kEngineKey, {}},
                                        {kEngineKey + "\\Micr+Ocr",
                                         {{"AllowMissingCorvanOCR", 0u}, {"E13bRejectThreshold", GetParam().rejectThreshold}}}});
    }
};

TEST_P(DamagedInk, GivesThePrintedLinesWithTheOpticalReadingFillingTheMagneticRejects) {
    const auto printed = Feed(GetParam().deck, 700, GetParam().font);
    const auto reads = Reads();
    ASSERT_EQ(reads.size(), printed.size());
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].result, 1);
        EXPECT_EQ(reads[i].line, printed[i]) << "cheque " << i + 1;
        EXPECT_EQ(reads[i].type, GetParam().type);
    }
    EXPECT_TRUE(Logged(GetParam().reader)) << GetParam().reader;
    // The damaged first cheque's magnetic line had rejects: it asked for the optical reading.
    EXPECT_TRUE(Logged("-MICR+OCR: ID 1 Request 1"));
}

INSTANTIATE_TEST_SUITE_P(Decks, DamagedInk, ::testing::ValuesIn(kDecks),
                         [](const ::testing::TestParamInfo<DamagedDeck>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
