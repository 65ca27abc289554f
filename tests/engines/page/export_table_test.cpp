// The device entries of an engine built from the page-scanner sources (this program is built
// once per engine) driven in the test's own process over the engine's entry layer: for each
// export, arguments and state, the result and the API error, so that every export's argument
// checks and their order against the identifier, the device object and the state are seen; an
// entry without action in the engine answers 0 with the API error as it was. The Tavik's records
// end one index and one row earlier (no feeder word, no feeder jams).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ExportTableHost.h"
#include "PageSourcesEngine.h"
#include "device/DeviceState.h"
#include "halvo/entry/BranchExports.h"
#include "halvo/entry/HalvoExports.h"
#include "page/entry/PageExports.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

// The last index of the manufacturing, franking and stamp records and the last historical row.
constexpr uint32_t kLastIndex = kTavik ? 26 : 27;
constexpr uint32_t kLastRow = kTavik ? 38 : 39;

uint32_t u32 = 0;
int i32 = 0;
unsigned char byte = 0;
unsigned char* image = nullptr;
unsigned char buffer[512];
uint32_t values[11];
char text[256];
char empty[1] = "";
int32_t samples[4];
const LOGFONTA font{};

constexpr uint32_t kChange = kDeviceStateChangeParameters;
constexpr uint32_t kOnLine = kDeviceStateOnLine;
constexpr uint32_t kOffLine = kDeviceStateOffLine;
constexpr uint32_t kStandBy = kDeviceStateStandBy;
constexpr uint32_t kFeeding = kDeviceStateFeeding;

