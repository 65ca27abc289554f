// The exported functions of the recognition interface. Nothing thrown leaves them: a failure
// answers 102.
#include "corvanocr/KetraRC.h"

#include <new>

#include "KetraFrontEnd.h"

namespace {

constexpr const char* kIdentity = "CorvanOCR (v.C1.0.5)";
constexpr const char* kBlank = " ";

template <typename Body>
int Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return kKetraFailed;
    }
}

int DefineFile(RecognitionDocument* document, const char* fileName, uint32_t format) {
    if (!document) return kKetraFailed;
    ImageDescriptor& image = document->frontImage;
    image.kind = kKetraImageFile;
    image.format = format;
    image.image = fileName;
    image.size = 0;
    return kKetraOk;
}

int DefineMemory(RecognitionDocument* document, const void* bytes, uint32_t size, uint32_t format) {
    if (!document) return kKetraFailed;
    ImageDescriptor& image = document->frontImage;
    image.kind = kKetraImageMemory;
    image.format = format;
    image.image = bytes;
    image.size = size;
    return kKetraOk;
}

}  // namespace

extern "C" {

const char* KetraRC_GetId() { return kIdentity; }

int KetraRC_Init(const char* parameterFolder) { return parameterFolder ? kKetraOk : kKetraFailed; }

const char* KetraRC_GetLastError() { return nullptr; }

int KetraRC_FreeAllPersistent(KetraRC_Channel) { return kKetraOk; }

int KetraRC_OpenChannel(KetraRC_Channel* channel) {
    if (!channel) return kKetraFailed;
    *channel = nullptr;
    return Guarded([&] { return CKetraFrontEnd::Instance().OpenChannel(channel); });
}

int KetraRC_CloseChannel(KetraRC_Channel channel) {
    if (!channel) return kKetraFailed;
    return Guarded([&] { return CKetraFrontEnd::Instance().CloseChannel(channel); });
}

int KetraRC_OpenDocumentTable(DocumentTable* table, const char*) {
    if (!table) return kKetraFailed;
    new (table) DocumentTable;
    table->defaultDocument = &table->document;
    RecognitionDocument& document = table->document;
    document.name = "Default";
    document.names[0] = document.names[1] = kBlank;
    document.tableName = "Defalut";
    document.readerName = "Corvan_Check_Reader";
    document.blanks[0] = document.blanks[1] = kBlank;
    return kKetraOk;
}

int KetraRC_GetDefaultDocument(DocumentTable* table, RecognitionDocument** document) {
    if (!document) return kKetraFailed;
    *document = table ? &table->document : nullptr;
    return table ? kKetraOk : kKetraFailed;
}

RecognitionDocument* KetraRC_GetInputDocumentAdd(RecognitionDocument* document) { return document; }

int KetraRC_CloseDocumentTable(DocumentTable* table) { return table ? kKetraOk : kKetraFailed; }

int KetraRC_CloseDocument(RecognitionDocument*) { return kKetraOk; }

int KetraRC_DefineImageBmpFile(RecognitionDocument* document, const char* fileName) {
    return DefineFile(document, fileName, kKetraFormatBmp);
}
int KetraRC_DefineImageJpegFile(RecognitionDocument* document, const char* fileName) {
    return DefineFile(document, fileName, kKetraFormatJpeg);
}
int KetraRC_DefineImageTiffFile(RecognitionDocument* document, const char* fileName) {
    return DefineFile(document, fileName, kKetraFormatTiff);
}
int KetraRC_DefineImageBmpMemory(RecognitionDocument* document, const void* image, uint32_t size) {
    return DefineMemory(document, image, size, kKetraFormatBmp);
}
int KetraRC_DefineImageJpegMemory(RecognitionDocument* document, const void* image, uint32_t size) {
    return DefineMemory(document, image, size, kKetraFormatJpeg);
}
int KetraRC_DefineImageTiffMemory(RecognitionDocument* document, const void* image, uint32_t size) {
    return DefineMemory(document, image, size, kKetraFormatTiff);
}

int KetraRC_OpenRequest(KetraRC_Channel channel, KetraRC_Request* request, RecognitionDocument* document) {
    if (request) *request = channel;
    if (!document) return kKetraFailed;
    return Guarded([&] { return CKetraFrontEnd::Instance().OpenRequest(channel, *document); });
}

int KetraRC_GetResult(KetraRC_Channel channel, KetraRC_Request* request, RecognitionResult* result, uint32_t) {
    if (request) *request = channel;
    if (!result) return kKetraFailed;
    return Guarded([&] { return CKetraFrontEnd::Instance().GetResult(channel, *result); });
}

int KetraRC_CloseRequest(KetraRC_Channel channel, KetraRC_Request request) {
    if (request != channel) return kKetraFailed;
    return Guarded([&] { return CKetraFrontEnd::Instance().IsOpen(channel) ? kKetraOk : kKetraFailed; });
}

int SetLogCallback(KetraRC_LogCallback callback) {
    return Guarded([&] { return CKetraFrontEnd::Instance().SetLogCallback(callback); });
}

}  // extern "C"
