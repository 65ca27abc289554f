// The page-scanner engine's command of the automatic document feeder (SEND_TO_ADF), which the
// Tavik engine does not have, driven over the engine's entry layer: its identifier first, both
// reply pointers and commands 1 to 9, OffLine only.
#include <gtest/gtest.h>

#include "ExportTableHost.h"
#include "page/entry/PageExports.h"

namespace sorvel::test {
namespace {

unsigned char first = 0, second = 0;

const ExportCase kCases[] = {
    {"SEND_TO_ADF(2,0,0,null,null)", kDeviceStateOffLine, [] { return f888(2, 0, 0, nullptr, nullptr); }, 11},
    {"SEND_TO_ADF(1,0,0,&a,&b) OffLine", kDeviceStateOffLine, [] { return f888(1, 0, 0, &first, &second); }, 12},
    {"SEND_TO_ADF(1,10,0,&a,&b) OffLine", kDeviceStateOffLine, [] { return f888(1, 10, 0, &first, &second); }, 12},
    {"SEND_TO_ADF(1,1,0,null,&b) OffLine", kDeviceStateOffLine, [] { return f888(1, 1, 0, nullptr, &second); }, 12},
    {"SEND_TO_ADF(1,1,0,&a,null) OffLine", kDeviceStateOffLine, [] { return f888(1, 1, 0, &first, nullptr); }, 12},
    {"SEND_TO_ADF(1,9,0,&a,&b) OffLine", kDeviceStateOffLine, [] { return f888(1, 9, 0, &first, &second); }, kPassed},
    {"SEND_TO_ADF(1,1,0,&a,&b) OnLine", kDeviceStateOnLine, [] { return f888(1, 1, 0, &first, &second); }, 13},
    {"SEND_TO_ADF(1,0,0,&a,&b) OnLine", kDeviceStateOnLine, [] { return f888(1, 0, 0, &first, &second); }, 12},
};

TEST(PageAdfExport, ChecksItsArgumentsAndStateInItsOrder) { RunExportCases(kCases); }

}  // namespace
}  // namespace sorvel::test
