// The engine's recognition module: the engine-wide loading of the recognition libraries (the
// OCR kit, the barcode library, the neural reader and the recognition front end) with the
// neural reader's model loading, and the operations on a device's recognition context.
//
// Every library is loaded by full path from the library folder (OCRSetLibraryPath; the engine
// library's own folder until one is set), never through the search order.
#pragma once

#include <string>

#include "common/EventLogger.h"
#include "ocr/BarcodeLibrary.h"
#include "ocr/OcrKitLibrary.h"
#include "ocr/KetraEntries.h"
#include "ocr/VarnekEntries.h"
#include "ocr/VarnekModels.h"
#include "platform/wintypes.h"
#include "settings/OcrContext.h"

// Loads the OCR kit, the barcode library and the neural reader and starts the model-loading
// thread; 1 when the names of every loaded library were bound and at
// least one of them is loaded, else 0.
int OCREngineInit();
// Loads and initialises the front end once; 0 when initialised, -1 otherwise. On success
// `frontEnd` receives the address of the front end's module handle.
int OCREngineInitialization(HMODULE** frontEnd, EventLogger::LogCallback callback);
// Stops the model loading, closes the sessions and releases what OCREngineInit loaded; the
// result of the last release, 1 also when nothing was loaded.
int OCREngineExit();
// Releases the front end; 0, or -1 when it was not initialised.
int OCRFreeEngineLibrary();
// Releases the front end's module when one is loaded, leaving its initialised state; the
// release's result, 0 when none was loaded.
int OCRFreeKetraModule();
// The parameter folder and library file of the front end, and the foreign-reader refusal flag,
// for the next OCREngineInitialization.
void OCRSetEngineConfig(const char* parameterFolder, const char* libraryFile, int refuseForeign);
// True when the configuration refuses readings through the OCR kit.
bool OCRRefusesForeignReader();

// Waits, while a loading thread exists, until it has settled the magnetic models: the engine's
// device start-up waits here.
void OCRWaitForVarnekSetUp();
// How many of the two magnetic-font models were loaded; -1 before the first loading.
int OCRMagneticFontCount();
// 1 when the neural reader's session of magnetic font 3 (E-13B) or 4 (CMC-7) is open.
int OCRIsVarnekMicrFontReady(int micrFont);
// 1 when the session of the neural reader's font 1 to 11 is open.
int OCRIsVarnekFontReady(int font);
int OCRIsVuvadLoaded();
int OCRIsSoftekLoaded();
int OCRIsKetraLoaded();
// The bound front end's identification text (null when none is bound) and its version text
// (empty when none is bound).
const char* OCRKetraIdentification();
std::string OCRGetKetraVersionString();
// The number of '?' among the first `length` characters of `text`.
int OCRCountRejects(const char* text, int length);

// The neural reader as the readings of this module use it: its entries (all null while it is
// not bound) and its sessions.
const VarnekEntries& OCRVarnek();
const CVarnekModels& OCRVarnekModels();
// The barcode kit and its shared reader instance.
CBarcodeLibrary& OCRBarcodeLibrary();
// The OCR kit and its shared field.
COcrKitLibrary& OCROcrKit();
// The front end's entries while it is bound, else null.
const KetraEntries* OCRKetra();

void OCRSetTablePath(OcrContext& context, const char* path);
// Opens the context's channel and document table; 0 ready, -1 failure.
int OCREngineStartUp(OcrContext& context);
// Closes what OCREngineStartUp opened; 0 (also when not ready), -1 when a close fails.
int OCREngineShutDown(OcrContext& context);
// Logs the front end's last error text.
void OCRLogKetraLastError(const OcrContext& context);
// Reads a code line or barcode of a zone bitmap in the library font `fontCode` into `buffer`
// (`length` bytes); a non-negative value on success, -1 when no library can read the font, -7
// for a bitmap of more than 8 bits per pixel, -8 when recognition fails.
int OCRGetCodeline(OcrContext& context, const void* bitmap, char* buffer, int length, uint32_t fontCode, int threshold,
                   uint32_t timeoutMs);
// Reads the magnetic-ink code line (font 3 E-13B, 4 CMC-7) of a BMP file in memory into
// `buffer` (`size` bytes): with the neural reader's session of the font when it is open,
// else through the front end, whose symbols below `minConfidence` become the context's reject
// symbol and whose gaps give spaces by `spaceMode` (0 none, 1 one, else by the pitch). With a
// non-zero `*orientation`, a poor first reading is tried again upside down (good: an average
// confidence of `minAverage`, at most `maxRejectPercent` rejects and `minSymbols` symbols) and
// `*orientation` tells which one stands (1 upside down). The number of symbols read, or -1.
int OCRKetraGetMicr(OcrContext& context, const void* bitmap, char* buffer, int size, int minConfidence, int font,
                    int spaceMode, uint32_t* orientation, uint32_t minAverage, uint32_t maxRejectPercent,
                    uint32_t minSymbols);
// Reads every barcode of a packed bitmap (information header, 256-entry palette, rows from byte
// 1064) in the symbologies of `fontCode` (a barcode code, or 0xC000000 for the common linear
// and two-dimensional ones); `multiple` non-zero reports more than one of a symbology. The
// number found, with a new array of that many records in `*results` when above 0 (give it back
// with OCRFreeBarcodes); -1 without the barcode library or for another code, -8 for a null
// argument, an unusable bitmap or a failed scan. `timeoutMs` is only logged.
int OCRGetBarcodes(OcrContext& context, const void* bitmap, BarcodeResult** results, uint32_t fontCode, int timeoutMs,
                   int multiple);
// Frees the `count` records of `*results` and their texts; nothing for a null array or a count
// of 0 or less.
void OCRFreeBarcodes(BarcodeResult** results, int count);
