// Binding of the front end's entries by name.
#include "ocr/KetraEntries.h"

#include "ocr/BindEntry.h"

// Fills the table of front-end entries by name, in one selection for code-line reading and another
// for the image-quality checks. Both methods bind into a local table through a chain that stops at
// the first missing name, then replace the whole object with that table or with an empty one. A
// caller therefore sees a complete selection or nulls, not a mixture. Entries outside the chosen
// selection stay null even on success.
bool KetraEntries::BindRecognition(HMODULE module) {
    KetraEntries b;
    const bool all = module && BindEntry(module, "KetraRC_Init", b.init) &&
                     BindEntry(module, "KetraRC_OpenChannel", b.openChannel) &&
                     BindEntry(module, "KetraRC_OpenDocumentTable", b.openDocumentTable) &&
                     BindEntry(module, "KetraRC_CloseChannel", b.closeChannel) &&
                     BindEntry(module, "KetraRC_GetDefaultDocument", b.getDefaultDocument) &&
                     BindEntry(module, "KetraRC_CloseDocumentTable", b.closeDocumentTable) &&
                     BindEntry(module, "KetraRC_GetInputDocumentAdd", b.getInputDocumentAdd) &&
                     BindEntry(module, "KetraRC_DefineImageBmpMemory", b.defineImageBmpMemory) &&
                     BindEntry(module, "KetraRC_OpenRequest", b.openRequest) &&
                     BindEntry(module, "KetraRC_GetResult", b.getResult) &&
                     BindEntry(module, "KetraRC_CloseRequest", b.closeRequest) &&
                     BindEntry(module, "KetraRC_CloseDocument", b.closeDocument) &&
                     BindEntry(module, "KetraRC_DefineImageTiffFile", b.defineImageTiffFile) &&
                     BindEntry(module, "KetraRC_GetLastError", b.getLastError) &&
                     BindEntry(module, "KetraRC_FreeAllPersistent", b.freeAllPersistent) &&
                     BindEntry(module, "KetraRC_GetId", b.getId);
    // The result is ignored because this entry is optional: without it the pointer stays null and
    // the binding still succeeds. Callers have to test it before the call.
    if (all) BindEntry(module, "SetLogCallback", b.setLogCallback);
    *this = all ? b : KetraEntries();
    return all;
}

// Also replaces entries bound earlier, so one object serves one of the two selections at a time.
// `init`, `getLastError`, `freeAllPersistent`, `getId` and `setLogCallback` are not bound here and
// must not be called on such a table. The file variants of the image definitions are required like
// the memory ones: one missing name empties the table.
bool KetraEntries::BindImageQuality(HMODULE module) {
    KetraEntries b;
    const bool all = module && BindEntry(module, "KetraRC_OpenChannel", b.openChannel) &&
                     BindEntry(module, "KetraRC_OpenDocumentTable", b.openDocumentTable) &&
                     BindEntry(module, "KetraRC_CloseChannel", b.closeChannel) &&
                     BindEntry(module, "KetraRC_GetDefaultDocument", b.getDefaultDocument) &&
                     BindEntry(module, "KetraRC_CloseDocumentTable", b.closeDocumentTable) &&
                     BindEntry(module, "KetraRC_GetInputDocumentAdd", b.getInputDocumentAdd) &&
                     BindEntry(module, "KetraRC_OpenRequest", b.openRequest) &&
                     BindEntry(module, "KetraRC_GetResult", b.getResult) &&
                     BindEntry(module, "KetraRC_CloseRequest", b.closeRequest) &&
                     BindEntry(module, "KetraRC_CloseDocument", b.closeDocument) &&
                     BindEntry(module, "KetraRC_DefineImageTiffFile", b.defineImageTiffFile) &&
                     BindEntry(module, "KetraRC_DefineImageTiffMemory", b.defineImageTiffMemory) &&
                     BindEntry(module, "KetraRC_DefineImageBmpFile", b.defineImageBmpFile) &&
                     BindEntry(module, "KetraRC_DefineImageBmpMemory", b.defineImageBmpMemory) &&
                     BindEntry(module, "KetraRC_DefineImageJpegFile", b.defineImageJpegFile) &&
                     BindEntry(module, "KetraRC_DefineImageJpegMemory", b.defineImageJpegMemory);
    *this = all ? b : KetraEntries();
    return all;
}
