// Entry lines from a row's format and the entry's own arguments read as printf reads the same
// format with the values the entries log: pointers under %p, %s and the 32-bit conversions,
// integers of every width, records by address, arguments beyond the format left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "entry/EntryLine.h"

namespace {

struct Record {
    char bytes[16];
};

template <typename... T>
std::string Printf(const char* format, T... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

unsigned Low(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

TEST(EntryLine, ReadsAsPrintfReadsTheLoggedValues) {
    char buffer[8];
    char serial[] = "123456789";
    int value = -5;
    const Record record{};
    const void* nothing = nullptr;
    const uint32_t id = 7;
    const unsigned char size = 200;
    const unsigned short parameter = 65535;
    struct Case {
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {FormatLine("GetFwVersion(%d,0x%08x,%d)", {LineValueOf(id), LineValueOf(&buffer[0]), LineValueOf(size)}),
         Printf("GetFwVersion(%d,0x%08x,%d)", 7, Low(buffer), 200)},
        {FormatLine("GetDeviceStateString(%d,0x%08lx,%d)", {LineValueOf(id), LineValueOf(&buffer[0]), LineValueOf(-1)}),
         Printf("GetDeviceStateString(%d,0x%08lx,%d)", 7, static_cast<unsigned long>(Low(buffer)), -1)},
        {FormatLine("SetIQAParameter(%u,%u)", {LineValueOf(id), LineValueOf(value)}),
         Printf("SetIQAParameter(%u,%u)", 7u, static_cast<unsigned>(value))},
        {FormatLine("GetIQALastError(%u,%p)", {LineValueOf(id), LineValueOf(&value)}),
         Printf("GetIQALastError(%u,%p)", 7u, static_cast<void*>(&value))},
        {FormatLine("GetHistoricalCounter(%u,%u,0x%p)", {LineValueOf(id), LineValueOf(2), LineValueOf(nothing)}),
         Printf("GetHistoricalCounter(%u,%u,0x%p)", 7u, 2u, nothing)},
        {FormatLine("StartUp(%s,0x%08x,0x%08x)", {LineValueOf(&serial[0]), LineValueOf(nothing), LineValueOf(0x401u)}),
         Printf("StartUp(%s,0x%08x,0x%08x)", serial, 0u, 0x401u)},
        {FormatLine("StartUp(%s)", {LineValueOf(static_cast<char*>(nullptr))}), "StartUp((null))"},
        {FormatLine("SetSorterParameter(%u,%u,%u)", {LineValueOf(id), LineValueOf(parameter), LineValueOf(parameter)}),
         "SetSorterParameter(7,65535,65535)"},
        {FormatLine("SetDeviceParameters(%d,0x%08x)", {LineValueOf(id), LineValueOf(record)}),
         Printf("SetDeviceParameters(%d,0x%08x)", 7, Low(&record))},
        {FormatLine("SetGlyptorFontOverride(%u, %i)", {LineValueOf(id), LineValueOf(value)}),
         "SetGlyptorFontOverride(7, -5)"},
        {FormatLine("LedCommand(%u,0x%02x)", {LineValueOf(id), LineValueOf(5u)}), "LedCommand(7,0x05)"},
        {FormatLine("GetExtendedParameter(%u,%u,*p,%p)", {LineValueOf(id), LineValueOf(3u), LineValueOf(nothing)}),
         Printf("GetExtendedParameter(%u,%u,*p,%p)", 7u, 3u, nothing)},
        {FormatLine("GetApiErrorString(0x%08x)", {LineValueOf(&buffer[0]), LineValueOf(256)}),
         Printf("GetApiErrorString(0x%08x)", Low(buffer))},
        {FormatLine("WAITFORSTARTUP()", {}), "WAITFORSTARTUP()"},
        {FormatLine("100%% of %d", {LineValueOf(3)}), "100% of 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(EntryLine, AConversionWithoutItsArgumentShowsNothing) {
    EXPECT_EQ(FormatLine("OnLine(%d,%d)", {LineValueOf(1)}), "OnLine(1,)");
}

}  // namespace
