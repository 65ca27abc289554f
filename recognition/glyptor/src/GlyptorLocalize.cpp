// Code-line localisation: the strip, the band, the white spaces, the font and the fields.
#include "glyptor/GlyptorLocalize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"

namespace {

constexpr double kSeparatorWidth = 22.95;  // columns, whatever the resolution

uint8_t Pixel(const Glyptor_SImageData* image, int row, int column) {
    return image->puchImageData[static_cast<size_t>(row) * image->stride + static_cast<size_t>(column)];
}

// Standard deviation of the pixels of `row` in columns [first, end).
float RowDeviation(const Glyptor_SImageData* image, int row, int first, int end, std::vector<int>& scratch) {
    scratch.resize(static_cast<size_t>(std::max(end - first, 0)));
    for (int x = first; x < end; ++x) scratch[static_cast<size_t>(x - first)] = Pixel(image, row, x);
    float deviation = 0;
    CGlyptorUtilities::GetStandardDeviation(scratch.data(), static_cast<int>(scratch.size()), &deviation);
    return deviation;
}

// The rows without ink in columns [x0, x1), counted up from row y1 - 1 to row y0.
int BlankRowsAtFoot(const Glyptor_SImageData* image, int x0, int x1, int y0, int y1) {
    int blank = 0;
    for (int y = y1 - 1; y >= y0; --y, ++blank)
        for (int x = x0; x < x1; ++x)
            if (Pixel(image, y, x) < 128) return blank;
    return blank;
}

}  // namespace

