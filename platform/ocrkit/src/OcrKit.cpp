// The exported C functions of the OCR kit: handles checked against the live forms and fields,
// each call under its form's lock, no exception crossing the interface.
#include "ocrkit/OcrKit.h"

#include <tesseract/baseapi.h>

#include <mutex>
#include <new>
#include <set>
#include <string>

#include "OcrForm.h"

using ocrkit::OcrField;
using ocrkit::OcrForm;

namespace {

struct Handles {
    std::mutex mutex;
    OcrForm kitForm;
    std::set<OcrForm*> forms;
};

Handles& Live() {
    static Handles handles;
    return handles;
}

// The form of `handle` (0: the kit's form), null for anything else.
OcrForm* FormOf(BcHandle handle) {
    Handles& h = Live();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!handle) return &h.kitForm;
    auto* form = static_cast<OcrForm*>(handle);
    return h.forms.count(form) ? form : nullptr;
}

// Runs `action` on the field `handle` under its form's lock; -1 for an unknown handle.
template <typename Action>
int OnField(BcHandle handle, Action action) {
    if (!handle) return -1;
    Handles& h = Live();
    std::unique_lock<std::mutex> lock(h.mutex);
    auto* field = static_cast<OcrField*>(handle);
    OcrForm* form = nullptr;
    if (h.kitForm.HasField(field)) form = &h.kitForm;
    for (OcrForm* f : h.forms)
        if (f->HasField(field)) form = f;
    if (!form) return -1;
    std::lock_guard<std::mutex> formLock(form->Mutex());
    lock.unlock();
    try {
        return action(*field);
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" {

const char* bcGetVersion(void) {
    static const std::string version = std::string("ocrkit 1.0 (tesseract ") + tesseract::TessBaseAPI::Version() + ")";
    return version.c_str();
}

BcHandle bcCreateForm(int) {
    auto* form = new (std::nothrow) OcrForm();
    if (!form) return nullptr;
    Handles& h = Live();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.forms.insert(form);
    return form;
}

BcHandle bcCreateField(BcHandle formHandle, int) {
    OcrForm* form = FormOf(formHandle);
    if (!form) return nullptr;
    Handles& h = Live();
    std::lock_guard<std::mutex> lock(h.mutex);
    std::lock_guard<std::mutex> formLock(form->Mutex());
    try {
        return form->AddField();
    } catch (...) {
        return nullptr;
    }
}

int bcDelete(BcHandle handle) {
    if (!handle) return -1;
    Handles& h = Live();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto* form = static_cast<OcrForm*>(handle);
    if (h.forms.erase(form)) {
        { std::lock_guard<std::mutex> formLock(form->Mutex()); }
        delete form;
        return 0;
    }
    auto* field = static_cast<OcrField*>(handle);
    for (OcrForm* f : h.forms)
        if (f->HasField(field)) {
            std::lock_guard<std::mutex> formLock(f->Mutex());
            return f->RemoveField(field) ? 0 : -1;
        }
    std::lock_guard<std::mutex> formLock(h.kitForm.Mutex());
    return h.kitForm.RemoveField(field) ? 0 : -1;
}

int bcFont(BcHandle field, uint32_t font) {
    return OnField(field, [&](OcrField& f) { return f.SetFont(font) ? 0 : -1; });
}
int bcRejectThreshold(BcHandle field, int threshold) {
    return OnField(field, [&](OcrField& f) { return f.SetThreshold(threshold) ? 0 : -1; });
}
int bcStyle(BcHandle field, int style) {
    return OnField(field, [&](OcrField& f) { return f.SetStyle(style) ? 0 : -1; });
}
int bcSetFlags(BcHandle field, int flags) {
    return OnField(field, [&](OcrField& f) { return f.SetFlags(flags) ? 0 : -1; });
}
int bcFieldGeometry(BcHandle field, int left, int top, int width, int height) {
    return OnField(field, [&](OcrField& f) { return f.SetGeometry(left, top, width, height) ? 0 : -1; });
}
int bcEnableField(BcHandle field, int enable) {
    return OnField(field, [&](OcrField& f) {
        f.Enable(enable != 0);
        return 0;
    });
}
int bcRecoDetails(BcHandle field, int* characters, int* rejects, int* meanConfidence) {
    return OnField(field, [&](OcrField& f) {
        if (characters) *characters = f.Characters();
        if (rejects) *rejects = f.Rejects();
        if (meanConfidence) *meanConfidence = f.MeanConfidence();
        return 0;
    });
}

int bcResolution(BcHandle formHandle, int dpi) {
    OcrForm* form = FormOf(formHandle);
    if (!form) return -1;
    std::lock_guard<std::mutex> formLock(form->Mutex());
    return form->SetResolution(dpi) ? 0 : -1;
}

const char* const* bcRecoFormBmp(BcHandle formHandle, const void* info, const void* pixels) {
    OcrForm* form = FormOf(formHandle);
    if (!form) return nullptr;
    std::lock_guard<std::mutex> formLock(form->Mutex());
    try {
        return form->Read(static_cast<const uint8_t*>(info), static_cast<const uint8_t*>(pixels));
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
