// The entry points of the OCR kit (libVUVAD.so), bound by name.
#pragma once

#include "ocrkit/OcrKit.h"
#include "platform/wintypes.h"

struct OcrKitEntries {
    decltype(&bcGetVersion) getVersion = nullptr;
    decltype(&bcCreateForm) createForm = nullptr;
    decltype(&bcCreateField) createField = nullptr;
    decltype(&bcFont) font = nullptr;
    decltype(&bcRecoFormBmp) recoFormBmp = nullptr;
    decltype(&bcRejectThreshold) rejectThreshold = nullptr;
    decltype(&bcFieldGeometry) fieldGeometry = nullptr;
    decltype(&bcDelete) deleteHandle = nullptr;
    decltype(&bcStyle) style = nullptr;
    decltype(&bcEnableField) enableField = nullptr;
    decltype(&bcRecoDetails) recoDetails = nullptr;
    decltype(&bcResolution) resolution = nullptr;
    decltype(&bcSetFlags) setFlags = nullptr;

    // Binds every entry from `module`; all of them are required. On failure every entry is
    // null again and false is answered.
    bool Bind(HMODULE module);
};
