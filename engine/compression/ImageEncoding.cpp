// The format dispatch of one side image: each format's source conversion, reduction,
// treatments and encoder, as a table.
#include "compression/ImageEncoding.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "common/EventLogger.h"
#include "compression/ImageTreatments.h"
#include "compression/NativeConverters.h"
#include "compression/Reductions.h"
#include "imaging/ColourConversions.h"
#include "imaging/G4Writers.h"
#include "imaging/ImageResults.h"
#include "imaging/JpegWriters.h"
#include "imaging/PngWriter.h"
#include "imaging/SmoothingFilters.h"

namespace compression {

namespace {

using imaging::WorkMemory;

// The reduction of the format dispatch: from the acquisition to the output resolution.
WorkImage Reduced(WorkImage image, const EncodeRequest& r, uint32_t logSerial) {
    return ReduceWorkImage(std::move(image), r.reductions.Code(2, 1, r.outputDpi, r.acquisitionDpi), logSerial,
                           r.reductions.halving);
}

enum class Source { Grey, GreyForG4, Native, FastColourRgb, TrueColour, DropOut, Ultraviolet };
enum class Coder { G4, Jpeg, Bmp, Png };
enum class BmpDpi { Output, Acquisition, Unchanged };

struct FormatRow {
    std::initializer_list<uint32_t> codes;
    Source source;
    std::initializer_list<int> modes;  // empty: every acquisition colour mode
    Coder coder;
    BmpDpi bmpDpi;
    bool toned;           // the request's tone post-processing runs on the source
    const char* failure;  // null: nothing is logged
};

const FormatRow kFormats[] = {
    {{1, 7, 8, 9, 15, 18},
     Source::GreyForG4,
     {},
     Coder::G4,
     BmpDpi::Output,
     false,
     "COMP G4 Compression failed (Err %d)"},
    {{2, 16, 19}, Source::Grey, {}, Coder::Jpeg, BmpDpi::Output, true, "COMP JPEG compression failed (Err %d)"},
    {{3}, Source::Grey, {}, Coder::Bmp, BmpDpi::Output, true, "COMP Cropped BMP failed (Err=%d)"},
    {{4}, Source::Native, {1, 7, 11}, Coder::Bmp, BmpDpi::Acquisition, false, "COMP Native BMP failed (Err=%d)"},
    {{5}, Source::FastColourRgb, {2}, Coder::Bmp, BmpDpi::Unchanged, true, "COMP ColorBMP failed (Err=%d)"},
    {{6}, Source::FastColourRgb, {2}, Coder::Jpeg, BmpDpi::Output, true, "COMP JPEG Color compression failed (Err %d)"},
    {{10}, Source::TrueColour, {6}, Coder::Bmp, BmpDpi::Output, true, "COMP TrueColor BMP failed (Err=%d)"},
    {{11}, Source::TrueColour, {6}, Coder::Jpeg, BmpDpi::Output, true, "COMP JPEG True Color failed (Err=%d)"},
    {{12, 13, 14}, Source::DropOut, {6}, Coder::G4, BmpDpi::Output, false, nullptr},
    {{17}, Source::Ultraviolet, {10}, Coder::Jpeg, BmpDpi::Output, false, nullptr},
    {{23}, Source::Grey, {}, Coder::Png, BmpDpi::Output, false, "COMP PNG compression failed (Err %d)"},
    {{24}, Source::FastColourRgb, {2}, Coder::Png, BmpDpi::Output, false, "COMP PNG Color compression failed (Err %d)"},
    {{25}, Source::TrueColour, {6}, Coder::Png, BmpDpi::Output, true, "COMP PNG True Color failed (Err=%d)"},
};

const FormatRow* FindFormat(uint32_t format) {
    for (const FormatRow& row : kFormats)
        for (uint32_t code : row.codes)
            if (code == format) return &row;
    return nullptr;
}

bool Accepts(const FormatRow& row, int mode) {
    if (row.modes.size() == 0) return true;
    for (int accepted : row.modes)
        if (accepted == mode) return true;
    return false;
}

bool IsTwoChannel(int mode) { return mode == 3 || mode == 4 || mode == 5 || mode == 9 || mode == 10; }

NativeColourSide ColourSideOf(const EncodeRequest& r) {
    return {r.side, r.colourPhase, r.acquisitionDpi, r.colourLayout};
}

// One channel (or the luminance) of a true-colour side, reduced to the output resolution.
WorkImage ChannelOf(const EncodeRequest& r, int channel, uint32_t logSerial) {
    return Reduced(WorkImage::FromConverter(
                       [&](BmpImage& bmp) { return NativeToChannel(ColourSideOf(r), r.image, bmp, channel); }),
                   r, logSerial);
}

// The grey image of the grey formats, by acquisition colour mode.
WorkImage GreyRoute(const EncodeRequest& r, bool forG4, uint32_t logSerial) {
    const int mode = r.colourMode;
    if (mode == 1 || mode == 7) return WorkImage(r.image);
    if (mode == 8) {
        using Converter = size_t (*)(int, const BYTE*, BmpImage&, int);
        const Converter converter = r.outputDpi == 100   ? FastColorToGray100
                                    : r.outputDpi == 200 ? FastColorToGray200
                                    : r.outputDpi == 300 ? FastColorToGray300
                                                         : nullptr;
        if (!converter) return {};
        return WorkImage::FromConverter([&](BmpImage& bmp) { return converter(r.side, r.image, bmp, r.colourPhase); });
    }
    if (mode == 2)
        return Reduced(WorkImage::FromLibrary(
                           [&](WorkMemory& out) { return FastColorToGrayDib(r.image, out, 200, r.colourPhase); }),
                       r, logSerial);
    if (mode == 6) return ChannelOf(r, kChannelLuminance, logSerial);
    if (mode == 11)
        return Reduced(WorkImage::FromConverter(
                           [&](BmpImage& bmp) { return NativeToGrayMeanDib(r.side, r.image, bmp, r.acquisitionDpi); }),
                       r, logSerial);
    if (IsTwoChannel(mode)) {
        const auto split = forG4 && mode != 10 ? SplitTwoChannelOdd : SplitTwoChannelEven;
        return Reduced(WorkImage::FromLibrary([&](WorkMemory& out) { return split(r.image, out, r.colourPhase, 200); }),
                       r, logSerial);
    }
    return {};
}

WorkImage SourceOf(const FormatRow& row, const EncodeRequest& r, const EncoderSettings& s) {
    switch (row.source) {
        case Source::Grey: return GreyRoute(r, false, s.logSerial);
        case Source::GreyForG4: return GreyRoute(r, true, s.logSerial);
        case Source::Native: return WorkImage(const_cast<BYTE*>(r.native));
        case Source::FastColourRgb:
            return Reduced(
                WorkImage::FromLibrary([&](WorkMemory& out) { return FastColorToRgb24(r.image, out, r.colourPhase); }),
                r, s.logSerial);
        case Source::TrueColour:
            return Reduced(WorkImage::FromConverter(
                               [&](BmpImage& bmp) { return NativeToTrueColour(ColourSideOf(r), r.image, bmp); }),
                           r, s.logSerial);
        case Source::DropOut: return ChannelOf(r, int(r.format) - 11, s.logSerial);  // 12 red, 13 green, 14 blue
        case Source::Ultraviolet: {
            WorkImage uv = Reduced(WorkImage::FromLibrary([&](WorkMemory& out) {
                                       return SplitTwoChannelOdd(r.image, out, r.colourPhase, 200);
                                   }),
                                   r, s.logSerial);
            if (!uv) return uv;
            const char* word = IsFront(r.side) ? "Front" : "Rear";
            if (s.dumps) s.dumps->DumpCropImage(uv.Dib(), DumpName("01UVPostproc%s%06u.bmp", word, r.documentId));
            UvPostProcess(uv.Dib(), 0.1f, -1.0f);
            if (s.dumps) s.dumps->DumpCropImage(uv.Dib(), DumpName("02UVPostproc%s%06u.bmp", word, r.documentId));
            return uv;
        }
    }
    return {};
}

}  // namespace

int CreateBmpFromDib(const BYTE* dib, imaging::ImageMemory& file, uint32_t& size, bool withPalette, uint32_t dpi) {
    if (!dib) return 0;
    imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    const size_t palette = withPalette ? imaging::PaletteSize(header.bitCount) : 0;
    const size_t offset = imaging::kBmpFileHeaderSize + imaging::kDibHeaderSize + palette;
    const size_t total = offset + header.imageSize;
    if (total > UINT32_MAX) return 0;
    imaging::ImageMemory bmp(imaging::AllocateImageMemory(total));
    if (!bmp) return 0;
    if (dpi == 100 || dpi == 200 || dpi == 300 || dpi == 600)
        header.xPelsPerMeter = header.yPelsPerMeter = PelsPerMetreOf(dpi);
    BYTE* p = bmp.get();
    const uint32_t fileSize = uint32_t(total), pixelOffset = uint32_t(offset), reserved = 0;
    p[0] = 'B';
    p[1] = 'M';
    std::memcpy(p + 2, &fileSize, 4);
    std::memcpy(p + 6, &reserved, 4);
    std::memcpy(p + 10, &pixelOffset, 4);
    imaging::WriteDibHeader(p + imaging::kBmpFileHeaderSize, header);
    // The DIB's own palette (when it has one), then its pixels.
    const size_t dibPalette = imaging::PaletteSize(header.bitCount);
    std::memcpy(p + imaging::kBmpFileHeaderSize + imaging::kDibHeaderSize, dib + imaging::kDibHeaderSize, palette);
    std::memcpy(p + offset, dib + imaging::kDibHeaderSize + dibPalette, header.imageSize);
    size = fileSize;
    file = std::move(bmp);
    return 1;
}

int CompressImage(const EncodeRequest& r, const EncoderSettings& s, EncodedImage& out) {
    out = EncodedImage{};
    const FormatRow* row = FindFormat(r.format);
    if (!row) {
        LOG_LINE(s.logSerial, LOG_ERROR, "COMP Unknown format (%d)", int(r.format));
        return 0;
    }
    WorkImage source = Accepts(*row, r.colourMode) && r.image ? SourceOf(*row, r, s) : WorkImage();
    out.size = imaging::kNoImage;
    if (source) {
        BYTE* dib = source.Dib();
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
        out.width = uint32_t(header.width);
        out.height = uint32_t(header.height);
        const bool colour = header.bitCount == 24;
        if (row->toned && r.tone) r.tone(dib, colour);
        if (row->coder == Coder::Jpeg)
            ApplyAnticopyFilter(r.documentId, r.side, r.format, dib, s.anticopyStrength, s.dumps, s.logSerial);
        if (row->source != Source::Native && r.endorse) r.endorse(dib);
        BYTE* coded = nullptr;
        const BYTE quality = r.compression <= 255 ? BYTE(r.compression) : 0;
        switch (row->coder) {
            case Coder::G4:
                out.size = GrayDibToG4(dib, &coded, int(r.compression), s.g4Speed, s.speckFilter, s.speckSize);
                break;
            case Coder::Jpeg:
                out.size = colour ? ColorDibToJpegSized(dib, quality, &coded, r.outputDpi)
                                  : GrayDibToJpegSized(dib, quality, &coded, r.outputDpi);
                break;
            case Coder::Png: {
                uint32_t length = 0;
                out.size = EncodePngToMemory(dib, true, int(r.compression), &coded, &length) ? int(length) : -1;
                break;
            }
            case Coder::Bmp: {
                const uint32_t dpi = row->bmpDpi == BmpDpi::Acquisition ? r.acquisitionDpi
                                     : row->bmpDpi == BmpDpi::Output    ? r.outputDpi
                                                                        : 0;
                uint32_t size = 0;
                if (CreateBmpFromDib(dib, out.data, size, !colour, dpi)) out.size = int(size);
                break;
            }
        }
        if (coded) out.data.reset(coded);
    }
    if (out.size > 0 && out.data) return 1;
    if (row->failure) LOG_LINE(s.logSerial, LOG_ERROR, row->failure, out.size);
    out.data.reset();
    return 0;
}

}  // namespace compression
