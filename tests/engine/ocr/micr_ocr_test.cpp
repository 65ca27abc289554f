// The code line read by image and merged with the magnetic one (MICR+OCR), end to end: the
// engine of the build folder with the recognition libraries beside it, decks of simulated
// cheques whose magnetic ink is damaged, the host reading each line during its MICR event.
#include <gmock/gmock.h>

#include "support/engine/CodelineHost.h"
#include "ModelFolderHost.h"
#include "support/settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

// The code-line host with the recognition libraries of the engine's own folder.
class MicrOcr : public CodelineHost {
protected:
    void SetUp() override {
        CodelineHost::SetUp();
        WriteMachineHive(folders_, {{kEngineKey, {}}, {kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 0u}}}});
    }
};

// Cheques whose magnetic ink lacks one or two characters: the magnetic reading rejects them.
struct DamagedDeck {
    const char* name;
    const char* deck;
    uint32_t font;  // MICR+OCR in E-13B or CMC-7
    char type;
    const char* reader;        // the reading's log line
    bool frontEndOnly;         // an engine folder with the front end and without the neural reader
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
            WriteMachineHive(folders_,
                             {{kEngineKey, {}},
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
                         [](const ::testing::TestParamInfo<DamagedDeck>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sorvel::test
