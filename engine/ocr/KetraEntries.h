// The entry points of the recognition front end (libCorvanOCR.so), bound by name: those of the
// code-line reading and those of the image-quality checks.
#pragma once

#include "corvanocr/KetraRC.h"
#include "platform/wintypes.h"

struct KetraEntries {
    decltype(&KetraRC_Init) init = nullptr;
    decltype(&KetraRC_OpenChannel) openChannel = nullptr;
    decltype(&KetraRC_OpenDocumentTable) openDocumentTable = nullptr;
    decltype(&KetraRC_CloseChannel) closeChannel = nullptr;
    decltype(&KetraRC_GetDefaultDocument) getDefaultDocument = nullptr;
    decltype(&KetraRC_CloseDocumentTable) closeDocumentTable = nullptr;
    decltype(&KetraRC_GetInputDocumentAdd) getInputDocumentAdd = nullptr;
    decltype(&KetraRC_DefineImageBmpMemory) defineImageBmpMemory = nullptr;
    decltype(&KetraRC_OpenRequest) openRequest = nullptr;
    decltype(&KetraRC_GetResult) getResult = nullptr;
    decltype(&KetraRC_CloseRequest) closeRequest = nullptr;
    decltype(&KetraRC_CloseDocument) closeDocument = nullptr;
    decltype(&KetraRC_DefineImageTiffFile) defineImageTiffFile = nullptr;
    decltype(&KetraRC_GetLastError) getLastError = nullptr;
    decltype(&KetraRC_FreeAllPersistent) freeAllPersistent = nullptr;
    decltype(&KetraRC_GetId) getId = nullptr;
    decltype(&SetLogCallback) setLogCallback = nullptr;  // optional
    // The image-quality checks' further image definitions.
    decltype(&KetraRC_DefineImageTiffMemory) defineImageTiffMemory = nullptr;
    decltype(&KetraRC_DefineImageBmpFile) defineImageBmpFile = nullptr;
    decltype(&KetraRC_DefineImageJpegFile) defineImageJpegFile = nullptr;
    decltype(&KetraRC_DefineImageJpegMemory) defineImageJpegMemory = nullptr;

    // Binds the entries of the code-line reading (the log-callback entry when there is one);
    // false, with every entry null, when a required one is missing.
    bool BindRecognition(HMODULE module);
    // Binds the entries of the image-quality checks; false, with every entry null, when one
    // is missing.
    bool BindImageQuality(HMODULE module);
};
