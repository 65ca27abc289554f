// The one table of the engine entries that the API library binds: for each entry its slot,
// the entry's own name, the export that reaches it, its result and parameter types (the
// engine device handle first), whether each of the seven binders requires it ('R'), looks for
// it ('o') or not ('-'), in engine-type order 0 to 6, and how the export reaches it:
//   Public    a public device export, missing entry: API error 2 and a log line;
//   Service   a numbered service export, missing entry: 0 and nothing else;
//   Reported  a numbered service export that answers a missing entry as a public one does;
//   Own       an export written out by hand, or none (the API's own use).
// The binders bind the rows, the exports are made from them, and the entry's name to look
// up is made from its name and types (common/ExportNames.h). An engine family adds rows, not code.
//
// The parameter types of one row must not hold a top-level comma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SorvelAPI.h"

struct _JamDocumentData;  // the Lorix engine's jam record, passed through untouched

// clang-format off
#define SORVEL_ENGINE_ENTRIES(X) \
  /* Engine-wide entries: versions, errors, start-up, the device list, the log callback. */ \
  X(devfunc001, devfunc001, GetApiRelease, int, (char*, unsigned char), "RRRRRRR", Own) \
  X(devfunc004, devfunc004, GetApiError, int, (uint32_t*), "RRRRRRR", Own) \
  X(devfunc005, devfunc005, GetApiErrorString, int, (char*, int), "RRRRRRR", Own) \
  X(devfunc029, devfunc029, StartUp, uint32_t, (char*, HWND__*, unsigned), "RRRRRRR", Own) \
  X(devfunc030, devfunc030, ShutDown, int, (uint32_t), "RRRRRRR", Own) \
  X(devfunc071, devfunc071, GetDeviceList, int, (char (*)[11], uint32_t, uint32_t*), "RRRRRRR", Own) \
  X(devfunc090, devfunc090, SetLogCallback, int, (void (*)(char*)), "o-ooo-o", Own) \
  X(svc000, svc000, WaitForStartup, int, (), "o-ooo-o", Own) \
  X(svc001, svc001, CleanUp, void, (), "o-ooo-o", Own) \
  X(svc002, svc002, CleanUpFlag, void, (int), "------o", Own) \
  X(f54, f54, f54, int, (uint32_t, int, unsigned char, unsigned short, unsigned char), "-R-----", Own) \
  /* Public device exports. */ \
  X(devfunc032, devfunc032, ChangeParameters, int, (uint32_t), "RRRRRRR", Public) \
  X(devfunc054, devfunc054, DisableDownStreamImage, int, (uint32_t, uint32_t), "-Rooooo", Public) \
  X(devfunc064, devfunc064, EnableFranking, int, (uint32_t, uint32_t, uint32_t), "o-ooooo", Public) \
  X(devfunc036, devfunc036, FreeTrack, int, (uint32_t, unsigned char), "RRooooo", Public) \
  X(devfunc018, devfunc018, GetAvailablePockets, int, (uint32_t, unsigned char*), "RRooooo", Public) \
  X(devfunc008, devfunc008, GetDeviceError, int, (uint32_t, uint32_t*), "RRRRRRR", Public) \
  X(devfunc009, devfunc009, GetDeviceErrorString, int, (uint32_t, char*, int), "RRRRRRR", Public) \
  X(devfunc053, devfunc053, GetDeviceFeature, int, (uint32_t, uint32_t, void*, uint32_t), "oRooooo", Public) \
  X(devfunc026, devfunc026, GetDeviceParameters, int, (uint32_t, _DeviceParameters*), "Roooooo", Public) \
  X(devfunc027, devfunc027, GetDeviceState, int, (uint32_t, uint32_t*), "RRRRRRR", Public) \
  X(devfunc028, devfunc028, GetDeviceStateString, int, (uint32_t, char*, int), "RRRRRRR", Public) \
  X(devfunc082, devfunc082, GetDeviceStatus, int, (uint32_t, unsigned char*), "-----oo", Own) \
  X(devfunc073, devfunc073, GetDocInfo, int, (uint32_t, uint32_t, unsigned char*), "-R-----", Public) \
  X(devfunc072, devfunc072, GetDocsInTrack, int, (uint32_t, uint32_t*, uint32_t*, uint32_t*), "-R-----", Public) \
  X(devfunc038, devfunc038, GetDocumentLength, int, (uint32_t, uint32_t, uint32_t*), "RRRRRRR", Public) \
  X(devfunc063, devfunc063, GetDocumentType, int, (uint32_t, uint32_t, uint32_t*), "o-ooooo", Public) \
  X(devfunc055, devfunc055, GetDoubleFeedingResult, int, (uint32_t, uint32_t, int*), "-Rooooo", Public) \
  X(devfunc081, devfunc081, GetExtendedParameter, int, (uint32_t, uint32_t, uint32_t*, void*, uint32_t*), "o-o---o", Public) \
  X(devfunc102, devfunc102, GetFullPocketStatus, int, (uint32_t, uint32_t*), "------o", Public) \
  X(devfunc056, devfunc056, GetFullPocketStatus, int, (uint32_t, uint32_t*, int), "-Rooooo", Public) \
  X(devfunc003, devfunc003, GetFwVersion, int, (uint32_t, char*, unsigned char), "RRRRRRR", Public) \
  X(devfunc066, devfunc066, GetHistoricalCounter, int, (uint32_t, uint32_t, uint32_t*), "o-ooooo", Public) \
  X(devfunc069, devfunc069, GetIQALastError, int, (uint32_t, int*), "oRooooo", Public) \
  X(devfunc070, devfunc070, GetIQALastErrorString, int, (uint32_t, char*, uint32_t), "oRooooo", Public) \
  X(devfunc062, devfunc062, GetIQAResults, int, (uint32_t, uint32_t, uint32_t, uint32_t, int*), "oRooooo", Public) \
  X(devfunc068, devfunc068, GetIQAValues, int, (uint32_t, uint32_t, uint32_t, uint32_t, int*), "oRooooo", Public) \
  X(devfunc052, devfunc052, GetMagCardResult, int, (uint32_t, char*, uint32_t), "ooooooo", Public) \
  X(devfunc086, devfunc086, GetMagCardResultString, int, (uint32_t, char*, uint32_t), "o------", Public) \
  X(devfunc017, devfunc017, GetMaxDPM, int, (uint32_t, int*), "RRooooo", Public) \
  X(devfunc039, devfunc039, GetMicrCodeline, int, (uint32_t, char*, uint32_t), "RRRRRRR", Public) \
  X(devfunc106, devfunc106, GetMicrCodelineEx, int, (uint32_t, char*, uint32_t, int*, int*, int*), "o------", Public) \
  X(devfunc100, devfunc100, GetMicrPerfStrings, int, (uint32_t, uint32_t, char*, uint32_t, char*, uint32_t, char*, uint32_t), "o-o---o", Public) \
  X(devfunc105, devfunc105, GetNumericFwVersion, int, (uint32_t, uint32_t*), "--o----", Public) \
  X(devfunc040, devfunc040, GetOCRCodeline, int, (uint32_t, unsigned char*, char*, uint32_t, int, int), "RRRRRRR", Public) \
  X(devfunc051, devfunc051, GetPrinterCartridgeInfo, int, (uint32_t, int*, uint32_t*), "Roooooo", Public) \
  X(devfunc083, devfunc083, GetPrinterParam, int, (uint32_t, uint32_t, void*, uint32_t), "------o", Own) \
  X(devfunc012, devfunc012, GetSerialNumber, int, (uint32_t, char*, unsigned char), "RRRRRRR", Public) \
  X(devfunc010, devfunc010, GetSorterError, int, (uint32_t, uint32_t*), "RRRRRRR", Public) \
  X(devfunc011, devfunc011, GetSorterErrorString, int, (uint32_t, char*, int), "RRRRRRR", Public) \
  X(devfunc024, devfunc024, GetSorterParameter, int, (uint32_t, unsigned short, _AParameter*), "RRooooo", Public) \
  X(devfunc006, devfunc006, GetUsbError, int, (uint32_t, uint32_t*), "RRRRRRR", Public) \
  X(devfunc007, devfunc007, GetUsbErrorString, int, (uint32_t, char*, int), "RRRRRRR", Public) \
  X(devfunc058, devfunc058, GetVirtualEndorsementAreaProperty, int, (uint32_t, uint32_t, uint32_t, void*), "o-ooooo", Public) \
  X(devfunc033, devfunc033, IsFeederEmpty, int, (uint32_t, int*), "Roooooo", Public) \
  X(devfunc103, devfunc103, IsFeederEmpty, int, (uint32_t, uint32_t, int*), "------o", Public) \
  X(devfunc065, devfunc065, IsTrackFree, int, (uint32_t, int*), "--ooooo", Public) \
  X(devfunc031, devfunc031, OnLine, int, (uint32_t), "RRRRRRR", Public) \
  X(devfunc076, devfunc076, ProcessPage, int, (uint32_t, unsigned char*, char*), "o-ooooo", Public) \
  X(devfunc101, devfunc101, ReadAssetTag, int, (uint32_t, char**, uint32_t), "o------", Public) \
  X(devfunc049, devfunc049, ReadPrinterDropsCounter, int, (uint32_t, uint32_t*), "Roooooo", Public) \
  X(devfunc067, devfunc067, ResetHistoricalCounter, int, (uint32_t, uint32_t), "o-ooooo", Public) \
  X(devfunc050, devfunc050, ResetPrinterDropsCounter, int, (uint32_t), "Roooooo", Public) \
  X(devfunc047, devfunc047, Rs232GetLen, int, (uint32_t, unsigned char*), "Roooooo", Public) \
  X(devfunc048, devfunc048, Rs232Read, int, (uint32_t, unsigned char*, unsigned char), "Roooooo", Public) \
  X(devfunc045, devfunc045, Rs232SetBaud, int, (uint32_t, uint32_t), "Roooooo", Public) \
  X(devfunc046, devfunc046, Rs232Write, int, (uint32_t, unsigned char*, unsigned char), "Roooooo", Public) \
  X(devfunc041, devfunc041, SendPrinterData, int, (uint32_t, uint32_t, LOGFONTA, char*, uint32_t, char*, uint32_t, uint32_t), "RRooooo", Public) \
  X(devfunc085, devfunc085, ServicePrinterHead, int, (uint32_t, uint32_t), "------o", Public) \
  X(devfunc025, devfunc025, SetDeviceParameters, int, (uint32_t, _DeviceParameters), "RRRRRRR", Public) \
  X(devfunc075, devfunc075, SetDocProcessingParam, int, (uint32_t, uint32_t, uint32_t, void*, uint32_t), "---oooo", Public) \
  X(devfunc080, devfunc080, SetExtendedParameter, int, (uint32_t, uint32_t, void*, uint32_t), "o-o---o", Public) \
  X(devfunc022, devfunc022, SetFeederLimit, int, (uint32_t, unsigned char), "Roooooo", Public) \
  X(devfunc057, devfunc057, SetFeedingMode, int, (uint32_t, unsigned char), "-Rooooo", Public) \
  X(devfunc074, devfunc074, SetFrankingMode, int, (uint32_t, int, int), "o------", Public) \
  X(devfunc104, devfunc104, SetGlyptorFontOverride, int, (uint32_t, int), "o-oo--o", Public) \
  X(devfunc020, devfunc020, SetHandDropDly, int, (uint32_t, uint32_t), "Roooooo", Public) \
  X(devfunc044, devfunc044, SetImageAdjustment, int, (uint32_t, int, int, int), "Roooooo", Public) \
  X(devfunc061, devfunc061, SetIQAParameter, int, (uint32_t, uint32_t, uint32_t, uint32_t, int), "oRooooo", Public) \
  X(devfunc016, devfunc016, SetMaxDPM, int, (uint32_t, int), "RRooooo", Public) \
  X(devfunc019, devfunc019, SetMaxPocket, int, (uint32_t, unsigned char), "Roooooo", Public) \
  X(devfunc037, devfunc037, SetPocket, int, (uint32_t, uint32_t, unsigned char), "RRRRRRR", Public) \
  X(devfunc084, devfunc084, SetPrinterParam, int, (uint32_t, uint32_t, uint32_t, void*, uint32_t), "------o", Public) \
  X(devfunc021, devfunc021, SetQVTLines, int, (uint32_t, unsigned char), "Roooooo", Public) \
  X(devfunc023, devfunc023, SetSorterParameter, int, (uint32_t, unsigned short, unsigned short), "RRooooo", Public) \
  X(devfunc060, devfunc060, SetVirtualEndorsement, int, (uint32_t, uint32_t, char*, char*, uint32_t), "o-ooooo", Public) \
  X(devfunc059, devfunc059, SetVirtualEndorsementAreaProperty, int, (uint32_t, uint32_t, uint32_t, void*), "o-ooooo", Public) \
  X(devfunc034, devfunc034, StartFeeding, int, (uint32_t), "RRRRRRR", Public) \
  X(devfunc035, devfunc035, StopFeeding, int, (uint32_t), "RRRRRRR", Public) \
  /* Numbered service exports. */ \
  X(f1, f1, f1, int, (uint32_t), "Roooooo", Service) \
  X(f2, f2, f2, int, (uint32_t, unsigned char*, uint32_t), "RRRRRRR", Service) \
  X(f3, f3, f3, int, (uint32_t, unsigned char*, uint32_t), "RRRRRRR", Service) \
  X(f4, f4, f4, int, (uint32_t, int*, uint32_t), "RRRRRRR", Service) \
  X(f5, f5, f5, int, (uint32_t, int), "RRRRRRR", Service) \
  X(f6, f6, f6, int, (uint32_t, uint32_t, unsigned char*, uint32_t), "RRRRRRR", Service) \
  X(f7, f7, f7, int, (uint32_t, uint32_t, unsigned char*, uint32_t), "RRRRRRR", Service) \
  X(f8, f8, f8, int, (uint32_t, uint32_t, int, int, uint32_t), "RRRRRRR", Service) \
  X(f9, f9, f9, int, (uint32_t, uint32_t), "RRRRRRR", Service) \
  X(f10, f10, f10, int, (uint32_t, uint32_t), "RRRRRRR", Service) \
  X(f11, f11, f11, int, (uint32_t), "RRRRRRR", Service) \
  X(f12, f12, f12, int, (uint32_t, uint32_t, uint32_t), "RRRRRRR", Service) \
  X(f13, f13, f13, int, (uint32_t, uint32_t, uint32_t*), "RRRRRRR", Service) \
  X(f14, f14, f14, int, (uint32_t, uint32_t, uint32_t*), "RRRRRRR", Service) \
  X(f15, f15, f15, int, (uint32_t, uint32_t*), "Roooooo", Service) \
  X(f16, f16, f16, int, (uint32_t, uint32_t*), "RRRRRRR", Service) \
  X(f17, f17, f17, int, (uint32_t, uint32_t*), "RRRRRRR", Service) \
  X(f18, f18, f18, int, (uint32_t, unsigned char, int32_t*, int32_t*, int32_t*), "RRRRRRR", Service) \
  X(f19, f19, f19, int, (uint32_t), "RRRRRRR", Service) \
  X(f22, f22, f22, int, (uint32_t, int, uint32_t, unsigned char*, uint32_t), "Roooooo", Service) \
  X(f23, f23, f23, int, (uint32_t, uint32_t, unsigned char*, uint32_t), "Roooooo", Service) \
  X(f24, f24, f24, int, (uint32_t, uint32_t*), "Roooooo", Service) \
  X(f25, f25, f25, int, (uint32_t, uint32_t*), "Roooooo", Service) \
  X(f26, f26, f26, int, (uint32_t, uint32_t*), "Roooooo", Service) \
  X(f27, f27, f27, int, (uint32_t, uint32_t*), "Roooooo", Service) \
  X(f28, f28, f28, int, (uint32_t, uint32_t*), "RRRRRRR", Service) \
  X(f29, f29, f29, int, (uint32_t, uint32_t*, uint32_t*, uint32_t*), "-R-----", Own) \
  X(f29_lorix, f29, f29, int, (uint32_t, uint32_t*), "o------", Own) \
  X(f30, f30, f30, int, (uint32_t, uint32_t, unsigned char*), "-R-----", Own) \
  X(f30_lorix, f30, f30, int, (uint32_t, uint32_t, _JamDocumentData*), "o------", Own) \
  X(f31, f31, f31, int, (uint32_t, uint32_t, unsigned char**), "Roooooo", Service) \
  X(f37, f37, f37, int, (uint32_t, double*, uint32_t, uint32_t*), "RRRRRRR", Service) \
  X(f38, f38, f38, int, (uint32_t, int), "Roooooo", Service) \
  X(f39, f39, f39, int, (uint32_t, int*), "Roooooo", Service) \
  X(f39_records, f39, f39, int, (uint32_t, unsigned char*, unsigned char), "o-----o", Service) \
  X(f40, f40, f40, int, (uint32_t, int, int), "Roooooo", Service) \
  X(f41, f41, f41, int, (uint32_t, char*, int*, char*, int*, int*), "Roooooo", Service) \
  X(f42, f42, f42, int, (uint32_t, int), "Roooooo", Service) \
  X(f43, f43, f43, int, (uint32_t, int*), "Roooooo", Service) \
  X(f44, f44, f44, int, (uint32_t, uint32_t), "Roooooo", Service) \
  X(f45, f45, f45, int, (uint32_t, int, unsigned char*, uint32_t), "Roooooo", Service) \
  X(f49, f49, f49, int, (uint32_t, char*), "Roooooo", Service) \
  X(f50, f50, f50, int, (uint32_t), "Roooooo", Service) \
  X(f51_values, f51, f51, int, (uint32_t, unsigned char, int32_t*, int), "ooooooo", Service) \
  X(f51, f51, f51, int, (uint32_t, uint32_t, unsigned char*, uint32_t*), "Roooooo", Service) \
  X(f52, f52, f52, int, (uint32_t, unsigned char*, uint32_t*), "Roooooo", Service) \
  X(f53, f53, f53, int, (uint32_t, unsigned char*, uint32_t), "Roooooo", Service) \
  X(f55, f55, f55, int, (uint32_t, unsigned char, int), "-R-----", Service) \
  X(f56, f56, f56, int, (uint32_t, unsigned char, int), "-R-----", Service) \
  X(f57, f57, f57, int, (uint32_t, int), "-R-----", Service) \
  X(f58, f58, f58, int, (uint32_t, unsigned char, int, unsigned short), "-R-----", Service) \
  X(f59, f59, f59, int, (uint32_t, unsigned char*), "-R-----", Service) \
  X(f60, f60, f60, int, (uint32_t, unsigned char, uint32_t*), "-R-----", Service) \
  X(f61, f61, f61, int, (uint32_t, uint32_t*), "-R-----", Service) \
  X(f62, f62, f62, int, (uint32_t, uint32_t, unsigned char*, uint32_t), "-R-----", Service) \
  X(f63, f63, f63, int, (uint32_t, uint32_t, unsigned char*, uint32_t), "-R-----", Service) \
  X(f64, f64, f64, int, (uint32_t), "-R-----", Service) \
  X(f75, f75, f75, int, (uint32_t, int, _imgacqparams), "-R-----", Service) \
  X(f79, f79, f79, int, (uint32_t, uint32_t, unsigned char*), "-R-----", Service) \
  X(f80, f80, f80, int, (uint32_t, uint32_t, unsigned char*, int, unsigned char), "-R-----", Service) \
  X(f81, f81, f81, int, (uint32_t, _imgacqparams*), "-R-----", Service) \
  X(f82, f82, f82, int, (uint32_t, uint32_t*, int), "-R-----", Service) \
  X(f83, f83, f83, int, (uint32_t, int, uint32_t, unsigned char*, uint32_t, uint32_t), "-R-----", Service) \
  X(f84, f84, f84, int, (uint32_t, uint32_t, unsigned char*), "-R-----", Service) \
  X(f85, f85, f85, int, (uint32_t, unsigned char, unsigned char*, uint32_t, uint32_t*, int), "-R-----", Service) \
  X(f86, f86, f86, int, (uint32_t, uint32_t, uint32_t), "ooooooo", Service) \
  X(f87, f87, f87, int, (uint32_t, unsigned char*, unsigned char, unsigned char), "ooooooo", Service) \
  X(f88, f88, f88, int, (uint32_t), "ooooooo", Service) \
  X(f89, f89, f89, int, (uint32_t, unsigned char*), "-R-----", Service) \
  X(f90, f90, f90, int, (uint32_t, unsigned char), "-R-----", Service) \
  X(f91, f91, f91, int, (uint32_t, int, unsigned char*), "-R-----", Service) \
  X(f92, f92, f92, int, (uint32_t, int, unsigned char*), "-R-----", Service) \
  X(f93, f93, f93, int, (uint32_t, unsigned char*, int), "-R-----", Service) \
  X(f94, f94, f94, int, (uint32_t, int, unsigned char*), "-R-----", Service) \
  X(f95, f95, f95, int, (uint32_t, unsigned char*, int, unsigned char), "-R-----", Service) \
  X(f96, f96, f96, int, (uint32_t), "-R-----", Service) \
  X(f97, f97, f97, int, (uint32_t), "-R-----", Service) \
  X(f100, f100, f100, void, (), "o-----o", Own) \
  X(f101, f101, f101, int, (uint32_t), "-R-----", Service) \
  X(f104, f104, f104, int, (uint32_t), "o-ooooo", Service) \
  X(f105, f105, f105, int, (uint32_t, uint32_t, void*, uint32_t), "--ooooo", Service) \
  X(f106, f106, f106, int, (uint32_t, uint32_t, void*, uint32_t), "--ooooo", Service) \
  X(f107, f107, f107, int, (uint32_t, uint32_t, void*, uint32_t), "--ooooo", Service) \
  X(f108, f108, f108, int, (uint32_t, uint32_t), "--ooooo", Service) \
  X(f109, f109, f109, int, (uint32_t, unsigned char, uint32_t*, uint32_t), "--ooooo", Service) \
  X(f110, f110, f110, int, (uint32_t, uint32_t*, uint32_t, int), "--ooooo", Service) \
  X(f111, f111, f111, int, (uint32_t, uint32_t, void*, uint32_t), "--ooooo", Service) \
  X(f112, f112, f112, int, (uint32_t, uint32_t*, uint32_t, uint32_t*, uint32_t*), "--ooooo", Service) \
  X(f113, f113, f113, int, (uint32_t, uint32_t*, uint32_t), "--ooooo", Service) \
  X(f115, f115, f115, int, (uint32_t, uint32_t*), "o------", Service) \
  X(f116, f116, f116, int, (uint32_t, unsigned char*), "o------", Service) \
  X(f117, f117, f117, int, (uint32_t, unsigned char*), "o-----o", Service) \
  X(f118, f118, f118, int, (uint32_t, unsigned char*), "o------", Service) \
  X(f119, f119, f119, int, (uint32_t, unsigned char*), "o-----o", Service) \
  X(f121, f121, f121, int, (uint32_t, unsigned short, unsigned char*, uint32_t*), "------R", Service) \
  X(f122, f122, f122, int, (uint32_t, uint32_t, unsigned char*, uint32_t*), "------R", Service) \
  X(f123, f123, f123, int, (uint32_t, double*, uint32_t, uint32_t*), "ooooooo", Service) \
  X(f124, f124, f124, int, (uint32_t, unsigned char*, unsigned char), "o------", Service) \
  X(f125, f125, f125, int, (uint32_t, uint32_t, void*, uint32_t), "o------", Service) \
  X(f126, f126, f126, int, (uint32_t, char*, uint32_t), "o------", Service) \
  X(f127, f127, f127, int, (uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*), "------o", Reported) \
  X(f128, f128, f128, int, (uint32_t, uint32_t), "------o", Reported) \
  X(f129, f129, f129, int, (uint32_t, unsigned char, uint32_t*, uint32_t*), "------o", Service) \
  X(f130, f130, f130, int, (uint32_t, char*, unsigned char), "------o", Reported) \
  X(f131, f131, f131, int, (uint32_t, unsigned char, unsigned char), "------o", Reported) \
  X(f132, f132, f132, int, (uint32_t, uint32_t, uint32_t*), "------o", Reported) \
  X(f133, f133, f133, int, (uint32_t, unsigned short, unsigned short, unsigned char*, uint32_t), "--o----", Service) \
  X(f134, f134, f134, int, (uint32_t, uint32_t, unsigned char*, uint32_t*), "------o", Service) \
  X(f135, f135, f135, int, (uint32_t, unsigned char*, uint32_t), "------o", Service) \
  X(f136, f136, f136, int, (uint32_t, unsigned char*, uint32_t), "------o", Service) \
  X(f391, f391, f391, int, (uint32_t, int), "------o", Service) \
  X(f888, f888, f888, int, (uint32_t, unsigned char, unsigned char, unsigned char*, unsigned char*), "----o--", Service) \
  X(f8001, f8001, f8001, int, (uint32_t, unsigned char*, uint32_t), "-----oo", Service) \
  X(f8002, f8002, f8002, int, (uint32_t, unsigned char*, uint32_t), "-----oo", Service) \
  X(f8003, f8003, f8003, int, (uint32_t, uint32_t*, unsigned char), "-----oo", Service) \
  X(f8004, f8004, f8004, int, (uint32_t, uint32_t*, unsigned char), "-----oo", Service) \
  X(f8005, f8005, f8005, int, (uint32_t), "-----oo", Service) \
  X(f8006, f8006, f8006, int, (uint32_t, unsigned char*, unsigned char*, unsigned short*), "-----o-", Service) \
  X(en001, en001, en001, uint32_t, (uint32_t, uint32_t, unsigned char*, uint32_t), "------o", Service) \
  X(ft919, ft919, ft919, int, (uint32_t, unsigned short, unsigned char*, uint32_t*), "------R", Service)
