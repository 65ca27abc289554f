// The engine's numbered service entries for service, test and manufacturing programs, and its
// engine-level start-up and clean-up calls, as the device API library binds them by their
// mangled names (EngineExports.h).
#pragma once

#include "entry/EngineEntryPoints.h"
#include "platform/wintypes.h"

SORVEL_EXPORT int f1(uint32_t id);                         // LoadCompensationTables
SORVEL_EXPORT int f15(uint32_t id, uint32_t* photocells);  // GetPhotocellStatus
SORVEL_EXPORT int f22(uint32_t id, int first, uint32_t second, unsigned char* data, uint32_t length);
SORVEL_EXPORT int f23(uint32_t id, uint32_t value, unsigned char* data, uint32_t length);  // WriteInkJetBuffer
SORVEL_EXPORT int f24(uint32_t id, uint32_t* size);
SORVEL_EXPORT int f25(uint32_t id, uint32_t* status);  // GetSorterStatus
SORVEL_EXPORT int f26(uint32_t id, uint32_t* out);
SORVEL_EXPORT int f27(uint32_t id, uint32_t* out);
SORVEL_EXPORT int f31(uint32_t id, uint32_t side, unsigned char** buffer);
SORVEL_EXPORT int f38(uint32_t id, int setting);                                  // DOUBLEFEEDINGDETECTION
SORVEL_EXPORT int f39(uint32_t id, int* out);                                     // DOUBLEFEEDINGDETECTIONRESULT
SORVEL_EXPORT int f39(uint32_t id, unsigned char* buffer, unsigned char record);  // GETULTRASOUNDDFDRESULTS
SORVEL_EXPORT int f40(uint32_t id, int side, int start);                          // IMAGEACQUIRE
SORVEL_EXPORT int f41(uint32_t id, char* firstCharacters, int* firstValues, char* secondCharacters, int* secondValues,
                      int* count);
SORVEL_EXPORT int f42(uint32_t id, int value);                                        // INKJETPRINT
SORVEL_EXPORT int f43(uint32_t id, int* enabled);                                     // IsIQAEnabled
SORVEL_EXPORT int f44(uint32_t id, uint32_t documentId);                              // SETDOCID
SORVEL_EXPORT int f45(uint32_t id, int value, unsigned char* data, uint32_t length);  // SENDIMAGECOMPENSATION
SORVEL_EXPORT int f49(uint32_t id, char* path);                                       // UPDATEFLASH
SORVEL_EXPORT int f50(uint32_t id);                                                   // IMAGECALIBRATION
SORVEL_EXPORT int f51(uint32_t id, uint32_t duration, unsigned char* buffer, uint32_t* length);  // GETMICRSAMPLES
SORVEL_EXPORT int f51(uint32_t id, unsigned char duration, int32_t* values, int ignored);
SORVEL_EXPORT int f52(uint32_t id, unsigned char* buffer, uint32_t* length);  // READFLASH
SORVEL_EXPORT int f53(uint32_t id, unsigned char* image, uint32_t length);    // WRITEFLASH
SORVEL_EXPORT int f86(uint32_t id, uint32_t front, uint32_t rear);            // SENDDPI
SORVEL_EXPORT int f87(uint32_t id, unsigned char* tables, unsigned char front, unsigned char rear);
SORVEL_EXPORT int f88(uint32_t id);                                                          // FWSWITCHALIGN
SORVEL_EXPORT void f100();                                                                   // RELOADREGISTRYPARAMS
SORVEL_EXPORT int f104(uint32_t id);                                                         // REBOOTDEVICE
SORVEL_EXPORT int f105(uint32_t id, uint32_t index, void* buffer, uint32_t size);            // GETMANUFACTURINGDATA
SORVEL_EXPORT int f106(uint32_t id, uint32_t index, void* buffer, uint32_t size);            // SETMANUFACTURINGDATA
SORVEL_EXPORT int f107(uint32_t id, uint32_t row, void* buffer, uint32_t size);              // GETHISTORICALDATA
SORVEL_EXPORT int f108(uint32_t id, uint32_t group);                                         // RESETHISTORICALDATA
SORVEL_EXPORT int f109(uint32_t id, unsigned char value, uint32_t* buffer, uint32_t other);  // READMOTORCONTROLPARMS
SORVEL_EXPORT int f110(uint32_t id, uint32_t* buffer, uint32_t value, int other);            // READMOTORCONTROLPARMS
SORVEL_EXPORT int f111(uint32_t id, uint32_t parameter, void* value, uint32_t size);         // SETFRANKINGPARMS
SORVEL_EXPORT int f112(uint32_t id, uint32_t* first, uint32_t second, uint32_t* samples, uint32_t* count);
SORVEL_EXPORT int f113(uint32_t id, uint32_t* values, uint32_t capacity);  // GETCISCALIB
SORVEL_EXPORT int f117(uint32_t id, unsigned char* version);               // GETVERSIONBOARD
SORVEL_EXPORT int f119(uint32_t id, unsigned char* table);                 // SENDGAMMACORRECTIONLUT
SORVEL_EXPORT int f121(uint32_t id, uint16_t subCommand, unsigned char* data, uint32_t* length);
SORVEL_EXPORT int f122(uint32_t id, uint32_t subCommand, unsigned char* data, uint32_t* length);
SORVEL_EXPORT int f123(uint32_t id, double* waveform, uint32_t capacity, uint32_t* count);  // GetMicrOriginalWaveform
SORVEL_EXPORT int f127(uint32_t id, unsigned command, unsigned position, unsigned timeoutMs, uint32_t* outcome);
SORVEL_EXPORT int f128(uint32_t id, unsigned purge);  // PURGEQVTPRINTER
SORVEL_EXPORT int f129(uint32_t id, unsigned char block, uint32_t* parameter, uint32_t* value);
SORVEL_EXPORT int f134(uint32_t id, uint32_t durationMs, unsigned char* buffer, uint32_t* length);  // GETDFDSAMPLES
SORVEL_EXPORT int f135(uint32_t id, unsigned char* image, uint32_t length);   // WRITEFLASH_UNLOCKED
SORVEL_EXPORT int f136(uint32_t id, unsigned char* image, uint32_t length);   // WRITEFW_UNLOCKED
SORVEL_EXPORT int f391(uint32_t id, int flag);                                // ENABLEULTRASOUNDDFDLOGGING
SORVEL_EXPORT int f8001(uint32_t id, unsigned char* image, uint32_t length);  // WRITEFW
SORVEL_EXPORT int f8002(uint32_t id, unsigned char* image, uint32_t length);  // WRITEFPGA
SORVEL_EXPORT int f8003(uint32_t id, uint32_t* block, unsigned char kind);    // SETNEWDATA
SORVEL_EXPORT int f8004(uint32_t id, uint32_t* block, unsigned char kind);    // GETNEWDATA
SORVEL_EXPORT int f8005(uint32_t id);                                         // RESTOREFACTORYDEVICEDATA
SORVEL_EXPORT int f8006(uint32_t id, unsigned char* level, unsigned char* state, uint16_t* value);  // GETBATTERYSTATUS
SORVEL_EXPORT int ft919(uint32_t id, uint16_t subCommand, unsigned char* data, uint32_t* length);
SORVEL_EXPORT uint32_t en001(uint32_t id, uint32_t configuration, unsigned char* data, uint32_t length);

SORVEL_EXPORT void svc002(int exitInstance);  // DOCLEANUP2
