// The page-scanner engine's application object: the Halvo branch's application object
// (halvo/entry/SorterDllApp.h) with this engine's identity, USB identity and entry limits. One
// per loaded engine library, created when the library is attached and destroyed when it is
// detached.
#pragma once

#include "halvo/entry/SorterDllApp.h"

namespace page {

class CSorterDllApp : public halvo::CSorterDllApp {
public:
    static constexpr const char* kEngineName = "LxA4Engine";

    CSorterDllApp();
};

}  // namespace page
