// Both searches work on "lines" and "samples": a line is what the background is measured
// along (a row of a cheque, a column of a page), its samples the pixels across it, so that
// the band averages and the probes are one code for both.
#include "page/images/ImageCropping.h"

#include <algorithm>
#include <cstddef>

#include "common/EventLogger.h"
#include "imaging/Dib.h"
#include "imaging/WorkMemory.h"

namespace page {
namespace {

constexpr int kBackgroundSamples = 16;
constexpr int kBandLines = 32;
constexpr int kProbeSamples = 16;
// The three probes, the last from the middle, fit between edges at least this far apart.
constexpr int kNarrowestDocument = 2 * kProbeSamples - 2;
constexpr int kChequeLevelBytes = 512;
constexpr int kMinimumChequeRow = kChequeLevelBytes;
constexpr int kMinimumPageSide = 128;
constexpr int kMinimumLines = 128;

struct Axes {
    const BYTE* pixels;
    ptrdiff_t lineStep, sampleStep;
    int lines, samples;
    int At(int line, int sample) const { return pixels[line * lineStep + sample * sampleStep]; }
};

// The background level of every line: the mean of its 16 samples from `first`.
struct Profile {
    imaging::WorkMemory memory;
    int mean = 0;
    int Level(int line) const { return memory.get()[line]; }
};

bool MeasureProfile(const Axes& axes, int first, Profile& profile) {
    profile.memory = imaging::NewUnfilledWorkMemory(size_t(axes.lines));
    if (!profile.memory) return false;
    uint64_t total = 0;
    for (int line = 0; line < axes.lines; ++line) {
        int sum = 0;
        for (int i = 0; i < kBackgroundSamples; ++i) sum += axes.At(line, first + i);
        profile.memory.get()[line] = BYTE(sum / kBackgroundSamples);
        total += uint64_t(sum / kBackgroundSamples);
    }
    profile.mean = int(total / uint64_t(axes.lines));
    return true;
}

inline int Excess(const Axes& axes, const Profile& profile, int line, int sample) {
    return std::max(0, axes.At(line, sample) - profile.Level(line));
}

// The largest of the band averages of a sample's excesses over three bands of 32 lines.
int BandValue(const Axes& axes, const Profile& profile, int sample, const int (&starts)[3]) {
    int best = 0;
    for (int start : starts) {
        int sum = 0;
        for (int line = start; line < start + kBandLines; ++line) sum += Excess(axes, profile, line, sample);
        best = std::max(best, sum >> 5);
    }
    return best;
}

// The average excess of a line over the 16 samples from `first`.
int ProbeValue(const Axes& axes, const Profile& profile, int line, int first) {
    int sum = 0;
    for (int i = 0; i < kProbeSamples; ++i) sum += Excess(axes, profile, line, first + i);
    return sum >> 4;
}

// The first sample from `from` towards `to` (exclusive), stepping by `step`, whose band value
// exceeds the threshold; -1 when none does.
int SearchBands(const Axes& axes, const Profile& profile, const int (&starts)[3], int threshold, int from, int to,
                int step, int* average) {
    for (int sample = from; sample != to; sample += step) {
        const int value = BandValue(axes, profile, sample, starts);
        if (value > threshold) {
            *average = value;
            return sample;
        }
    }
    return -1;
}

// The first line from `from` towards `to` (exclusive) whose probe from `first` exceeds the
// threshold; -1 when none does.
int SearchProbe(const Axes& axes, const Profile& profile, int first, int threshold, int from, int to, int step,
                int* average) {
    for (int line = from; line != to; line += step) {
        const int value = ProbeValue(axes, profile, line, first);
        if (value > threshold) {
            *average = value;
            return line;
        }
    }
    return -1;
}

int Threshold(int documentLevel, int percent, int background) {
    return std::max({documentLevel * percent / 100, background, 10});
}

struct Image {
    const BYTE* pixels;
    int stride, height;
};

// The 8-bit image's pixels with rows of image size / height bytes; false for anything else.
bool ReadImage(const BYTE* dib, Image& image) {
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    if (header.bitCount != 8 || header.width <= 0 || header.height <= 0) return false;
    const uint32_t stride = header.imageSize / uint32_t(header.height);
    if (stride < uint32_t(header.width) || stride > uint32_t(INT32_MAX)) return false;
    image = {dib + imaging::kDibHeaderSize + imaging::PaletteSize(8), int(stride), header.height};
    return true;
}

// The failure of an edge not found: the rectangle covers the whole image.
int EdgeMissing(DocumentRectangle* rect, const Image& image, uint32_t logSerial, const char* text) {
    LOG_LINE(logSerial, LOG_ERROR, "%s", text);
    *rect = {0, image.height, image.stride, 0};
    return kCropEdgeMissing;
}

// The common start of both searches: the checks of the arguments and the image (`minimumRow`
// bytes a row, 128 rows), the input rectangle logged, the presets of the far edges counted
// from them. kCropFound to go on, else the failure.
int BeginSearch(const char* name, const BYTE* dib, const DocumentRectangle* rect, int minimumRow, Image& image,
                DocumentRectangle& found, uint32_t logSerial) {
    if (!dib) return kCropNoImage;
    if (!rect) return kCropNoRectangle;
    LOG_LINE(logSerial, LOG_MESS, "%s: Input rect (b=%d,t=%d,l=%d,r=%d)", name, rect->bottom, rect->top, rect->left,
             rect->right);
    if (!ReadImage(dib, image) || image.stride < minimumRow || image.height < kMinimumLines) {
        LOG_LINE(logSerial, LOG_ERROR, "%s: image too small for the search", name);
        return kCropNoImage;
    }
    found = *rect;
    if (found.right) found.right = image.stride - found.right - 1;
    if (found.top) found.top = image.height - found.top - 1;
    return kCropFound;
}

}  // namespace

int ImageCropping(const BYTE* dib, DocumentRectangle* rect, int32_t* colourPhase, uint32_t type, uint32_t side,
                  uint32_t documentType, uint32_t logSerial) {
    LOG_LINE(logSerial, LOG_MESS, "ImageCropping(%p,%p,%p,%u,%u,%u,%u)", static_cast<const void*>(dib),
             static_cast<void*>(rect), static_cast<void*>(colourPhase), type, side, documentType, 0u);
    Image image;
    DocumentRectangle found;
    if (const int refused = BeginSearch("ImageCropping", dib, rect, kMinimumChequeRow, image, found, logSerial))
        return refused;
    const int S = image.stride, H = image.height;
    // Presets must leave the probes of 16 columns inside the rows.
    if (found.left < 0 || found.left > S - 1 - kProbeSamples || (rect->right && found.right < kProbeSamples) ||
        found.right > S - 1 || found.bottom < 0 || found.bottom > H - 1 || found.top < 0 || found.top > H - 1) {
        LOG_LINE(logSerial, LOG_ERROR, "ImageCropping: preset rect outside the image");
        return kCropNoRectangle;
    }

    const Axes axes{image.pixels, S, 1, H, S};
    Profile profile;
    if (!MeasureProfile(axes, side ? S - 17 : 0, profile)) return kCropNoMemory;
    const bool card = documentType == kCardDocumentType;
    const int bandFirst = card ? H / 2 : H / 16, bandEnd = card ? H / 2 + H / 6 : H / 4 + H / 16;
    uint64_t levels = 0;
    for (int y = bandFirst; y < bandEnd; ++y) {
        const BYTE* row = image.pixels + ptrdiff_t(y) * S + (S / 2 - kChequeLevelBytes / 2);
        uint32_t sum = 0;
        for (int i = 0; i < kChequeLevelBytes; ++i) sum += row[i];
        levels += sum / kChequeLevelBytes;
    }
    const int fgd = int(levels / uint64_t(bandEnd - bandFirst));
    const int th = Threshold(fgd, card ? 30 : 20, profile.mean);
    LOG_LINE(logSerial, LOG_MESS, "ImageCropping: BGD %u, FGD  %u, TH %u", profile.mean, fgd, th);

    const int bands[3] = {card ? H / 2 : H / 4, card ? H / 2 + H / 8 : 2 * (H / 4),
                          card ? H / 2 + 2 * (H / 8) : 3 * (H / 4)};
    int average = 0;
    if (!rect->left) {
        found.left = SearchBands(axes, profile, bands, th, 0, S / 2, 1, &average);
        if (found.left < 0) return EdgeMissing(rect, image, logSerial, "ImageCropping: Left not found");
        LOG_LINE(logSerial, LOG_MESS, "ImageCropping: Left %u (Avg %u)", found.left, average);
    }
    if (!rect->right) {
        found.right = SearchBands(axes, profile, bands, th, S - 1, S / 2 - 1, -1, &average);
        if (found.right < 0) return EdgeMissing(rect, image, logSerial, "ImageCropping: Right not found");
        LOG_LINE(logSerial, LOG_MESS, "ImageCropping: Right %u (Avg %u)", found.right, average);
    }
    if (found.right - found.left < kNarrowestDocument)
        return EdgeMissing(rect, image, logSerial, "ImageCropping: document narrower than its probes");
    const int probes[3] = {found.left, found.right - kProbeSamples, found.left + (found.right - found.left) / 2};
    // A probe that finds nothing, or finds row 0, gives 0.
    const auto probe = [&](int number, int from, int to, int step, const char* edge) {
        int value = 0;
        const int line = std::max(0, SearchProbe(axes, profile, probes[number - 1], th, from, to, step, &value));
        LOG_LINE(logSerial, LOG_MESS, "ImageCropping: %s#%02d %u (Avg %u)", edge, number, line, value);
        return line;
    };
    if (!rect->bottom) {
        int found3[3];
        for (int k = 0; k < 3; ++k) found3[k] = probe(k + 1, 0, H, 1, "Bottom");
        if (!found3[0] && !found3[1] && !found3[2])
            return EdgeMissing(rect, image, logSerial, "ImageCropping: Bottom not found");
        found.bottom = std::min(found3[0], found3[1]);
        if (found3[2] > found.bottom) found.bottom = found3[2];
    }
    if (!rect->top) {
        int found3[3];
        for (int k = 0; k < 3; ++k) found3[k] = probe(k + 1, H - 1, -1, -1, "Top");
        if (!found3[0] && !found3[1] && !found3[2])
            return EdgeMissing(rect, image, logSerial, "ImageCropping: Top not found");
        found.top = std::max({found3[0], found3[1], found3[2]});
    }

    TrimRectangleToEights(found);
    *rect = found;
    if (colourPhase) {
        if (type == kThreeComponents) {
            static constexpr int32_t kPhases[3] = {2, 0, 1};
            *colourPhase = kPhases[(S - found.left) % 3];
        } else if (type == kFourComponents) {
            *colourPhase = FastColourPhaseAt(*colourPhase, found.left);
        }
    }
    LOG_LINE(logSerial, LOG_MESS, "ImageCropping: Successful");
    return kCropFound;
}

int ImageCroppingPage(const BYTE* dib, DocumentRectangle* rect, int32_t* colourPhase, uint32_t type, uint32_t side,
                      uint32_t logSerial, const PageSearchSteps& steps) {
    LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage(%p,%p,%p,%u,%u,%u)", static_cast<const void*>(dib),
             static_cast<void*>(rect), static_cast<void*>(colourPhase), type, side, 0u);
    Image image;
    DocumentRectangle found;
    if (const int refused = BeginSearch("ImageCroppingPage", dib, rect, kMinimumPageSide, image, found, logSerial))
        return refused;
    const int S = image.stride, H = image.height;
    // Presets must leave the probes of 16 rows inside the image.
    if (found.left < 0 || found.left > S - 1 || found.right < 0 || found.right > S - 1 || found.bottom < 0 ||
        found.bottom > H - 1 - kProbeSamples || (rect->top && found.top < kProbeSamples) || found.top > H - 1) {
        LOG_LINE(logSerial, LOG_ERROR, "ImageCroppingPage: preset rect outside the image");
        return kCropNoRectangle;
    }

