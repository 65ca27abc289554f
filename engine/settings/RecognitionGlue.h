// What stands between the engine and its recognition bindings: the folder their outside
// libraries are loaded from, and the forwarding of the host's log callback to the front end.
#pragma once

#include <string>

#include "common/EventLogger.h"
#include "platform/wintypes.h"

// Keeps the folder part of `path` (the engine library's path, or a folder ending in '/') as the
// library folder. A null text keeps the previous one; so does a text of 260 characters or more,
// which the folder could not hold whole (false).
bool OCRSetLibraryPath(const char* path);
// The library folder, "" until one is set.
std::string OCRGetLibraryFolder();
// The file name a library has on this system: "CorvanOCR.dll" and "CorvanOCR" give
// "libCorvanOCR.so"; a name that already ends in ".so" stays. "" for a name with a folder part.
std::string RecognitionLibraryFile(const char* name);
// Loads a library of the recognition bindings by full path from the library folder (the folder
// of the module that holds this code until one is set), never through the search order; null
// for a name with a folder part or when nothing loads.
HMODULE OCRLoadLibrary(const char* name);

// The front end's log-callback entry, as the binding finds it; null while none is bound.
using FrontEndLogEntry = int (*)(EventLogger::LogCallback callback);
void OCRSetFrontEndLogEntry(FrontEndLogEntry entry);
// Hands the host's log callback (or null) to the front end when its entry is bound; 1.
int OCRSetLogCallback(EventLogger::LogCallback callback);
