// The MICR+OCR font replacement and the registry overrides of a device-parameter record.
#include "device/RecordOverrides.h"

#include <cstring>

#include "common/EventLogger.h"
#include "device/DocTypeParameters.h"
#include "device/ImageFormatRules.h"

namespace {

constexpr uint32_t kRecordWords = 130;
constexpr uint32_t kWordRejectSymbol = 4;
constexpr uint32_t kFirstImageWord = 7;
constexpr uint32_t kFirstSnippetWord = 27;
constexpr uint32_t kPrinterWord = 127;
constexpr uint32_t kFeedingModeWord = 129;
constexpr DWORD kMaxMicrSpaces = 2;
constexpr DWORD kMaxOrientation = 7;
constexpr DWORD kMaxSnippetColour = 2;

ImageSpec ImageOf(const _DeviceParameters& r, uint32_t index) {
    const ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    return *images[index];
}

}  // namespace

DWORD MicrOcrFont(DWORD font) { return font == 0 ? 4 : font == 1 ? 3 : font == 2 ? 5 : font; }

bool ReplaceCodelineFont(_DeviceParameters& record, bool ocrAvailable, bool replacementOn, uint32_t logSerial) {
    if (!ocrAvailable || !record.MicrEnable || !replacementOn || record.MicrFont > 5) return false;
    const DWORD font = MicrOcrFont(record.MicrFont);
    if (font != record.MicrFont) {
        LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Replace Font %u with %u", record.MicrFont, font);
        record.MicrFont = font;
    }
    return true;
}

bool OverrideEntryNumber(const OverrideEntry& entry, DWORD* value) {
    if (!entry.present || entry.type != REG_DWORD) return false;
    std::memcpy(value, entry.value, sizeof *value);
    return true;
}

bool OverrideNumber(const CParamsOverride& overrides, DWORD number, DWORD* value) {
    OverrideEntry entry;
    return overrides.GetParamEntry(number, &entry) == CParamsOverride::kOk && OverrideEntryNumber(entry, value);
}

bool AcceptsRecordOverride(const _DeviceParameters& r, uint32_t word, DWORD v, const RecordOverrideRules& rules) {
    switch (word) {
        case 1: return v <= rules.maxMicrFont;
        case 3: return v <= kMaxMicrSpaces;
        case kWordRejectSymbol: return IsValidMicrRejectSymbol(v);
        case kPrinterWord: return IsValidPrinterSetting(v);
        case kFeedingModeWord: return rules.feedingModeValid(v);
        default: break;
    }
    if (word >= kFirstImageWord && word < kFirstSnippetWord) {
        const uint32_t image = (word - kFirstImageWord) / 5;
        ImageSpec probe = ImageOf(r, image);
        switch ((word - kFirstImageWord) % 5) {
            case 0: return rules.formatValid(rules.context, v, static_cast<int>(image));
            case 1: return rules.docTypeTable || IsValidImagePaging(v);
            case 2: return !IsImageEnabled(probe.Format) || rules.resolutionValid(v);
            case 3: probe.Clr = v; return CheckImageDepth(probe);
            default: probe.Comp = v; return CheckImageQuality(probe);
        }
    }
    if (word >= kFirstSnippetWord && word < kPrinterWord) {
        switch ((word - kFirstSnippetWord) % 10) {
            case 0: return v == 0 || v == kSnippetOn || v == kSnippetForDecision;
            case 6: return v <= kMaxOrientation;
            case 7: return rules.docTypeTable || v <= kMaxSnippetColour;
            default: return true;
        }
    }
    return true;
}

void ApplyRecordOverrides(const CParamsOverride& overrides, _DeviceParameters& record,
                          const RecordOverrideRules& rules) {
    RecordWords words = WordsOf(record);
    for (uint32_t k = 0; k < kRecordWords; ++k) {
        DWORD value;
        if (!OverrideNumber(overrides, k, &value)) continue;
        if (!AcceptsRecordOverride(RecordOf(words), k, value, rules)) continue;
        words[k] = k == kWordRejectSymbol ? (value & 0xFF) : value;
    }
    record = RecordOf(words);
}

int DocTypeOverrideWord(uint32_t entry) {
    if (entry == kEntryMicrSpaces) return 3;
    if (entry == kEntryMicrSaveSamples) return 2;
    if (entry < kEntryPrinterEnable) return static_cast<int>(entry);
    if (entry >= kEntryFirstSnippet && entry < kEntryFeedingMode) return static_cast<int>(entry - 6);
    return -1;
}

void ApplyDocTypeOverrides(const CParamsOverride& overrides, DWORD docType, _DeviceParameters& record,
                           const RecordOverrideRules& rules) {
    RecordWords words = WordsOf(record);
    for (uint32_t entry = 0; entry < kDocTypeEntries; ++entry) {
        const int word = DocTypeOverrideWord(entry);
        OverrideEntry e;
        DWORD value;
        if (word < 0 || overrides.GetDocTypeParamEntry(entry, &e, docType) != CParamsOverride::kOk ||
            !OverrideEntryNumber(e, &value))
            continue;
        const uint32_t w = static_cast<uint32_t>(word);
        if (!AcceptsRecordOverride(RecordOf(words), w, value, rules)) continue;
        words[w] = w == kWordRejectSymbol ? (value & 0xFF) : value;
    }
    record = RecordOf(words);
}
