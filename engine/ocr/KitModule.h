// One outside kit of the engine's (the OCR kit, the barcode kit): its library, loaded once from
// the library folder and bound by name into `Entries` (a record of entry points whose Bind takes
// the module and binds all or none), and released again with its entries. The owner serialises
// the calls and writes the log lines.
#pragma once

#include "platform/module.h"
#include "settings/RecognitionGlue.h"

template <typename Entries>
class KitModule {
public:
    enum class Loading { kLoaded, kNotFound, kNamesMissing };

    // Loads and binds `file` unless it is loaded already. A library whose names do not all bind
    // is released again; after kNotFound the system's last error tells why.
    Loading Load(const char* file) {
        if (module_) return Loading::kLoaded;
        HMODULE module = OCRLoadLibrary(file);
        if (!module) return Loading::kNotFound;
        if (!entries_.Bind(module)) {
            FreeLibrary(module);
            return Loading::kNamesMissing;
        }
        module_ = module;
        return Loading::kLoaded;
    }

    bool Loaded() const { return module_ != nullptr; }

    // Releases the library and forgets its entries: the release's result, 1 when none was loaded.
    int Release() {
        if (!module_) return 1;
        const int result = FreeLibrary(module_);
        module_ = nullptr;
        entries_ = Entries();
        return result;
    }

    // The bound entry points (null before a load and after the release).
    const Entries* operator->() const { return &entries_; }
    const Entries& operator*() const { return entries_; }

private:
    HMODULE module_ = nullptr;
    Entries entries_;
};
