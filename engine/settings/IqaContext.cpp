// The image-quality context: the slot layout of every test, its defaults, and the setting of
// one test parameter.
#include "settings/IqaContext.h"

#include <bit>
#include <cstdio>

#include "common/EventLogger.h"

namespace {

constexpr uint32_t Float(float value) { return std::bit_cast<uint32_t>(value); }
constexpr uint32_t Signed(int32_t value) { return static_cast<uint32_t>(value); }

// The defaults of one slot, word by word.
constexpr IqaContext::Slot kSlotDefaults = {
    2,           2,
    0,  // 0 checking off, 1 and 2 not settable
    1,           57,
    22,  // 3 undersize
    1,           3,
    3,           3,
    3,           3,
    3,           3,
    3,  // 6 corners
    1,           2,
    2,           2,
    2,           2,
    2,           2,
    2,  // 15 edges
    1,           1,
    1,           1,
    1,  // 24 framing
    1,           30,
    Signed(-30),  // 29 skew
    1,           90,
    45,  // 32 oversize
    1,           2,
    Float(1.0f),  // 35 piggyback, then two words not settable
    1,           21,
    630,         245,  // 38 too light
    1,           300,
    550,  // 42 too dark
    1,           50,
    3,           24,
    60,          3,
    24,          400,  // 45 streaks
    1,           600,
    15000,  // 53 below-minimum front size
    1,           90000,
    150000,  // 56 above-maximum front size
    2,           2,
    2,           2,
    2,           2,    // 59 rear sizes, not settable
    1,           575,  // 65 spot noise
    1,           2,
    2,                          // 67 front/rear dimension mismatch
    1,           1,             // 70 carbon strip
    1,           Float(46.0f),  // 72 out of focus
};

// Where a test keeps its enable word and the word of each parameter kind 1 to 8 (0: none).
struct TestWords {
    DWORD test;
    DWORD enable;
    std::array<DWORD, 8> kinds;
    bool floatValue = false;
};
constexpr TestWords kTests[] = {
    {1, 3, {5, 4}},
    {2, 6, {10, 9, 14, 13, 8, 7, 12, 11}},
    {3, 15, {21, 20, 23, 22, 19, 18, 17, 16}},
    {4, 24, {28, 25, 27, 26}},
    {5, 29, {31, 30}},
    {6, 32, {34, 33}},
    {7, 35, {}},
    {8, 38, {40, 39, 41}},
    {9, 42, {43, 44}},
    {10, 45, {50, 51, 52, 47, 48, 49, 46}},
    {11, 53, {54, 55}},
    {13, 56, {57, 58}},
    {15, 65, {66}},
    {16, 67, {69, 68}},
    {17, 70, {71}},
    {18, 72, {73}, true},
};

constexpr DWORD kModeWord = 0;
constexpr DWORD kTestChecksOff = 19;
constexpr DWORD kTestChecksOn = 20;

const TestWords* FindTest(DWORD test) {
    for (const TestWords& t : kTests)
        if (t.test == test) return &t;
    return nullptr;
}

}  // namespace

IqaContext::IqaContext() { slots_.fill(kSlotDefaults); }

int IqaContext::IQASetParameter(DWORD slot, DWORD test, DWORD kind, int32_t value) {
    LOG_LINE(0, LOG_CALL, "--IQA SetParameter(%u,%u,%u,%d)", slot, test, kind, value);
    if (slot < kSlots) {
        Slot& words = slots_[slot];
        if (test == kTestChecksOff || test == kTestChecksOn) {
            words[kModeWord] = test == kTestChecksOff ? 2 : 1;
            return 1;
        }
        if (const TestWords* t = FindTest(test)) {
            if (kind == 0) {
                words[t->enable] = value ? 1 : 2;
                return 1;
            }
            if (kind <= t->kinds.size() && t->kinds[kind - 1]) {
                words[t->kinds[kind - 1]] = t->floatValue ? Float(static_cast<float>(value)) : Signed(value);
                return 1;
            }
        }
    }
    LOG_LINE(0, LOG_ERROR, "--IQA SetParameter Failed Invalid Parameter");
    lastError_ = kErrorInvalidParameter;
    return 0;
}

namespace {

struct IqaErrorText {
    DWORD code;
    const char* text;
};

constexpr IqaErrorText kIqaErrorTexts[] = {
    {0, "None Error"},
    {2, "Error opening IQA Engine"},
    {3, "Error opening IQA Channel"},
    {4, "Error oopening IQA Doc Tab"},
    {5, "Error Setting Document"},
    {6, "Incorrect Parameter for setIQAParamenter"},
    {7, "Incorrect image format"},
    {8, "Error loading image"},
    {10, "Opening Request Error"},
    {11, "Getting result Error"},
    {12, "Error closing request"},
};

}  // namespace

int IqaContext::IQAGetErrorString(char* buffer, uint32_t size) const {
    const char* text = "Undefined Error";
    int known = 0;
    for (const IqaErrorText& row : kIqaErrorTexts)
        if (row.code == lastError_) {
            text = row.text;
            known = 1;
        }
    if (buffer && size) std::snprintf(buffer, size, "%s", text);
    return known;
}
