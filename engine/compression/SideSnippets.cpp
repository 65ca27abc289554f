// Cutting a side's snippets from sources converted once per side and shared by every zone.
#include "compression/SideSnippets.h"

#include "common/EventLogger.h"
#include "compression/CompressionImages.h"
#include "compression/NativeConverters.h"
#include "compression/Reductions.h"
#include "imaging/ColourConversions.h"
#include "imaging/Snippets.h"
#include "pipeline/EngineMemory.h"

namespace compression {

namespace {

// Cuts the enabled snippet zones of one document side and gathers them in a record whose table has
// one entry per zone. CreateSnippets walks the zones and asks one SnippetSources object for the
// image to cut from, so zones of the same kind share one conversion. The colour mode decides how a
// source is converted, and where no conversion applies or it fails, the side image reduced to the
// snippet resolution takes its place. A zone that fails is logged and skipped without ending the
// others.
enum Kind { kGrey = 0, kBitonal = 1, kColour = 2, kKinds = 3 };
// The high half of a zone's JPEG quality code (ParseJpegQualityCode).
constexpr uint32_t kJpegSnippetMark = 0x5553;

// Modes whose grey and bitonal sources come from SplitTwoChannelEven; Convert gives them no colour
// source.
bool IsTwoChannel(int mode) { return mode == 3 || mode == 4 || mode == 5 || mode == 9 || mode == 10; }

// The sources of one side's snippets, each converted at its first use.
class SnippetSources {
public:
    // The code stays 0 unless the snippets are coarser than the scan: 200 from 300 dpi asks the
    // rules for a code, 300 from 300 does not.
    SnippetSources(const BYTE* image, int side, int mode, uint32_t acquisitionDpi, int phase, uint32_t snippetDpi,
                   const ReductionRules& reductions, uint32_t logSerial, const SnippetSettings& layout)
        : image_(const_cast<BYTE*>(image)),
          side_(side),
          mode_(mode),
          acquisitionDpi_(acquisitionDpi),
          phase_(phase),
          snippetDpi_(snippetDpi),
          logSerial_(logSerial),
          colourLayout_(layout.colourLayout),
          halving_(reductions.halving),
          code_(snippetDpi < acquisitionDpi ? reductions.Code(2, 1, snippetDpi, acquisitionDpi) : 0) {}

    const BYTE* For(int colour) {
        const Kind kind = colour == 0 ? kGrey : colour == 1 ? kBitonal : kColour;
        // Marked before converting, so a failed conversion is not repeated for each later zone;
        // those zones go straight to Default().
        if (!tried_[kind]) {
            tried_[kind] = true;
            sources_[kind] = Convert(kind);
        }
        return sources_[kind] ? sources_[kind].Dib() : Default();
    }

private:
    // The side image reduced to the snippet resolution.
    const BYTE* Default() {
        if (!defaultTried_) {
            defaultTried_ = true;
            default_ = ReduceWorkImage(WorkImage(image_), code_, logSerial_, halving_);
        }
        return default_.Dib();
    }

    // An empty result is a normal answer here: For() then falls back to the reduced side image.
    WorkImage Convert(Kind kind) {
        using imaging::WorkMemory;
        WorkImage converted;
        switch (mode_) {
            case 2:
                converted =
                    kind == kColour
                        ? WorkImage::FromLibrary([&](WorkMemory& out) { return FastColorToRgb24(image_, out, phase_); })
                        : WorkImage::FromLibrary(
                              [&](WorkMemory& out) { return FastColorToGrayDib(image_, out, 200, phase_); });
                break;
            case 6:
                converted = WorkImage::FromConverter([&](BmpImage& bmp) {
                    const NativeColourSide source{side_, phase_, acquisitionDpi_, colourLayout_};
                    return kind == kColour ? NativeToTrueColour(source, image_, bmp)
                                           : NativeToChannel(source, image_, bmp, kChannelLuminance);
                });
                break;
            // The outcome depends on zone order: a bitonal or colour zone met before the first
            // grey one gets an empty source, and its kind stays on Default() for the rest of the
            // side.
            case 8: {
                // The converters give the snippet resolution itself; bitonal and colour zones use
                // the grey source when a grey zone prepared it.
                if (kind != kGrey)
                    return tried_[kGrey] && sources_[kGrey] ? WorkImage(sources_[kGrey].Dib()) : WorkImage();
                using Converter = size_t (*)(int, const BYTE*, BmpImage&, int);
                const Converter converter = snippetDpi_ == 100   ? FastColorToGray100
                                            : snippetDpi_ == 200 ? FastColorToGray200
                                            : snippetDpi_ == 300 ? FastColorToGray300
                                                                 : nullptr;
                // With 150 dpi, for example, no converter matches and the zone is cut from
                // Default().
                if (!converter) return {};
                return WorkImage::FromConverter([&](BmpImage& bmp) { return converter(side_, image_, bmp, phase_); });
            }
            case 11:
                if (kind == kColour) return {};
                converted = WorkImage::FromConverter(
                    [&](BmpImage& bmp) { return NativeToGrayMeanDib(side_, image_, bmp, acquisitionDpi_); });
                break;
            default:
                if (!IsTwoChannel(mode_) || kind == kColour) return {};
                // Bitonal reads one phase further than grey: with phase_ 0, grey splits at 0 and
                // bitonal at 1.
                converted = WorkImage::FromLibrary([&](WorkMemory& out) {
                    return SplitTwoChannelEven(image_, out, phase_ + (kind == kBitonal ? 1 : 0), 200);
                });
                break;
        }
        // Reached only by the modes whose converters keep to the scan's resolution; mode 8 has
        // returned before, as a second reduction would shrink its image again.
        return ReduceWorkImage(std::move(converted), code_, logSerial_, halving_);
    }