const ExportCase kCases[] = {
    // The identifier and the device object come first, whatever the arguments.
    {"ReadPrinterDropsCounter(0,null)", kOnLine, [] { return devfunc049(0, nullptr); }, 10},
    {"ReadPrinterDropsCounter(33,null)", kOnLine, [] { return devfunc049(33, nullptr); }, 10},
    {"ReadPrinterDropsCounter(2,null)", kOnLine, [] { return devfunc049(2, nullptr); }, 11},
    {"GETCISCALIB(0,null,0)", kOnLine, [] { return f113(0, nullptr, 0); }, 10},
    // ReadPrinterDropsCounter: OnLine or OffLine, the state before the pointer.
    {"ReadPrinterDropsCounter(1,null) OnLine", kOnLine, [] { return devfunc049(1, nullptr); }, 12},
    {"ReadPrinterDropsCounter(1,null) ChangeParameters", kChange, [] { return devfunc049(1, nullptr); }, 13},
    {"ReadPrinterDropsCounter(1,&n) OffLine", kOffLine, [] { return devfunc049(1, &u32); }, kPassed14},
    {"ResetPrinterDropsCounter(1) OnLine", kOnLine, [] { return devfunc050(1); }, kPassed14},
    {"ResetPrinterDropsCounter(1) Feeding", kFeeding, [] { return devfunc050(1); }, 13},
    // GetPrinterCartridgeInfo hands its pointers on unchecked.
    {"GetPrinterCartridgeInfo(1,null,null) OffLine", kOffLine, [] { return devfunc051(1, nullptr, nullptr); },
     kPassed14},
    {"GetPrinterCartridgeInfo(1,&i,&n) ChangeParameters", kChange, [] { return devfunc051(1, &i32, &u32); }, 13},
    // GetHistoricalCounter: indexes 0..3, the arguments before the state.
    {"GetHistoricalCounter(1,3,&n) OnLine", kOnLine, [] { return devfunc066(1, 3, &u32); }, kPassed14},
    {"GetHistoricalCounter(1,4,&n) OnLine", kOnLine, [] { return devfunc066(1, 4, &u32); }, 12},
    {"GetHistoricalCounter(1,0,null) OnLine", kOnLine, [] { return devfunc066(1, 0, nullptr); }, 12},
    {"GetHistoricalCounter(1,4,&n) Feeding", kFeeding, [] { return devfunc066(1, 4, &u32); }, 12},
    {"GetHistoricalCounter(1,0,&n) Feeding", kFeeding, [] { return devfunc066(1, 0, &u32); }, 13},
    // GetDeviceErrorString: a buffer of 256 in any state.
    {"GetDeviceErrorString(1,text,255)", kOnLine, [] { return devfunc009(1, text, 255); }, 12},
    {"GetDeviceErrorString(1,null,256)", kOnLine, [] { return devfunc009(1, nullptr, 256); }, 12},
    {"GetDeviceErrorString(1,text,256) Locked", kDeviceStateLocked, [] { return devfunc009(1, text, 256); }, kPassed14},
    // SetPhotocellDac and GetPhotocellDac: photocells 0..8, levels 0..220, OffLine only.
    {"SetPhotocellDac(1,8,220) OffLine", kOffLine, [] { return f12(1, 8, 220); }, kPassed14},
    {"SetPhotocellDac(1,9,0) OffLine", kOffLine, [] { return f12(1, 9, 0); }, 12},
    {"SetPhotocellDac(1,0,221) OffLine", kOffLine, [] { return f12(1, 0, 221); }, 12},
    {"SetPhotocellDac(1,9,0) OnLine", kOnLine, [] { return f12(1, 9, 0); }, 12},
    {"SetPhotocellDac(1,8,220) OnLine", kOnLine, [] { return f12(1, 8, 220); }, 13},
    {"GetPhotocellDac(1,8,&n) OffLine", kOffLine, [] { return f13(1, 8, &u32); }, kPassed14},
    {"GetPhotocellDac(1,9,&n) OffLine", kOffLine, [] { return f13(1, 9, &u32); }, 12},
    {"GetPhotocellDac(1,0,null) OffLine", kOffLine, [] { return f13(1, 0, nullptr); }, 12},
    {"GetPhotocellDac(1,0,&n) ChangeParameters", kChange, [] { return f13(1, 0, &u32); }, 13},
    // f31: the image pointer, then ChangeParameters, OnLine, OffLine or Feeding.
    {"f31(1,1,null) Feeding", kFeeding, [] { return f31(1, 1, nullptr); }, 12},
    {"f31(1,1,&image) Feeding", kFeeding, [] { return f31(1, 1, &image); }, kPassed14},
    {"f31(1,2,&image) StandBy", kStandBy, [] { return f31(1, 2, &image); }, 13},
    // READFLASH: both pointers, then ChangeParameters, OnLine or OffLine.
    {"READFLASH(1,buffer,null) ChangeParameters", kChange, [] { return f52(1, buffer, nullptr); }, 12},
    {"READFLASH(1,null,&n) ChangeParameters", kChange, [] { return f52(1, nullptr, &u32); }, 12},
    {"READFLASH(1,buffer,&n) ChangeParameters", kChange, [] { return f52(1, buffer, &u32); }, kPassed},
    {"READFLASH(1,buffer,&n) Feeding", kFeeding, [] { return f52(1, buffer, &u32); }, 13},
    // SENDCOMPENSATIONTABLES checks nothing but the state.
    {"SENDCOMPENSATIONTABLES(1,null,0,0) OnLine", kOnLine, [] { return f87(1, nullptr, 0, 0); }, kPassed},
    {"SENDCOMPENSATIONTABLES(1,buffer,1,2) Feeding", kFeeding, [] { return f87(1, buffer, 1, 2); }, 13},
    // The three indexed records: index 0 to the last, a buffer, a size; the arguments before the
    // state.
    {"GETMANUFACTURINGDATA(1,last,buffer,1) OffLine", kOffLine, [] { return f105(1, kLastIndex, buffer, 1); }, kPassed},
    {"GETMANUFACTURINGDATA(1,last+1,buffer,1) OffLine", kOffLine, [] { return f105(1, kLastIndex + 1, buffer, 1); },
     12},
    {"GETMANUFACTURINGDATA(1,0,null,1) OffLine", kOffLine, [] { return f105(1, 0, nullptr, 1); }, 12},
    {"GETMANUFACTURINGDATA(1,0,buffer,0) OffLine", kOffLine, [] { return f105(1, 0, buffer, 0); }, 12},
    {"GETMANUFACTURINGDATA(1,last+1,buffer,1) Feeding", kFeeding, [] { return f105(1, kLastIndex + 1, buffer, 1); },
     12},
    {"GETMANUFACTURINGDATA(1,0,buffer,1) Feeding", kFeeding, [] { return f105(1, 0, buffer, 1); }, 13},
    {"SETMANUFACTURINGDATA(1,last,buffer,4) ChangeParameters", kChange, [] { return f106(1, kLastIndex, buffer, 4); },
     kPassed},
    {"SETMANUFACTURINGDATA(1,last+1,buffer,4) ChangeParameters", kChange,
     [] { return f106(1, kLastIndex + 1, buffer, 4); }, 12},
    {"SETFRANKINGPARMS(1,last+1,buffer,4) OnLine", kOnLine, [] { return f111(1, kLastIndex + 1, buffer, 4); }, 12},
    {"SETMANUFACTURINGDATA(1,0,buffer,4) StandBy", kStandBy, [] { return f106(1, 0, buffer, 4); }, 13},
    {"SETFRANKINGPARMS(1,0,buffer,4) OnLine", kOnLine, [] { return f111(1, 0, buffer, 4); }, kPassed},
    {"SETFRANKINGPARMS(1,0,buffer,0) OnLine", kOnLine, [] { return f111(1, 0, buffer, 0); }, 12},
    {"SETFRANKINGPARMS(1,0,buffer,4) Feeding", kFeeding, [] { return f111(1, 0, buffer, 4); }, 13},
    // GETCISCALIB: room for the eleven values.
    {"GETCISCALIB(1,values,10) OffLine", kOffLine, [] { return f113(1, values, 10); }, 12},
    {"GETCISCALIB(1,null,11) OffLine", kOffLine, [] { return f113(1, nullptr, 11); }, 12},
    {"GETCISCALIB(1,values,11) OffLine", kOffLine, [] { return f113(1, values, 11); }, kPassed14},
    {"GETCISCALIB(1,values,11) Feeding", kFeeding, [] { return f113(1, values, 11); }, 13},
    // OnLine and ChangeParameters from ChangeParameters, OnLine or OffLine only.
    {"OnLine(1) Feeding", kFeeding, [] { return devfunc031(1); }, 13},
    {"OnLine(1) StandBy", kStandBy, [] { return devfunc031(1); }, 13},
    {"OnLine(1) ChangeParameters", kChange, [] { return devfunc031(1); }, kPassed14},
    {"ChangeParameters(1) OffLine", kOffLine, [] { return devfunc032(1); }, kPassed14},
    {"ChangeParameters(1) Locked", kDeviceStateLocked, [] { return devfunc032(1); }, 13},
    // SendPrinterData: OnLine or Feeding first, then flags 0, positions within 230 mm and 74 rows,
    // a named bitmap file or one in memory.
    {"SendPrinterData(0,...)", kOnLine, [] { return devfunc041(0, 0, font, text, 0, nullptr, 0, 0); }, 10},
    {"SendPrinterData(1,1,...) OffLine", kOffLine, [] { return devfunc041(1, 1, font, text, 0, nullptr, 0, 0); }, 13},
    {"SendPrinterData(1,1,...) OnLine", kOnLine, [] { return devfunc041(1, 1, font, text, 0, nullptr, 0, 0); }, 12},
    {"SendPrinterData(1,0,text@231) Feeding", kFeeding, [] { return devfunc041(1, 0, font, text, 231, nullptr, 0, 0); },
     12},
    {"SendPrinterData(1,0,text@230) Feeding", kFeeding, [] { return devfunc041(1, 0, font, text, 230, nullptr, 0, 0); },
     kPassed},
    {"SendPrinterData(1,0,bitmap@231) OnLine", kOnLine, [] { return devfunc041(1, 0, font, nullptr, 0, text, 231, 1); },
     12},
    {"SendPrinterData(1,0,bitmap@75 rows) OnLine", kOnLine,
     [] { return devfunc041(1, 0, font, nullptr, 0, text, 75u << 16, 1); }, 12},
    {"SendPrinterData(1,0,file \"\") OnLine", kOnLine, [] { return devfunc041(1, 0, font, nullptr, 0, empty, 0, 0); },
     12},
    {"SendPrinterData(1,0,source 2) OnLine", kOnLine, [] { return devfunc041(1, 0, font, nullptr, 0, text, 0, 2); },
     12},
    {"SendPrinterData(1,0,bitmap@230,74 rows) OnLine", kOnLine,
     [] { return devfunc041(1, 0, font, text, 0, text, 74u << 16 | 230, 1); }, kPassed},
    // The entries without action: their checks and states, then 0 with the API error as it was.
    {"LoadCompensationTables(1) OffLine", kOffLine, [] { return f1(1); }, kPassed},
    {"LoadCompensationTables(1) OnLine", kOnLine, [] { return f1(1); }, 13},
    {"f26(1,null) Locked", kDeviceStateLocked, [] { return f26(1, nullptr); }, 12},
    {"f26(1,&n) Locked", kDeviceStateLocked, [] { return f26(1, &u32); }, kPassed},
    {"f27(1,null) Feeding", kFeeding, [] { return f27(1, nullptr); }, kPassed},
    {"f22(1,...) StandBy", kStandBy, [] { return f22(1, 0, 0, nullptr, 0); }, kPassed},
    {"WriteInkJetBuffer(1,...) Feeding", kFeeding, [] { return f23(1, 0, buffer, 4); }, kPassed},
    {"DOUBLEFEEDINGDETECTION(1,1) Locked", kDeviceStateLocked, [] { return f38(1, 1); }, kPassed},
    {"DOUBLEFEEDINGDETECTIONRESULT(1,null) OnLine", kOnLine, [] { return f39(1, static_cast<int*>(nullptr)); },
     kPassed},
    {"GETULTRASOUNDDFD(1,buffer,4) Feeding", kFeeding, [] { return f39(1, buffer, byte); }, kPassed},
    {"IMAGEACQUIRE(1,1,1) OffLine", kOffLine, [] { return f40(1, 1, 1); }, kPassed},
    {"INKJETPRINT(1,1) OnLine", kOnLine, [] { return f42(1, 1); }, kPassed},
    {"SENDIMAGECOMPENSATION(1,0,null,0) ChangeParameters", kChange, [] { return f45(1, 0, nullptr, 0); }, kPassed},
    {"FWSWITCHALIGN(1) StandBy", kStandBy, [] { return f88(1); }, kPassed},
    {"FWSWITCHALIGN(33)", kStandBy, [] { return f88(33); }, 10},
    // GetPhotocellStatus: the pointer, then OffLine only.
    {"GetPhotocellStatus(1,null) OnLine", kOnLine, [] { return f15(1, nullptr); }, 12},
    {"GetPhotocellStatus(1,&n) OnLine", kOnLine, [] { return f15(1, &u32); }, 13},
    {"GetPhotocellStatus(1,&n) OffLine", kOffLine, [] { return f15(1, &u32); }, kPassed14},
    // The magnetic transfer's byte count in any state; the sorter status while idle.
    {"f24(1,null) Feeding", kFeeding, [] { return f24(1, nullptr); }, 12},
    {"f24(1,&n) Locked", kDeviceStateLocked, [] { return f24(1, &u32); }, kPassed14},
    {"GetSorterStatus(1,&n) Feeding", kFeeding, [] { return f25(1, &u32); }, 13},
    {"GetSorterStatus(1,null) Feeding", kFeeding, [] { return f25(1, nullptr); }, 12},
    {"GetSorterStatus(1,&n) ChangeParameters", kChange, [] { return f25(1, &u32); }, kPassed14},
    // The trained recogniser's results: five outputs, any state, no API error of its own.
    {"f41(1,text,&i,text,&i,null) OnLine", kOnLine, [] { return f41(1, text, &i32, text, &i32, nullptr); }, 12},
    {"f41(1,null,&i,text,&i,&i) OnLine", kOnLine, [] { return f41(1, nullptr, &i32, text, &i32, &i32); }, 12},
    {"f41(1,text,&i,text,&i,&i) Locked", kDeviceStateLocked, [] { return f41(1, text, &i32, text, &i32, &i32); },
     kPassed},
    // SETDOCID: a document identifier, OnLine only.
    {"SETDOCID(1,0) OnLine", kOnLine, [] { return f44(1, 0); }, 12},
    {"SETDOCID(1,5) OffLine", kOffLine, [] { return f44(1, 5); }, 13},
    {"SETDOCID(1,5) OnLine", kOnLine, [] { return f44(1, 5); }, kPassed14},
    // The flash update from a file, the flash write and the image calibration while idle.
    {"UPDATEFLASH(1,null) OnLine", kOnLine, [] { return f49(1, nullptr); }, 12},
    {"UPDATEFLASH(1,path) Feeding", kFeeding, [] { return f49(1, text); }, 13},
    {"UPDATEFLASH(1,path) OffLine", kOffLine, [] { return f49(1, text); }, kPassed},
    {"WRITEFLASH(1,null,4) OnLine", kOnLine, [] { return f53(1, nullptr, 4); }, 12},
    {"WRITEFLASH(1,buffer,0) OnLine", kOnLine, [] { return f53(1, buffer, 0); }, 12},
    {"WRITEFLASH(1,buffer,4) StandBy", kStandBy, [] { return f53(1, buffer, 4); }, 13},
    {"WRITEFLASH(1,buffer,4) OnLine", kOnLine, [] { return f53(1, buffer, 4); }, kPassed},
    {"IMAGECALIBRATION(1) ChangeParameters", kChange, [] { return f50(1); }, kPassed},
    {"IMAGECALIBRATION(1) Feeding", kFeeding, [] { return f50(1); }, 13},
    // The magnetic samples: 1 to 500 steps, a buffer and its length; OffLine only.
    {"GETMICRSAMPLES(1,0,buffer,&n) OffLine", kOffLine, [] { return f51(1, 0u, buffer, &u32); }, 12},
    {"GETMICRSAMPLES(1,501,buffer,&n) OffLine", kOffLine, [] { return f51(1, 501u, buffer, &u32); }, 12},
    {"GETMICRSAMPLES(1,1,null,&n) OffLine", kOffLine, [] { return f51(1, 1u, nullptr, &u32); }, 12},
    {"GETMICRSAMPLES(1,1,buffer,null) OnLine", kOnLine, [] { return f51(1, 1u, buffer, nullptr); }, 12},
    {"GETMICRSAMPLES(1,500,buffer,&n) OnLine", kOnLine, [] { return f51(1, 500u, buffer, &u32); }, 13},
    {"GETMICRSAMPLES(1,500,buffer,&n) OffLine", kOffLine, [] { return f51(1, 500u, buffer, &u32); }, kPassed14},
    {"f51(1,1,null,0) OffLine", kOffLine, [] { return f51(1, byte, static_cast<int32_t*>(nullptr), 0); }, 12},
    {"f51(1,1,values,0) Feeding", kFeeding, [] { return f51(1, byte, samples, 0); }, 13},
    {"f51(1,1,values,0) OffLine", kOffLine, [] { return f51(1, byte, samples, 0); }, kPassed14},
    // The resolutions and the reboot while idle.
    {"SENDDPI(1,300,300) OnLine", kOnLine, [] { return f86(1, 300, 300); }, kPassed},
    {"SENDDPI(1,300,300) Feeding", kFeeding, [] { return f86(1, 300, 300); }, 13},
    {"f104(1) OffLine", kOffLine, [] { return f104(1); }, kPassed14},
    {"f104(1) Locked", kDeviceStateLocked, [] { return f104(1); }, 13},
    // The historical block: rows 0 to the last and three counter groups.
    {"GETHISTORICALDATA(1,last,buffer,4) OnLine", kOnLine, [] { return f107(1, kLastRow, buffer, 4); }, kPassed},
    {"GETHISTORICALDATA(1,last+1,buffer,4) OnLine", kOnLine, [] { return f107(1, kLastRow + 1, buffer, 4); }, 12},
    {"GETHISTORICALDATA(1,0,null,4) OnLine", kOnLine, [] { return f107(1, 0, nullptr, 4); }, 12},
    {"GETHISTORICALDATA(1,0,buffer,0) OnLine", kOnLine, [] { return f107(1, 0, buffer, 0); }, 12},
    {"GETHISTORICALDATA(1,0,buffer,4) Feeding", kFeeding, [] { return f107(1, 0, buffer, 4); }, 13},
    {"RESETHISTORICALDATA(1,2) OffLine", kOffLine, [] { return f108(1, 2); }, kPassed},
    {"RESETHISTORICALDATA(1,3) OffLine", kOffLine, [] { return f108(1, 3); }, 12},
    // The motor-control tables and statistics.
    {"READMOTORCONTROLPARMS(1,null,4) OnLine", kOnLine, [] { return f109(1, 0, nullptr, 4); }, 12},
    {"READMOTORCONTROLPARMS(1,values,4) ChangeParameters", kChange, [] { return f109(1, 0, values, 4); }, kPassed},
    {"SENDMOTORCONTROLPARMS(1,null,4,1) OnLine", kOnLine, [] { return f110(1, nullptr, 4, 1); }, 12},
    {"SENDMOTORCONTROLPARMS(1,values,4,1) Feeding", kFeeding, [] { return f110(1, values, 4, 1); }, 13},
    {"GETMOTORSTATS(1,values,4,&n,null) OnLine", kOnLine, [] { return f112(1, values, 4, &u32, nullptr); }, 12},
    {"GETMOTORSTATS(1,values,4,&n,&n) OnLine", kOnLine, [] { return f112(1, values, 4, &u32, &u32); }, kPassed14},
};

TEST(PageExportTable, EachExportChecksItsArgumentsAndStateInItsOrder) { RunExportCases(kCases); }

TEST(PageExportTable, IsIqaEnabledAnswersThatAnalysisCanBeUsedWhileIdleOrFeeding) {
    TestFolders folders;
    OneDeviceApp app;
    for (const uint32_t state : {kChange, kOnLine, kOffLine, kFeeding}) {
        SCOPED_TRACE(state);
        app.device.state = state;
        int enabled = 0;
        EXPECT_EQ(f43(1, &enabled), 1);
        EXPECT_EQ(enabled, 1);
    }
    app.device.state = kStandBy;
    int enabled = 0;
    EXPECT_EQ(f43(1, &enabled), 0);
    EXPECT_EQ(app.GetApiError(), 13u);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(f43(1, nullptr), 0);
    EXPECT_EQ(app.GetApiError(), 12u);
}

}  // namespace
}  // namespace sorvel::test
