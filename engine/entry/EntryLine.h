// An entry's log line from a printf-style format and the entry's own arguments, each argument
// shown as its conversion asks: a pointer under %p as itself, under %s as its text, under %d,
// %u or %x as the low 32 bits of its address; an integer as a 32-bit value; a record passed by
// value by its address. Arguments beyond the format's conversions are not shown.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

struct LineValue {
    bool pointer;
    uint64_t bits;  // the integer, or the pointer's address
};

template <typename T>
LineValue LineValueOf(const T& value) {
    if constexpr (std::is_pointer_v<T>) return {true, reinterpret_cast<uintptr_t>(value)};
    else if constexpr (std::is_enum_v<T>) return LineValueOf(static_cast<std::underlying_type_t<T>>(value));
    else if constexpr (std::is_signed_v<T>) return {false, static_cast<uint64_t>(static_cast<int64_t>(value))};
    else if constexpr (std::is_integral_v<T>) return {false, static_cast<uint64_t>(value)};
    else return {true, reinterpret_cast<uintptr_t>(&value)};
}

std::string FormatLine(const char* format, std::initializer_list<LineValue> values);
