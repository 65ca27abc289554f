// The seven engine families the API library knows, by engine type: the engine library's file,
// the one-instance mutex it holds while loaded, and how its binder differs from the others.
#pragma once

#include <cstdint>

struct EngineFamily {
    int type;                 // 0 to 6
    const char* shortName;    // in the binders line of the banner
    const char* library;      // the library's file name, loaded from the engine folder
    const char* mutexName;    // the one-instance mutex
    const char* description;  // the log line of SrApiSetDeviceEngine
    bool postLoad;            // hands over the log callback and calls svc000 after binding
    bool missingIsWarning;    // a missing library is logged as a warning (no such engine here)
    bool cleansUpWithFlag;    // its clean-up entry svc002 takes the exit flag
};

inline constexpr int kEngineTypes = 7;

inline constexpr EngineFamily kEngineFamilies[kEngineTypes] = {
    {0, "Lx", "libLxEngine.so", "__KvxDll_OneInstanceTest__", "Lorix Device engine", true, false, false},
    {1, "Pb", "libPbEngine.so", "__S2SorvelDll_OneInstanceTest__", "Pemba Device engine", false, true, false},
    {2, "Hv", "libHvEngine.so", "__Halvo_OneInstanceTest__", "Halvo Device engine", true, false, false},
    {3, "Tk", "libTkEngine.so", "__Tavik_OneInstanceTest__", "Tavik Device engine", true, false, false},
    {4, "LxA4", "libLxA4Engine.so", "__LX-A4Pg_OneInstanceTest__", "Lorix Page Scanner Extension Device engine", true,
     false, false},
    {5, "HvJr", "libHvJrEngine.so", "__HalvoJr_OneInstanceTest__", "Halvo Jr Device engine", false, true, false},
    {6, "Qn", "libQnEngine.so", "__QnDll_OneInstanceTest__", "Quirn Device engine", true, false, true},
};
