// Entry lines: each conversion of the format filled from the next argument.
#include "entry/EntryLine.h"

#include <cstdio>
#include <cstring>

namespace {

// One conversion "%[flags][width][.precision][length]c" at `format`; its end.
const char* ConversionEnd(const char* format) {
    // Steps over the percent sign, then takes the parts in printf's order. The tests of *p matter
    // because strchr also finds the terminating zero.
    const char* p = format + 1;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    while (*p && std::strchr("hlzjt", *p)) ++p;
    // A format that breaks off inside a conversion yields its terminator, so the caller's scan
    // never runs past the end.
    return *p ? p + 1 : p;
}

// The conversion's flags, width and precision, without its length modifier.
std::string Layout(const char* begin, const char* conversion) {
    // From "%08lx" this keeps "%08". The length must go because the integers are passed on as
    // 32-bit values, and a leftover "l" would make snprintf read a long.
    std::string layout(begin, conversion);
    while (!layout.empty() && std::strchr("hlzjt", layout.back())) layout.pop_back();
    return layout;
}

template <typename T>
void Append(std::string& out, const std::string& spec, T value) {
    // The first call only measures. The string then grows by the length plus one for snprintf's
    // terminator, and the last resize cuts that byte off.
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length) + 1);
    std::snprintf(&out[at], static_cast<size_t>(length) + 1, spec.c_str(), value);
    out.resize(at + static_cast<size_t>(length));
}

}  // namespace

std::string FormatLine(const char* format, std::initializer_list<LineValue> values) {
    std::string out;
    const LineValue* next = values.begin();
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char* end = ConversionEnd(p);
        const char conversion = end > p + 1 ? end[-1] : '\0';
        const std::string layout = Layout(p, end - 1);
        p = end;
        // With no argument left, or a lone percent sign at the end, the conversion is dropped and
        // the scan goes on.
        if (next == values.end() || !conversion) continue;
        const LineValue value = *next++;
        // An int of -1 is held sign-extended to 64 bits; its low half prints as -1 under %d and as
        // 4294967295 under %u.
        const auto low = static_cast<uint32_t>(value.bits);
        switch (conversion) {
            case 'd':
            case 'i': Append(out, layout + conversion, static_cast<int32_t>(low)); break;
            case 'u':
            case 'x':
            case 'X':
            case 'o': Append(out, layout + conversion, low); break;
            case 'c': Append(out, layout + conversion, static_cast<int>(low)); break;
            case 'p': Append(out, layout + conversion, reinterpret_cast<const void*>(value.bits)); break;
            case 's':
                // A plain integer under %s prints nothing, since its value is no address to read
                // text from.
                if (value.pointer)
                    Append(out, layout + conversion, value.bits ? reinterpret_cast<const char*>(value.bits) : "(null)");
                break;
            default: break;
        }
    }
    return out;
}