    // Lines are columns, samples rows.
    const Axes axes{image.pixels, 1, S, S, H};
    Profile profile;
    if (!MeasureProfile(axes, side ? H - 17 : 0, profile)) return kCropNoMemory;
    int firstColumn = side ? 0 : S - S / 4, endColumn = side ? S / 4 : S;
    int levelBands[3] = {H / 2 - H / 4, H / 2, H / 4 + H / 2};
    int levelBandCount = 3;
    if (steps.levelFromLeftHalf) {
        firstColumn = 0, endColumn = S / 2;
        levelBands[0] = H / 2;
        levelBandCount = 1;
    }
    const uint32_t levelPixels = uint32_t(levelBandCount) * kBandLines;
    uint64_t levels = 0;
    for (int x = firstColumn; x < endColumn; ++x) {
        uint32_t sum = 0;
        for (int b = 0; b < levelBandCount; ++b)
            for (int y = levelBands[b]; y < levelBands[b] + kBandLines; ++y) sum += axes.At(x, y);
        levels += sum / levelPixels;
    }
    const int fgd = int(levels / uint64_t(endColumn - firstColumn));
    const int th = Threshold(fgd, steps.thresholdPercent, profile.mean);
    LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage: BGD %u, FGD  %u, TH %u", profile.mean, fgd, th);

