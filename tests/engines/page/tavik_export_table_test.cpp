// The Tavik engine's own exports driven over the engine's entry layer: the single value of a
// document type (types 0 to 3, indexes 0 to 134) and the code-line font override, both in
// ChangeParameters only, the state before the arguments.
#include <gtest/gtest.h>

#include <cstdint>

#include "ExportTableHost.h"
#include "tavik/entry/TavikExports.h"

namespace sorvel::test {
namespace {

uint32_t value = 0;

constexpr uint32_t kChange = kDeviceStateChangeParameters;

const ExportCase kCases[] = {
    {"SetDocProcessingParam(2,0,0,&v,4)", kChange, [] { return devfunc075(2, 0, 0, &value, 4); }, 11},
    {"SetDocProcessingParam(1,3,134,&v,4) ChangeParameters", kChange, [] { return devfunc075(1, 3, 134, &value, 4); },
     kPassed},
    {"SetDocProcessingParam(1,4,0,&v,4) ChangeParameters", kChange, [] { return devfunc075(1, 4, 0, &value, 4); }, 12},
    {"SetDocProcessingParam(1,0,135,&v,4) ChangeParameters", kChange, [] { return devfunc075(1, 0, 135, &value, 4); },
     12},
    {"SetDocProcessingParam(1,4,0,&v,4) OnLine", kDeviceStateOnLine, [] { return devfunc075(1, 4, 0, &value, 4); }, 13},
    {"SetGlyptorFontOverride(1,0) ChangeParameters", kChange, [] { return devfunc104(1, 0); }, kPassed},
    {"SetGlyptorFontOverride(1,0) OffLine", kDeviceStateOffLine, [] { return devfunc104(1, 0); }, 13},
};

TEST(TavikExportTable, EachOwnExportChecksItsStateAndArgumentsInItsOrder) { RunExportCases(kCases); }

}  // namespace
}  // namespace sorvel::test