// clang-format on

// How an export reaches its entry (see the top of this file).
enum class EntryDoor { Public, Service, Reported, Own };

// The slots of the binders' entry tables, in table order.
enum class Slot : size_t {
#define SORVEL_SLOT(slot, entry, exportName, result, parameters, marks, door) slot,
    SORVEL_ENGINE_ENTRIES(SORVEL_SLOT)
#undef SORVEL_SLOT
        Count
};
inline constexpr size_t kSlots = static_cast<size_t>(Slot::Count);

// The function type of the entry in a slot.
template <Slot S>
struct SlotFunction;
#define SORVEL_SLOT_FUNCTION(slot, entry, exportName, result, parameters, marks, door) \
    template <>                                                                        \
    struct SlotFunction<Slot::slot> {                                                  \
        using Type = result parameters;                                                \
    };
SORVEL_ENGINE_ENTRIES(SORVEL_SLOT_FUNCTION)
#undef SORVEL_SLOT_FUNCTION
template <Slot S>
using SlotFn = typename SlotFunction<S>::Type*;

template <typename F>
struct FunctionResult;
template <typename R, typename... P>
struct FunctionResult<R(P...)> {
    using Type = R;
};
// The result type of the entry in a slot.
template <Slot S>
using SlotResult = typename FunctionResult<typename SlotFunction<S>::Type>::Type;

// How the export of each slot reaches it, and the entry's own name, by slot.
inline constexpr EntryDoor kSlotDoors[kSlots] = {
#define SORVEL_SLOT_DOOR(slot, entry, exportName, result, parameters, marks, door) EntryDoor::door,
    SORVEL_ENGINE_ENTRIES(SORVEL_SLOT_DOOR)
#undef SORVEL_SLOT_DOOR
};
inline constexpr const char* kSlotEntryNames[kSlots] = {
#define SORVEL_SLOT_NAME(slot, entry, exportName, result, parameters, marks, door) #entry,
    SORVEL_ENGINE_ENTRIES(SORVEL_SLOT_NAME)
#undef SORVEL_SLOT_NAME
};

// One row of the table as data.
struct EntryRow {
    Slot slot;
    const char* entry;         // the engine entry's own name
    const char* exportName;    // the export that reaches it
    const char* marks;         // 'R', 'o' or '-' for engine types 0 to 6
    const char* (*mangled)();  // the name the engine exports it under
};

// The rows, in table order (kEntryRows[i].slot is Slot i).
extern const EntryRow kEntryRows[kSlots];
