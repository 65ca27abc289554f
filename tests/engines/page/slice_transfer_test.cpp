// A page-scanner side moved in slices while it is scanned, against scanners whose acquired
// lines grow over virtual time: slices of 400 lines, the last read after four idle polls (a
// side of 400 lines or fewer too), polls 25 ms apart and at once after a slice, a pause shorter
// than four polls, failed requests, a last read of 0 bytes, the feeding stopped, a side longer
// than its buffer, and the height trims of a pixel-interleaved sensor.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/Dib.h"
#include "page/images/SliceTransfer.h"
#include "platform/clock.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

// The scanner's acquired lines over time: straight between the points, level after the last.
struct Point {
    uint64_t ms;
    uint32_t lines;
};

class ScriptedScanner final : public page::SliceSource {
public:
    struct Faults {
        bool zeroLastRead = false;
        int failPoll = -1;    // the poll that fails
        int failRead = -1;    // the read that fails
        uint64_t stopAt = 0;  // the feeding stops then (0: never)
    };
    ScriptedScanner(std::vector<Point> script, uint32_t lineBytes, Faults faults)
        : script_(std::move(script)), lineBytes_(lineBytes), faults_(faults), start_(platform::NowMs()) {}

    bool StillFeeding(uint32_t& abortFlag, uint32_t& state) override {
        const bool stopped = faults_.stopAt && Elapsed() >= faults_.stopAt;
        abortFlag = stopped ? 1 : 0;
        state = stopped ? 3 : 8;
        return !stopped;
    }
    bool ReadLineUnits(uint32_t selector, uint32_t& units) override {
        EXPECT_EQ(selector, 2u);
        polls.push_back({Elapsed(), Lines() / 16});
        if (int(polls.size()) - 1 == faults_.failPoll) return false;
        units = Lines() / 16;
        return true;
    }
    bool ReadAcquiredData(uint32_t, BYTE* destination, uint32_t bytes, uint32_t& received, bool moreData) override {
        reads.push_back({Elapsed(), bytes, moreData});
        received = 0;
        if (int(reads.size()) - 1 == faults_.failRead) return false;
        if (!moreData && faults_.zeroLastRead) return true;
        const size_t available = size_t(Lines()) * lineBytes_ - delivered_;
        received = uint32_t(std::min<size_t>(bytes, available));
        for (uint32_t i = 0; i < received; ++i) destination[i] = BYTE((delivered_ + i) / lineBytes_);
        delivered_ += received;
        return true;
    }

    struct Poll {
        uint64_t ms;
        uint32_t units;
    };
    struct Read {
        uint64_t ms;
        uint32_t bytes;
        bool moreData;
    };
    std::vector<Poll> polls;
    std::vector<Read> reads;

private:
    uint64_t Elapsed() const { return platform::NowMs() - start_; }
    uint32_t Lines() const {
        const uint64_t t = Elapsed();
        Point before{0, 0};
        for (const Point& p : script_) {
            if (t <= p.ms)
                return uint32_t(before.lines + (p.lines - before.lines) * (t - before.ms) / (p.ms - before.ms));
            before = p;
        }
        return before.lines;
    }

    std::vector<Point> script_;
    uint32_t lineBytes_;
    Faults faults_;
    uint64_t start_;
    size_t delivered_ = 0;
};

struct Case {
    const char* name;
    std::vector<Point> script;
    uint32_t dpi = 300;
    ScriptedScanner::Faults faults = {};
    size_t bufferLines = 2000;
    page::SliceRequest request = {};
    page::SliceResult result = page::SliceResult::Transferred;
    uint32_t height = 0;
    std::vector<bool> moreData = {};  // of each read, when given
};

