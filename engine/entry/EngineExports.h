// The one table of the engine's export names: each entry point under its mangled name, the
// name by which the device API library binds it.
#pragma once

struct EngineExport {
    const char* entry;    // the entry point's own name
    const char* mangled;  // the name it is exported and bound under
};

inline constexpr EngineExport kEngineExports[] = {
    {"devfunc001", "_Z10devfunc001Pch"},
    {"devfunc003", "_Z10devfunc003jPch"},
    {"f130", "_Z4f130jPch"},
    {"devfunc004", "_Z10devfunc004Pj"},
    {"devfunc005", "_Z10devfunc005Pci"},
    {"devfunc006", "_Z10devfunc006jPj"},
    {"devfunc007", "_Z10devfunc007jPci"},
    {"devfunc008", "_Z10devfunc008jPj"},
    {"devfunc009", "_Z10devfunc009jPci"},
    {"devfunc010", "_Z10devfunc010jPj"},
    {"devfunc011", "_Z10devfunc011jPci"},
    {"devfunc012", "_Z10devfunc012jPch"},
    {"devfunc029", "_Z10devfunc029PcP6HWND__j"},
    {"devfunc030", "_Z10devfunc030j"},
    {"devfunc071", "_Z10devfunc071PA11_cjPj"},
    {"devfunc090", "_Z10devfunc090PFvPcE"},
    {"svc000", "_Z6svc000v"},
    {"svc001", "_Z6svc001v"},
    {"svc002", "_Z6svc002i"},
};
