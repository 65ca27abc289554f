// Binds one entry point of a loaded library by name, as the type the binding declares it.
#pragma once

#include "platform/module.h"

template <typename Fn>
bool BindEntry(HMODULE module, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(GetProcAddress(module, name));
    return entry != nullptr;
}
