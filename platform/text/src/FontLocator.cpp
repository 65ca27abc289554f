// Font look-up through fontconfig, with the bundled fonts as the fall-back.
#include "text/FontLocator.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <mutex>

namespace text {

namespace {

std::mutex g_fontconfigMutex;  // fontconfig's configuration is shared by the process

std::filesystem::path ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

FontFile BundledFontFile(int weight, bool italic) {
    const bool bold = weight >= 600;
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    return {(ModuleFolder() / "fonts" / (std::string("LiberationSans-") + style + ".ttf")).string(), 0};
}

FontFile LocateFontFile(const std::string& face, int weight, bool italic) {
    if (face.empty()) return BundledFontFile(weight, italic);
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    static const bool initialised = FcInit() == FcTrue;
    if (!initialised) return BundledFontFile(weight, italic);
    FcConfig* config = nullptr;  // the current configuration
    FontFile found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight == 0 ? 400 : weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            found.path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    if (found.path.empty()) return BundledFontFile(weight, italic);
    return found;
}

}  // namespace text
