#include "page/images/TonePostprocessing.h"

#include <cstdio>
#include <string>

#include "common/EventLogger.h"
#include "imaging/Dib.h"
#include "imaging/ImageView.h"
#include "imaging/SmoothingFilters.h"
#include "pipeline/EngineMemory.h"

namespace page {
namespace {

constexpr LookUpTable kToneTable = {
    0,   0,   1,   1,   1,   1,   2,   2,   3,   3,   3,   4,   4,   5,   5,   6,    //
    7,   7,   8,   9,   10,  11,  12,  13,  14,  15,  17,  18,  20,  21,  22,  24,   //
    25,  26,  28,  29,  31,  32,  34,  35,  37,  38,  40,  41,  43,  44,  46,  47,   //
    49,  50,  52,  53,  55,  57,  58,  60,  61,  63,  65,  66,  68,  69,  71,  73,   //
    74,  76,  78,  79,  81,  82,  84,  86,  87,  89,  91,  92,  94,  96,  97,  99,   //
    101, 102, 104, 106, 107, 109, 110, 112, 114, 115, 117, 119, 120, 122, 123, 125,  //
    127, 128, 130, 132, 133, 135, 136, 138, 139, 141, 143, 144, 146, 147, 149, 150,  //
    152, 153, 155, 156, 158, 159, 161, 162, 163, 165, 166, 168, 169, 170, 172, 173,  //
    175, 176, 177, 178, 180, 181, 182, 184, 185, 186, 187, 188, 190, 191, 192, 193,  //
    194, 195, 196, 198, 199, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 208,  //
    209, 210, 211, 212, 213, 214, 215, 215, 216, 217, 218, 218, 219, 220, 221, 221,  //
    222, 223, 224, 224, 225, 226, 226, 227, 228, 228, 229, 229, 230, 231, 231, 232,  //
    232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239, 240,  //
    240, 241, 241, 241, 242, 242, 243, 243, 243, 244, 244, 245, 245, 245, 246, 246,  //
    246, 247, 247, 247, 248, 248, 248, 249, 249, 249, 250, 250, 250, 251, 251, 251,  //
    252, 252, 252, 252, 253, 253, 253, 254, 254, 254, 254, 255, 255, 255, 255, 255,  //
};

}  // namespace

int ApplyGVLBCPostproc(BYTE* image, bool trueColour, const ToneTarget& target, const GvlbcSettings& settings,
                       const compression::CDebugDumps* dumps, uint32_t logSerial) {
    if (!image) return 0;
    const GvlbcSet& set = trueColour ? settings.colour : settings.grey;
    const char* side = target.side ? "Front" : "Rear";
    const char* kind = trueColour ? "TC" : "GL";
    char snippet[16] = "";
    if (target.snippetIndex) std::snprintf(snippet, sizeof snippet, "SNP%u", target.snippetIndex);
    if (!set.enabled) {
        LOG_LINE(logSerial, LOG_MESS, "COMP GVLBC Doc %u %s %s %s Not Done", target.documentId, side, kind, snippet);
        return 0;
    }
    const uint32_t start = GetPerformanceTimeMs();
    const bool streaks = set.streaks && target.documentType == kPageDocumentType;
    if (!streaks && !set.gammaOn && !set.brightnessContrast) return 0;
    const auto dump = [&](int step) {
        if (!dumps) return;
        char name[96];
        std::snprintf(name, sizeof name, "%02dGVLBCPostproc%s%s%s%06u.bmp", step, side, kind, snippet,
                      target.documentId);
        dumps->DumpCropImage(image, name);
    };
    dump(1);
    if (streaks) {
        RemoveVerticalStreaks(image, int(set.window), int(set.darkThreshold), int(set.tolerance));
        dump(2);
    }
    if (set.gammaOn) {
        AdjustGamma(image, set.gamma);
        dump(3);
    }
    if (set.brightnessContrast) {
        AdjustBrightnessContrast(image, set.brightness, set.contrast);
        dump(4);
    }
    LOG_LINE(logSerial, LOG_MESS, "COMP GVLBC Doc %u %s %s %s (%.1f ms)", target.documentId, side, kind, snippet,
             double(GetPerformanceTimeMs() - start));
    return 1;
}

const LookUpTable& ToneTable() { return kToneTable; }

void ApplyGammaLUT(BYTE* image, uint32_t logSerial) {
    LOG_LINE(logSerial, LOG_MESS, "CCompressionThread::ApplyGammaLUT(%p)", static_cast<void*>(image));
    if (!image) return;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image);
    if (header.bitCount != 8 || header.height == 0) return;
    ImageView view;
    if (!MakeImageView(image, view)) return;
    ApplyLookUpTable(view, kToneTable);
}

}  // namespace page