    const int quarter = S / 4;
    const int bands[3] = {steps.bandsAtQuarters ? quarter : S / 8,
                          steps.bandsAtQuarters ? 2 * quarter : S / 8 + quarter,
                          steps.bandsAtQuarters ? 3 * quarter : S / 8 + quarter + quarter + S / 8};
    int average = 0;
    if (!rect->top) {
        found.top = SearchBands(axes, profile, bands, th, H - 1, H / 2, -1, &average);
        if (found.top < 0) return EdgeMissing(rect, image, logSerial, "ImageCroppingPage: Top not found");
        LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage: Top %u (Avg %u)", found.top, average);
    }
    if (!rect->bottom) {
        found.bottom = SearchBands(axes, profile, bands, th, 0, H / 2, 1, &average);
        if (found.bottom < 0) return EdgeMissing(rect, image, logSerial, "ImageCroppingPage: Bottom not found");
        LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage: Bottom %u (Avg %u)", found.bottom, average);
    }
    if (found.top - found.bottom < kNarrowestDocument)
        return EdgeMissing(rect, image, logSerial, "ImageCroppingPage: document narrower than its probes");
    const int probes[3] = {found.top - kProbeSamples, found.bottom, found.bottom + (found.top - found.bottom) / 2};
    const auto search = [&](const char* edge, int from, int to, int step, int(&columns)[3]) {
        for (int k = 0; k < 3; ++k) {
            int value = 0;
            columns[k] = SearchProbe(axes, profile, probes[k], th, from, to, step, &value);
            if (columns[k] >= 0)
                LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage: %s#%02d %u (Avg %u)", edge, k + 1, columns[k], value);
        }
        if (columns[0] < 0 && columns[1] < 0 && columns[2] < 0) return false;
        if (steps.logBorders)
            LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage: %s borders: %d, %d, %d", edge, columns[0], columns[1],
                     columns[2]);
        return true;
    };
    if (!rect->right) {
        int columns[3];
        if (!search("Right", S - 1, 1, -1, columns))
            return EdgeMissing(rect, image, logSerial, "ImageCroppingPage: Right not found");
        found.right = std::max({columns[0], columns[1], columns[2]});
    }
    if (!rect->left) {
        int columns[3];
        if (!search("Left", steps.leftFromColumn0 ? 0 : 1, S, 1, columns))
            return EdgeMissing(rect, image, logSerial, "ImageCroppingPage: Left not found");
        found.left = S;
        for (int column : columns)
            if (column >= 0) found.left = std::min(found.left, column);
    }

    TrimRectangleToEights(found);
    *rect = found;
    if (colourPhase && type == kThreeComponents) {
        static constexpr int32_t kFront[3] = {1, 2, 0}, kRear[3] = {1, 0, 2};
        *colourPhase = side ? kFront[(H - found.bottom) % 3] : kRear[found.bottom % 3];
    }
    LOG_LINE(logSerial, LOG_MESS, "ImageCroppingPage: Successful");
    return kCropFound;
}

}  // namespace page
