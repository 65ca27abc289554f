// The application object of an engine built from the page-scanner sources: the Halvo branch's
// application object (halvo/entry/SorterDllApp.h) with the identity, USB identity and entry
// limits of the engine's row (page/family/EngineRow.h). One per loaded engine library, created when the library is
// attached and destroyed when it is detached.
#pragma once

#include "halvo/entry/SorterDllApp.h"

namespace page {

class CSorterDllApp : public halvo::CSorterDllApp {
public:
    CSorterDllApp();
};

}  // namespace page
