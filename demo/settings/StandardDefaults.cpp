// The standard defaults of a document kind.
#include "settings/StandardDefaults.h"

#include <cstring>

namespace demo {

// Resets one document kind to its standard values, writing through `settings` into the caller's
// record, block and extended parameters. The kind and device code decide MICR reading and the
// first image of each side; the recognition engine decides the MICR font. Fields not named here
// keep their values.
void SetStandardDefaults(int kind, const KindSettings& settings, int32_t deviceCode, bool recognitionEngine) {
    _DeviceParameters& r = settings.record;
    DocKindSettings& b = settings.block;
    // 1 only for cheques on a device other than 5.
    r.MicrEnable = kind == KindCheque && deviceCode != 5 ? 1 : 0;
    r.MicrFont = recognitionEngine ? 3 : 1;
    r.MicrSpaces = 0;
    r.MicrSaveSamples = 0;
    b.GlyptorFontOverride = 1;

    // Image 1 of each side by kind; image 2 off.
    ImageSpec first{};
    switch (kind) {
        case KindCard: first = {3, 0, 300, 256, 0}; break;
        case KindPage: first = {2, 0, 300, 256, 75}; break;
        // Also taken by any kind that is neither card nor page; the last field is 2 on device 7
        // and 4 elsewhere.
        default: first = {1, 0, 200, 256, static_cast<uint32_t>(deviceCode == 7 ? 2 : 4)}; break;
    }
    const ImageSpec second{0, 0, kind == KindCheque ? 200u : 300u, 256, 0};
    r.ImgF1 = r.ImgR1 = first;
    r.ImgF2 = r.ImgR2 = second;

    b.FRONTContrast = b.REARContrast = b.FRONTBrightness = b.REARBrightness = 0;
    r.PrtEnable = 0;
    b.Virtual = 0;
    // A zero first character empties each string; the rest of its buffer stays.
    b.SingleLineText[0] = b.SingleLineImgPath[0] = b.QVTText[0] = b.QVTImgPath[0] = '\0';
    b.AddCount = b.CheckCartridge = b.BmpPos = b.TxtPos = 0;
    b.VirtualTextArea = b.VirtualBmpArea = 0;
    b.PrinterFont.lfHeight = 0;
    b.VirtualText[0] = b.VirtualImgPath[0] = b.PrinterFont.lfFaceName[0] = '\0';

    r.OneDoc = 0;
    b.StopOnReject = 0;
    b.DoubleFeeding = 0;
    r.FeedingMode = 1;
    for (int i = 0; i < kSnippets; ++i) {
        SnippetSpec& s = r.Snippets[i];
        s.Enable = s.Front = s.Color = s.Height = s.mm = s.Orientation = s.Width = s.XPos = s.YPos = 0;
        b.OCRSettings[i] = b.ProcessPage[i] = 0;
    }

    b.Request = b.FirstImage = b.SecondImage = b.Vesk = b.SkipRejected = 0;
    b.TrailingEdgeAlign = 1;
    b.FrankingPosition = 0;
    b.FrankingRotations = 0;

    auto& w = settings.extended.words;
    // Only the listed words and 4 and 7 are set; others, such as 5, keep their values.
    for (int word : {0, 1, 2, 3, 6, 13, 16}) w[word] = 0;
    w[4] = 20;
    w[7] = 1524;
}

}  // namespace demo
