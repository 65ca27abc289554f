// A pointer as the number that the device's log lines and call texts show ("0x%08lx").
#pragma once

#include <cstdint>

inline unsigned long Hex(const void* pointer) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}