    BYTE* image_;
    int side_, mode_;
    uint32_t acquisitionDpi_;
    int phase_;
    uint32_t snippetDpi_, logSerial_;
    NativeColourLayout colourLayout_;
    ColourHalving halving_;
    uint32_t code_;
    WorkImage sources_[kKinds];
    // Kept apart from sources_, since an empty source alone cannot tell "not yet converted" from
    // "failed".
    bool tried_[kKinds] = {};
    WorkImage default_;
    bool defaultTried_ = false;
};

}  // namespace

// Gives either a record with its table or nullptr: when the table cannot be had, the record is
// released first. Any nonzero side is stored as 1.
_ImagesStruct* AllocSnippetRecord(uint32_t documentId, int side) {
    auto* record = static_cast<_ImagesStruct*>(MemAlloc(sizeof(_ImagesStruct)));
    if (!record) return nullptr;
    record->table = static_cast<ImageEntry*>(MemAlloc(sizeof(ImageEntry) * kSnippetPairs));
    if (!record->table) {
        MemFree(record);
        return nullptr;
    }
    record->documentId = documentId;
    record->reserved = side ? 1 : 0;
    return record;
}

// The count must match the table size AllocSnippetRecord asks for.
void FreeSnippetRecord(_ImagesStruct* record) { FreeImagesRecord(record, kSnippetPairs); }

// Returns nullptr only when the record cannot be allocated; a record may come back with no snippet
// in it.
_ImagesStruct* CreateSnippets(const BYTE* image, int side, uint32_t documentId, const _DeviceParameters& parameters,
                              int colourMode, uint32_t acquisitionDpi, int colourPhase,
                              const SnippetSettings& settings) {
    _ImagesStruct* record = AllocSnippetRecord(documentId, side);
    if (!record) return nullptr;
    // A negative layoutSide means "same as side". The override reaches only the converters; zone
    // choice, mirroring and the record keep the real side.
    const int layoutSide = settings.layoutSide < 0 ? side : settings.layoutSide;
    SnippetSources sources(image, layoutSide, colourMode, acquisitionDpi, colourPhase, settings.dpi,
                           settings.reductions, settings.logSerial, settings);
    for (uint32_t i = 0; i < kSnippetPairs; ++i) {
        const SnippetSpec& zone = parameters.Snippets[i];
        // Only the low byte of Enable counts, so 0x100 is off. Front and side are compared as
        // truth values, so 2 and 1 match.
        if ((zone.Enable & 0xFF) == 0 || (zone.Front != 0) != (side != 0)) continue;
        BYTE* buffer = nullptr;
        SnippetRequest request{};
        request.source = sources.For(int(zone.Color));
        request.output = &buffer;
        request.x = int32_t(zone.XPos);
        request.y = int32_t(zone.YPos);
        request.width = int32_t(zone.Width);
        request.height = int32_t(zone.Height);
        request.orientation = int32_t(zone.Orientation);
        request.colourMode = int32_t(zone.Color);
        request.compression = zone.Compression;
        request.unitsAndSide = zone.mm;
        request.mirror = side ? 1 : 0;
        request.dpi = int32_t(settings.dpi);
        request.level = settings.level;
        request.speed = settings.speed;
        request.speckFilter = settings.speckFilter;
        request.speckSize = settings.speckSize;
        const int size = ExtractSnippet(request);
        if (size < 1 || !buffer) {
            // A failed cut may still have set the buffer, and no table entry will hold it, so it
            // is freed here.
            if (buffer) MemFree(buffer);
            LOG_LINE(settings.logSerial, LOG_ERROR, "COMP %s Snp failed (Err=%d)", side ? "FRONT" : "REAR", size);
            continue;
        }
        // A grey or colour BMP snippet (the JPEG quality code not asked) gets the tone steps.
        if (settings.tone && zone.Color != 1 && (zone.Compression >> 16) != kJpegSnippetMark)
            settings.tone(buffer + imaging::kBmpFileHeaderSize, zone.Color == 2, i + 1);
        // The record takes over the buffer. The entry index is the zone index, so a skipped zone
        // leaves its place unused and later ones do not move up.
        record->table[i] = {buffer, uint32_t(size)};
    }
    return record;
}

}  // namespace compression
