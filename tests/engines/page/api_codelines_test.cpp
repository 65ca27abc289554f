// The code lines of each engine built from the page-scanner sources through the device API
// library with the recognition libraries beside the engine: cheques whose magnetic ink is smeared, whose magnetic
// readings reject the smeared characters, arrive with their lines as printed once the optical reading of the front
// image (MICR+OCR) has filled them in.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "page/sim/PageScanner.h"
#include "support/api/ScannerHost.h"
#include "support/engine/FedDocuments.h"
#include "support/engine/FeedingRun.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;

// An engine of the page-scanner sources with its scanner and its settings.
struct CodelineEngine {
    const char* name;
    const sim::ScannerDescription* scanner;
    int engineType;
    std::string key;
};
void PrintTo(const CodelineEngine& e, std::ostream* os) { *os << e.name; }

// A line as the host reads it at the MICR event: the text, the font letter after it and, after
// a MICR+OCR line, the magnetic reading it was made from.
struct Line {
    std::string text;
    char type = 0;
    std::string magnetic;
};

class PageCodelinesThroughTheApi : public ScannerHost, public ::testing::WithParamInterface<CodelineEngine> {
protected:
    PageCodelinesThroughTheApi() {
        const std::string& key = GetParam().key;
        WriteApiSettings({}, {{key, {}}, {key + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
    }
    ~PageCodelinesThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Feeds `deck` by hand with the MICR font `font` and the reject symbol '?', the host reading
    // each code line at its MICR event, until every cheque completed. With `frankedFrontOnly`
    // the front's one image is franked (taken in the second pass) and the host franks each
    // cheque at its downstream options.
    void FeedWithFont(const std::string& deck, DWORD font, bool frankedFrontOnly = false) {
        device_.OnEvent(DeviceEventMicrAvailable, [&](LPARAM value) {
            char buffer[256] = {};
            Line line;
            if (GetMicrCodeline(device_.Id(), buffer, sizeof buffer)) {
                line.text = buffer;
                line.type = buffer[line.text.size() + 1];
                line.magnetic = buffer + line.text.size() + 3;
            } else {
                line.text = "<failed>";
            }
            std::lock_guard<std::mutex> lock(mutex_);
            lines_[static_cast<uint32_t>(value)] = line;
        });
        Plug(kSerial, deck, *GetParam().scanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, GetParam().engineType));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        _DeviceParameters parameters{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &parameters), 1);
        parameters.FeedingMode = 1;
        parameters.MicrEnable = 1;
        parameters.MicrFont = font;
        parameters.MicrSpaces = 2;
        parameters.MicrRejectSymbol = '?';
        if (frankedFrontOnly) {
            parameters.ImgF1.Format |= FeedingRun::kFrankedImage;
            parameters.ImgF2.Format = 0;
            device_.SetFranking(20);
        }
        ASSERT_EQ(SetDeviceParameters(device_.Id(), parameters), 1);
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
    }
    std::map<uint32_t, Line> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    Device device_;

private:
    std::mutex mutex_;
    std::map<uint32_t, Line> lines_;
};

// A cheque of the decks: its E-13B line as printed, the characters whose magnetic ink is smeared
// (0 the first) and how far it is turned as it passes the image sensors (the page path
// straightens nothing: the optical reading takes the line as fed).
struct Cheque {
    std::string line;
    std::vector<size_t> smeared;
    const char* tilt;
};
const std::vector<Cheque> kCheques = {
    {":021000021: 1234567890< 0123", {14}, "1"},
    {"<0042< :026009593: 7=9 ;0000012345;", {2, 20}, "-1"},
    {":011000015: 0987654321< 0456", {0, 5}, "0.5"},
    {"<0100< :121000358: 55501234< 0789", {27}, "0"},
};

std::string Deck() {
    std::string deck;
    for (const Cheque& c : kCheques) {
        deck += "cheque font=e13b codeline=\"" + c.line + "\" tilt=" + c.tilt + " damage=";
        for (size_t i = 0; i < c.smeared.size(); ++i) deck += (i ? "," : "") + std::to_string(c.smeared[i]);
        deck += "\n";
    }
    return deck;
}

// The line without its blanks: the magnetic reader places them by the gaps it measures.
std::string Characters(std::string line) {
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    return line;
}

// The host asks for E-13B read magnetically (font 1); with the optical recognition at hand the
// engine reads it as MICR+OCR (font 3). The magnetic reading gives the reject symbol for each
// smeared character; the optical reading of the front image fills them in, and every cheque
// arrives with its line as printed, blanks and all. The optical reading starts as soon as the
// magnetic line is in, without waiting for its time-out.
TEST_P(PageCodelinesThroughTheApi, SmearedMagneticInkIsFilledInByTheFrontImagesOpticalReading) {
    FeedWithFont(Deck(), 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(device_.WaitForCompleted(kCheques.size()));
    const std::map<uint32_t, Line> lines = Lines();
    ASSERT_EQ(lines.size(), kCheques.size());
    for (uint32_t id = 1; id <= kCheques.size(); ++id) {
        SCOPED_TRACE("cheque " + std::to_string(id));
        const Cheque& cheque = kCheques[id - 1];
        std::string rejected = cheque.line;
        for (size_t at : cheque.smeared) rejected[at] = '?';
        EXPECT_EQ(lines.at(id).text, cheque.line);
        EXPECT_EQ(lines.at(id).type, 'E');
        EXPECT_EQ(Characters(lines.at(id).magnetic), Characters(rejected));
    }
    EXPECT_TRUE(Logged("-MICR+OCR: Replace Font 1 with 3"));
    EXPECT_FALSE(Logged("COMP Waiting for MICR... complete (1, 0,"));
}

// A front whose one image is franked waits for the second pass, but the optical reading needs
// a front of the first: that pass still takes one (grey, 300 dpi) for it, so every cheque
// arrives franked with its line as printed, its images and no exception.
TEST_P(PageCodelinesThroughTheApi, AFrontFrankedOnlyIsStillTakenInTheFirstPassForTheReading) {
    FeedWithFont(Deck(), 1, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(device_.WaitForCompleted(kCheques.size()));
    EXPECT_THAT(ExceptionCodes(device_.Events().Events()), ::testing::IsEmpty());
    EXPECT_EQ(device_.Events().Count(DeviceEventImages), kCheques.size());
    const std::map<uint32_t, Line> lines = Lines();
    ASSERT_EQ(lines.size(), kCheques.size());
    for (uint32_t id = 1; id <= kCheques.size(); ++id) EXPECT_EQ(lines.at(id).text, kCheques[id - 1].line) << id;
    EXPECT_TRUE(Logged("-MICR+OCR: Enable Front image on 1st pass"));
    EXPECT_TRUE(Logged("-First pass image option: DPI 300 CLR 1"));
}

const CodelineEngine kCodelineEngines[] = {
    {"LxA4Engine", &sim::kPageScanner, EngineTypeLorixPage, "Software\\Corvan\\SorvelApi\\LxA4Engine"},
    {"TkEngine", &sim::kTavikScanner, EngineTypeTavik, "Software\\Corvan\\SorvelApi\\TkEngine"},
};
INSTANTIATE_TEST_SUITE_P(Engines, PageCodelinesThroughTheApi, ::testing::ValuesIn(kCodelineEngines),
                         [](const ::testing::TestParamInfo<CodelineEngine>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sorvel::test