Glyptor_Status CGlyptorLocalize::FindROI(int dpi, const Glyptor_SImageData* input, Glyptor_SImageData** output,
                                         CGlyptorLogger& log) {
    const int height = static_cast<int>(static_cast<float>(dpi) * 0.7f);
    if (!CGlyptorUtilities::HasPixels(input) || !output || !*output || !(*output)->puchImageData || height <= 0 ||
        static_cast<int>(input->height) < height)
        return Glyptor_FAILURE;
    Glyptor_SImageData* strip = *output;
    // The strip's buffer is the caller's; it must hold the rows at the input's stride.
    if (static_cast<size_t>(strip->height) * strip->stride < static_cast<size_t>(height) * input->stride)
        return Glyptor_FAILURE;
    strip->height = static_cast<uint32_t>(height);
    strip->width = input->width;
    strip->stride = input->stride;
    strip->bitsPerPixel = input->bitsPerPixel;
    const size_t first = input->height - static_cast<uint32_t>(height);
    std::memcpy(strip->puchImageData, input->puchImageData + first * input->stride,
                static_cast<size_t>(height) * input->stride);
    log.Log({1, "ROI of the Image found"}, "FindROI");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorLocalize::LocalizeCodelinePhase1(int dpi, const Glyptor_SImageData* image, SGlyptorRect* band,
                                                        double* factor, CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(image) || !band || !factor) return Glyptor_FAILURE;
    *factor = 0.92f;
    const int rows = static_cast<int>(image->height), cols = static_cast<int>(image->width);
    std::vector<float> deviations(static_cast<size_t>(rows));
    std::vector<int> scratch;
    double sum = 0;
    for (int y = 0; y < rows; ++y) {
        deviations[static_cast<size_t>(y)] = RowDeviation(image, y, 0, cols, scratch);
        sum += deviations[static_cast<size_t>(y)];
    }
    const double limit = sum / rows * *factor;
    // Runs of consecutive rows above the limit are the candidate bands.
    std::vector<SGlyptorRect> candidates;
    for (int y = 0; y < rows;) {
        if (!(deviations[static_cast<size_t>(y)] > limit)) {
            ++y;
            continue;
        }
        const int first = y;
        while (y < rows && deviations[static_cast<size_t>(y)] > limit) ++y;
        candidates.push_back({0, first, y - first, cols});
    }
    const int lowest = static_cast<int>(static_cast<float>(dpi) * 0.1f),
              highest = static_cast<int>(static_cast<float>(dpi) * 0.35f);
    const int target = static_cast<int>(static_cast<double>(static_cast<unsigned>(rows)) - dpi * 0.25);
    int best = -1, bestDistance = rows;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const SGlyptorRect& c = candidates[i];
        if (c.nHeight < lowest || c.nHeight > highest) continue;
        const int distance = std::abs(c.nYpos + c.nHeight - target);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) *band = candidates[static_cast<size_t>(best)];
    log.Log({0, "Image Localization completed"}, "LocalizeCodeLinePhase1");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorLocalize::LocalizeCodelinePhase2(SConfigParameters config, Glyptor_SImageData* image,
                                                        SGlyptorRect band, std::vector<SGlyptorRect>& whiteSpaces,
                                                        std::unique_ptr<std::vector<SGlyptorRect>[]>& fields,
                                                        int& fieldCount, int* font, CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(image) || !font) return Glyptor_FAILURE;
    const int dpi = config.nWorkingResolution;
    if (FindWhiteSpaces(dpi, image, {0, band.nYpos, band.nHeight, static_cast<int>(image->width)}, whiteSpaces, log) !=
        Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    if (whiteSpaces.empty()) {
        log.Log({0, "no whitespace found"}, "LocalizePhase2");
        return Glyptor_FAILURE;
    }
    *font = config.nFontType == kFontDetect ? (whiteSpaces.size() > 75 ? kFontCMC7 : kFontE13B) : config.nFontType;
    if (*font == kFontE13B) PerFieldLocalization(dpi, image, whiteSpaces, fields, fieldCount, log);
    log.Log({0, "Font type detection and finding white spaces completed"}, "LocalizePhase2");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorLocalize::FindWhiteSpaces(int dpi, const Glyptor_SImageData* image, SGlyptorRect area,
                                                 std::vector<SGlyptorRect>& out, CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(image)) return Glyptor_FAILURE;
    const int rows = static_cast<int>(image->height), cols = static_cast<int>(image->width);
    const int first = std::max(area.nYpos, 0);
    const int end = static_cast<int>(std::min<int64_t>(int64_t{area.nYpos} + area.nHeight, rows));
    const int left = std::max(area.nXpos, 0);
    const int right = static_cast<int>(std::min<int64_t>(int64_t{area.nXpos} + area.nWidth, cols));
    if (first >= end || left >= right) return Glyptor_SUCCESS;
    // A work copy in which isolated pixels are whitened column by column.
    Glyptor_SImageData work = *image;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(rows) * image->stride]);
    if (!pixels) {
        log.Log({3, "memory allocation failure in FindWhiteSpaces ()"}, "LocalizeCodeLinePhase1");
        return Glyptor_FAILURE;
    }
    std::memcpy(pixels.get(), image->puchImageData, static_cast<size_t>(rows) * image->stride);
    work.puchImageData = pixels.get();

    std::vector<int> whiteColumns;
    for (int c = left; c < right; ++c) {
        int transitions = 0, black = 0;
        for (int y = first; y < end; ++y) {
            if (y + 1 < end && Pixel(image, y, c) != Pixel(image, y + 1, c)) ++transitions;
            if (Pixel(image, y, c) == 0) ++black;
        }
        bool white = false;
        if (transitions == 0 && Pixel(image, first, c) == 255) {
            white = true;
        } else if (transitions == 1) {
            white = black <= 3;
        } else {
            // Transitions that isolated pixels explain do not make a column busy, once those
            // pixels are gone.
            int isolated = 0;
            CGlyptorUtilities::ValidateWhiteSpace(image, &work, static_cast<uint32_t>(c), &isolated);
            bool inkLeft = false;
            for (int y = first; y < end && !inkLeft; ++y) inkLeft = Pixel(&work, y, c) == 0;
            white = transitions - 2 * isolated <= 0 && !inkLeft;
        }
        if (white) whiteColumns.push_back(c);
    }
    // Runs of white columns.
    std::vector<SGlyptorRect> spaces;
    for (size_t i = 0; i < whiteColumns.size();) {
        size_t j = i + 1;
        while (j < whiteColumns.size() && whiteColumns[j] == whiteColumns[j - 1] + 1) ++j;
        spaces.push_back({whiteColumns[i], area.nYpos, std::max(end - area.nYpos, 0), static_cast<int>(j - i)});
        i = j;
    }
    // Two white spaces parted by a narrow stretch with little ink are one.
    const float minimumGap = static_cast<float>(dpi) * 0.1f * 0.4f;
    for (size_t i = 0; i + 1 < spaces.size();) {
        SGlyptorRect& space = spaces[i];
        const int gap = spaces[i + 1].nXpos - space.nXpos - space.nWidth;
        int ink = 0;
        CGlyptorUtilities::GetTotalNumberBlackPixs(image, {space.nXpos + space.nWidth, space.nYpos, space.nHeight, gap},
                                                   &ink);
        if (static_cast<float>(gap) < minimumGap &&
            static_cast<float>(ink) <= 0.12f * static_cast<float>(space.nHeight) * static_cast<float>(gap)) {
            space.nWidth += gap + spaces[i + 1].nWidth;
            spaces.erase(spaces.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
    out.insert(out.end(), spaces.begin(), spaces.end());
    log.Log({1, "FindWhiteSpace () is completed"}, "LocalizeCodeLinePhase1");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorLocalize::PerFieldLocalization(int dpi, Glyptor_SImageData* image,
                                                      std::vector<SGlyptorRect>& whiteSpaces,
                                                      std::unique_ptr<std::vector<SGlyptorRect>[]>& fields,
                                                      int& fieldCount, CGlyptorLogger& log) {
    if (whiteSpaces.empty() || !CGlyptorUtilities::HasPixels(image)) return Glyptor_FAILURE;
    const SGlyptorRect unset{-1, -1, -1, -1};
    SGlyptorRect table[kMaxFields];
    std::fill(std::begin(table), std::end(table), unset);
    int closed = 0;
    table[0] = {whiteSpaces[0].nXpos + whiteSpaces[0].nWidth, whiteSpaces[0].nYpos, -1, -1};
    for (size_t k = 1; k < whiteSpaces.size() && closed < kMaxFields; ++k) {
        const SGlyptorRect& space = whiteSpaces[k];
        if (!(space.nWidth > kSeparatorWidth)) continue;
        SGlyptorRect& field = table[closed];
        field.nWidth = std::abs(space.nXpos - field.nXpos);
        field.nHeight = space.nHeight;
        ++closed;
        if (closed < kMaxFields) table[closed] = {space.nXpos + space.nWidth + 1, space.nYpos, -1, -1};
        else
            LOG_LINE(0, LOG_WARN, "--CGlyptorLocalize::PerFieldLocalization, nFldNo(%d) >= nMaxNoOfFields(%d)", closed,
                     kMaxFields);
    }
    if (closed < kMaxFields) {
        // The last white space decides about the field left open.
        const SGlyptorRect& last = whiteSpaces.back();
        SGlyptorRect& field = table[closed];
        if (last.nWidth >= kSeparatorWidth) {
            field = unset;
        } else {
            field.nWidth = last.nXpos - field.nXpos;
            if (field.nWidth < 0)
                LOG_LINE(0, LOG_WARN,
                         "--CGlyptorLocalize::PerFieldLocalization, vWhiteSpaces[uIter - 1].nXpos - "
                         "stPerFldRect[nFldNo].nXpos = %ld, uIter = %d",
                         static_cast<long>(field.nWidth), static_cast<int>(whiteSpaces.size()));
            field.nHeight = last.nHeight;
            ++closed;
        }
    }
    fields.reset(new (std::nothrow) std::vector<SGlyptorRect>[static_cast<size_t>(closed) + 1]);
    if (!fields) return Glyptor_FAILURE;
    fieldCount = closed + 1;
    if (closed >= kMaxFields) return Glyptor_FAILURE;

    const int rows = static_cast<int>(image->height), cols = static_cast<int>(image->width);
    const int narrowest = static_cast<int>(dpi * 0.05);
    std::vector<int> scratch;
    std::vector<SGlyptorRect> spaces;
    for (int f = 0; f < closed; ++f) {
        SGlyptorRect field = table[f];
        if (field.nWidth < narrowest) continue;
        if (f == 0 && closed >= 2 && table[1].nXpos - (field.nXpos + field.nWidth) > 400) continue;
        // The rows of the field whose deviation stands out.
        const int x0 = std::max(field.nXpos, 0), x1 = std::min(field.nXpos + field.nWidth, cols);
        const int y0 = std::max(field.nYpos, 0), y1 = std::min(field.nYpos + field.nHeight, rows);
        std::vector<float> deviations;
        double sum = 0;
        for (int y = y0; y < y1; ++y) {
            deviations.push_back(x1 > x0 ? RowDeviation(image, y, x0, x1, scratch) : 0.0f);
            sum += deviations.back();
        }
        const int threshold =
            deviations.empty() ? 0 : static_cast<int>(sum / static_cast<double>(deviations.size()) * 0.85);
        int count = 0, first = 0;
        bool firstFound = false;
        for (size_t i = 0; i < deviations.size(); ++i) {
            if (!(deviations[i] > threshold)) continue;
            ++count;
            if (!firstFound && i + 1 < deviations.size() && deviations[i + 1] > threshold) {
                first = y0 + static_cast<int>(i);
                firstFound = true;
            }
        }
        const int widen = static_cast<int>(static_cast<float>(dpi) * 0.05f);
        if (widen < field.nXpos) field.nXpos -= widen;
        field.nWidth += widen;
        if (count < 0.8 * field.nHeight && field.nWidth > 27) {
            if (first > field.nYpos) {
                field.nYpos = first;
                field.nHeight = 2 + static_cast<int>(dpi * 0.125);
            } else if (count < static_cast<int>(static_cast<float>(dpi) * 0.12f)) {
                // The busy rows start at the field's top: the line may reach above it. The
                // field moves up over the rows at its foot that hold no ink, never over a
                // character's foot: thin strokes (the stems of 1, 2 and 6, the on-us symbol's
                // bars) leave the rows above the feet quiet, so that few rows are busy.
                field.nYpos -= std::min(field.nHeight - count, BlankRowsAtFoot(image, x0, x1, y0, y1));
                if (field.nYpos < 0) {
                    LOG_LINE(0, LOG_WARN,
                             "--1 CGlyptorLocalize::PerFieldLocalization, stPerFldRect[nFldNo].nYpos = %ld",
                             static_cast<long>(field.nYpos));
                    field.nYpos = 0;
                }
            } else {
                field.nYpos = first;
                field.nHeight = count;
            }
            if (field.nYpos + field.nHeight >= rows || field.nXpos + field.nWidth >= cols) return Glyptor_FAILURE;
            for (int y = field.nYpos; y <= field.nYpos + field.nHeight; ++y) {
                uint8_t* row = image->puchImageData + static_cast<size_t>(y) * image->stride;
                for (int x = field.nXpos; x <= field.nXpos + field.nWidth; ++x)
                    row[x] = row[x] <= 0.5 * (255 - row[x]) ? 0 : 255;
            }
        }
        spaces.clear();
        FindWhiteSpaces(dpi, image, field, spaces, log);
        if (spaces.empty()) continue;
        std::vector<SGlyptorRect>& slot = fields[static_cast<size_t>(f)];
        slot.push_back({field.nXpos, spaces.front().nYpos, spaces.front().nHeight, 1});
        slot.insert(slot.end(), spaces.begin(), spaces.end());
        slot.push_back({field.nXpos + field.nWidth, spaces.back().nYpos, spaces.back().nHeight, 1});
    }
    return Glyptor_SUCCESS;
}
