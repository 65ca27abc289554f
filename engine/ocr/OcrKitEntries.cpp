// Binding of the OCR kit's entries by name.
#include "ocr/OcrKitEntries.h"

#include "ocr/BindEntry.h"

// Looks the names up into a local record, stopping at the first that is missing, and only then
// overwrites this one. The record therefore ends either complete or all null, and a failed call
// also wipes entries bound earlier. A null module fails before the first lookup.
bool OcrKitEntries::Bind(HMODULE module) {
    OcrKitEntries bound;
    const bool all =
        module && BindEntry(module, "bcGetVersion", bound.getVersion) &&
        BindEntry(module, "bcCreateForm", bound.createForm) && BindEntry(module, "bcCreateField", bound.createField) &&
        BindEntry(module, "bcFont", bound.font) && BindEntry(module, "bcRecoFormBmp", bound.recoFormBmp) &&
        BindEntry(module, "bcRejectThreshold", bound.rejectThreshold) &&
        BindEntry(module, "bcFieldGeometry", bound.fieldGeometry) &&
        BindEntry(module, "bcDelete", bound.deleteHandle) && BindEntry(module, "bcStyle", bound.style) &&
        BindEntry(module, "bcEnableField", bound.enableField) &&
        BindEntry(module, "bcRecoDetails", bound.recoDetails) && BindEntry(module, "bcResolution", bound.resolution) &&
        BindEntry(module, "bcSetFlags", bound.setFlags);
    *this = all ? bound : OcrKitEntries();
    return all;
}