TEST(PageSliceTransfer, LineGrowthScripts) {
    const std::vector<Point> thousand = {{625, 1000}};  // 40 lines a poll
    const std::vector<Case> cases = {
        // 416 new lines start a slice of 400; 992 counted of 1000 (units of 16).
        {"1000 lines", thousand, 300, {}, 2000, {}, page::SliceResult::Transferred, 992, {true, true, false}},
        {"1000 lines at 600 dpi",
         thousand,
         600,
         {},
         2000,
         {},
         page::SliceResult::Transferred,
         992,
         {true, true, false}},
        // 400 lines or fewer never start a slice: the last read takes them.
        {"400 lines", {{100, 400}}, 300, {}, 2000, {}, page::SliceResult::Transferred, 400, {false}},
        {"100 lines", {{50, 100}}, 300, {}, 2000, {}, page::SliceResult::Transferred, 96, {false}},
        // The scanner stops for three polls and goes on: the side does not end there.
        {"a pause of three polls",
         {{100, 300}, {175, 300}, {400, 900}},
         300,
         {},
         2000,
         {},
         page::SliceResult::Transferred,
         896,
         {true, true, false}},
        {"a 0-byte last read", {{100, 600}}, 300, {.zeroLastRead = true}, 2000, {}, page::SliceResult::Failed},
        {"a failed poll", thousand, 300, {.failPoll = 5}, 2000, {}, page::SliceResult::Failed},
        {"a failed read", thousand, 300, {.failRead = 1}, 2000, {}, page::SliceResult::Failed},
        {"feeding stopped", thousand, 300, {.stopAt = 200}, 2000, {}, page::SliceResult::Aborted},
        // The buffer's end bounds every read: a second slice that does not fit, a last read
        // that fills the buffer whole (the side may go on), and one that ends inside it.
        {"longer than the buffer", thousand, 300, {}, 700, {}, page::SliceResult::Overflow},
        {"filling the buffer", {{400, 650}}, 300, {}, 600, {}, page::SliceResult::Overflow},
        {"ending in the buffer", {{400, 550}}, 300, {}, 600, {}, page::SliceResult::Transferred, 544},
        {"200 dpi", thousand, 200, {}, 2000, {}, page::SliceResult::NoLineSize},
        // A pixel-interleaved sensor: a page loses 15 lines, another document goes to a
        // multiple of 4 less 16.
        {"pixel-interleaved page",
         thousand,
         300,
         {},
         2000,
         {.selector = 2, .dpi = 300, .pixelInterleaved = true, .page = true},
         page::SliceResult::Transferred,
         977},
        {"pixel-interleaved cheque",
         {{400, 650}},
         300,
         {},
         2000,
         {.selector = 2, .dpi = 300, .pixelInterleaved = true},
         page::SliceResult::Transferred,
         624},
    };
    for (const Case& c : cases) {
        TestFolders folders;
        LogCapture log;
        platform::VirtualClock clock;
        platform::ScopedClock installed{clock};
        platform::ScopedParticipant participant{clock};
        const uint32_t lineBytes = c.dpi == 600 ? 5184 : 2592;
        ScriptedScanner scanner(c.script, lineBytes, c.faults);
        page::SliceRequest request = c.request;
        request.selector = 2;
        request.dpi = c.dpi;
        std::vector<BYTE> buffer(page::kNativeHeaderBytes + c.bufferLines * lineBytes, 0);
        ASSERT_EQ(page::ImagePacketTransferProcess(scanner, request, buffer.data(), buffer.size(), 0), c.result)
            << c.name;
        // No read passes the buffer's end.
        size_t asked = 0;
        for (const auto& read : scanner.reads) asked += read.bytes;
        EXPECT_LE(asked, c.bufferLines * lineBytes) << c.name;
        if (c.result != page::SliceResult::Transferred) continue;

        const auto header = imaging::ReadDibHeader(buffer.data());
        EXPECT_EQ(header.width, int32_t(lineBytes)) << c.name;
        EXPECT_EQ(header.height, int32_t(c.height)) << c.name;
        EXPECT_EQ(header.imageSize, c.height * lineBytes) << c.name;
        EXPECT_EQ(header.xPelsPerMeter, int32_t(c.dpi * 3937 / 100)) << c.name;
        // The lines in order, first line first.
        const BYTE* lines = buffer.data() + page::kNativeHeaderBytes;
        for (uint32_t line : {0u, c.height / 2, c.height - 1})
            EXPECT_EQ(lines[size_t(line) * lineBytes + lineBytes / 2], BYTE(line)) << c.name << " line " << line;
        if (!c.moreData.empty()) {
            std::vector<bool> moreData;
            for (const auto& read : scanner.reads) moreData.push_back(read.moreData);
            EXPECT_EQ(moreData, c.moreData) << c.name;
        }
        // Polls 25 ms apart, at once after a slice; after the poll that first saw the side's
        // last line count, four more before the last read.
        const auto& polls = scanner.polls;
        ASSERT_GE(polls.size(), 5u) << c.name;
        for (size_t k = 1; k < polls.size(); ++k) {
            const bool afterSlice = std::any_of(scanner.reads.begin(), scanner.reads.end(), [&](const auto& read) {
                return read.ms >= polls[k - 1].ms && read.ms <= polls[k].ms;
            });
            if (!afterSlice) {
                EXPECT_EQ(polls[k].ms - polls[k - 1].ms, 25u) << c.name << " poll " << k;
            }
        }
        const auto first = std::find_if(polls.begin(), polls.end(),
                                        [&](const auto& poll) { return poll.units == polls.back().units; });
        EXPECT_EQ(polls.end() - first - 1, 4) << c.name;
        EXPECT_GE(scanner.reads.back().ms, polls.back().ms) << c.name;
    }
}

}  // namespace
}  // namespace sorvel::test
