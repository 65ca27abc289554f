// The engine-wide loading of the recognition libraries (the OCR kit, the barcode library, the
// neural reader and the recognition front end) and the start-up of a device's recognition
// context.
//
// This build binds none of their entry points yet: each library is looked for by full path in
// the library folder, and one that is found is released again as a library whose entries
// could not be bound. Every reading therefore answers "not available", no model-loading thread
// runs, and the magnetic-font count is 0 once loading was tried.
#pragma once

#include "common/EventLogger.h"
#include "platform/wintypes.h"
#include "settings/OcrContext.h"

// Loads the OCR kit, the barcode library and the neural reader and creates the set-up event;
// 1 when at least one of them is usable, else 0.
int OCREngineInit();
// Loads and initialises the front end once; 0 when initialised, -1 otherwise. On success
// `frontEnd` receives the address of the front end's module handle.
int OCREngineInitialization(HMODULE** frontEnd, EventLogger::LogCallback callback);
// Releases what OCREngineInit loaded; 1 also when nothing was loaded.
int OCREngineExit();
// Releases the front end; 0, or -1 when it was not initialised.
int OCRFreeEngineLibrary();
// The parameter folder and library file of the front end, and the foreign-reader refusal flag,
// for the next OCREngineInitialization.
void OCRSetEngineConfig(const char* parameterFolder, const char* libraryFile, int refuseForeign);

// The event that the engine's device start-up waits on while the models load, and whether the
// loading thread exists; null and false when no thread was started.
HANDLE OCRVarnekSetUpEvent();
bool OCRVarnekLoadThreadExists();
// How many of the two magnetic-font models were loaded; -1 before the first loading.
int OCRMagneticFontCount();

void OCRSetTablePath(OcrContext& context, const char* path);
// Opens the context's channel and document table; 0 ready, -1 failure.
int OCREngineStartUp(OcrContext& context);
// Closes what OCREngineStartUp opened; 0 (also when not ready).
int OCREngineShutDown(OcrContext& context);
// Reads a code line or barcode of a zone bitmap in the library font `fontCode` into `buffer`
// (`length` bytes); a non-negative value on success, -1 when no library can read the font, -7
// for a bitmap of more than 8 bits per pixel, -8 when recognition fails. With no library
// bound: -1 and an empty buffer.
int OCRGetCodeline(OcrContext& context, const void* bitmap, char* buffer, int length, uint32_t fontCode,
                   int threshold, uint32_t timeoutMs);
