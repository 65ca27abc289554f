// The flat recognition interface of libCorvanOCR.so that the device engines bind by name: a
// channel (one image-quality session and one code-line session), the caller's document table
// with its default document, the images of a document, requests that run at once, and their
// results. Every function answers 0 for success and 102 for any failure.
//
// The log-callback function, `_SetLogCallback@4` in its 32-bit decorated form, is exported as
// the C name `SetLogCallback`.
#pragma once

#include <cstdint>

#include "corvanocr/KetraRecords.h"
#include "platform/wintypes.h"

extern "C" {

inline constexpr int kKetraOk = 0;
inline constexpr int kKetraFailed = 102;

// A channel, opaque to its caller; a request is named by its channel's value.
struct RecognitionChannel;
using KetraRC_Channel = RecognitionChannel*;
using KetraRC_Request = void*;
// Takes one line of the log.
using KetraRC_LogCallback = void (*)(const char* text);

// "CorvanOCR (v.C1.0.5)".
SORVEL_EXPORT const char* KetraRC_GetId();
// 0 for any folder text (it is not used), 102 for none.
SORVEL_EXPORT int KetraRC_Init(const char* parameterFolder);
// Always null: failures carry no text.
SORVEL_EXPORT const char* KetraRC_GetLastError();
SORVEL_EXPORT int KetraRC_FreeAllPersistent(KetraRC_Channel channel);

// A new channel in *channel (null on failure).
SORVEL_EXPORT int KetraRC_OpenChannel(KetraRC_Channel* channel);
// Closes both sessions and frees the channel; 102 for a channel that is not open (then
// nothing of it is touched) or a session that would not close (the channel is freed all the
// same).
SORVEL_EXPORT int KetraRC_CloseChannel(KetraRC_Channel channel);

// Fills the caller's table with its defaults (the table file is not used).
SORVEL_EXPORT int KetraRC_OpenDocumentTable(DocumentTable* table, const char* tableFile);
// The default document: the record inside the table.
SORVEL_EXPORT int KetraRC_GetDefaultDocument(DocumentTable* table, RecognitionDocument** document);
// The input document is the default document itself.
SORVEL_EXPORT RecognitionDocument* KetraRC_GetInputDocumentAdd(RecognitionDocument* document);
SORVEL_EXPORT int KetraRC_CloseDocumentTable(DocumentTable* table);
SORVEL_EXPORT int KetraRC_CloseDocument(RecognitionDocument* document);

// The document's front image: a file, or `size` bytes in memory that stay the caller's until
// the request that reads them has run.
SORVEL_EXPORT int KetraRC_DefineImageBmpFile(RecognitionDocument* document, const char* fileName);
SORVEL_EXPORT int KetraRC_DefineImageJpegFile(RecognitionDocument* document, const char* fileName);
SORVEL_EXPORT int KetraRC_DefineImageTiffFile(RecognitionDocument* document, const char* fileName);
SORVEL_EXPORT int KetraRC_DefineImageBmpMemory(RecognitionDocument* document, const void* image, uint32_t size);
SORVEL_EXPORT int KetraRC_DefineImageJpegMemory(RecognitionDocument* document, const void* image, uint32_t size);
SORVEL_EXPORT int KetraRC_DefineImageTiffMemory(RecognitionDocument* document, const void* image, uint32_t size);

// Runs what the document asks for (its image-quality tests, its code line); *request receives
// the channel's value. 102 when either part failed; the other part still ran.
SORVEL_EXPORT int KetraRC_OpenRequest(KetraRC_Channel channel, KetraRC_Request* request, RecognitionDocument* document);
// Fills `result` from the channel's last request (the time limit is not used).
SORVEL_EXPORT int KetraRC_GetResult(KetraRC_Channel channel, KetraRC_Request* request, RecognitionResult* result,
                                    uint32_t timeLimitMs);
// 102 for a channel that is not open or a request that is not the channel's.
SORVEL_EXPORT int KetraRC_CloseRequest(KetraRC_Channel channel, KetraRC_Request request);

// Hands the log callback (or null) to the code-line reader's log; its answer.
SORVEL_EXPORT int SetLogCallback(KetraRC_LogCallback callback);

}  // extern "C"
