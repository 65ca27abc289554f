// What a device does to a host's device-parameter record before checking it: the MICR+OCR
// font that replaces a magnetic font, and the registry overrides of the record's words, each
// taken only when the family's rules accept its value.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"
#include "common/ParamsOverride.h"

// The MICR+OCR font of a magnetic font: 0 -> 4, 1 -> 3, 2 -> 5; others unchanged.
DWORD MicrOcrFont(DWORD font);
// With MICR on, code-line OCR available and the replacement switch on, fonts 0 to 2 become
// their MICR+OCR fonts (logged); true for fonts 0 to 5, which then read with MICR+OCR.
bool ReplaceCodelineFont(_DeviceParameters& record, bool ocrAvailable, bool replacementOn, uint32_t logSerial);

// The number of a present numeric override entry.
bool OverrideEntryNumber(const OverrideEntry& entry, DWORD* value);
// The number of a present override of the main table.
bool OverrideNumber(const CParamsOverride& overrides, DWORD number, DWORD* value);

// What a family accepts in an override of the record's words.
struct RecordOverrideRules {
    // A format word for image 0 to 3 (front 1, front 2, rear 1, rear 2).
    bool (*formatValid)(const void* context, DWORD format, int image);
    const void* context;
    bool (*resolutionValid)(DWORD dpi);
    bool (*feedingModeValid)(DWORD mode);
    // The document-type tables take paging and snippet colours unchecked.
    bool docTypeTable;
    DWORD maxMicrFont = 8;
};

// Whether `value` may replace record word `word` (0 to 129) of `record` as it is; the image
// fields are judged with their image's format.
bool AcceptsRecordOverride(const _DeviceParameters& record, uint32_t word, DWORD value,
                           const RecordOverrideRules& rules);
// Reads nothing: writes every present, accepted override of words 0 to 129 into `record`, in
// word order (the reject symbol as its low byte), each judged with the words written before it.
void ApplyRecordOverrides(const CParamsOverride& overrides, _DeviceParameters& record,
                          const RecordOverrideRules& rules);
// The record word that entry `entry` (a value index of a document type's row) of a document
// type's override table replaces: the MICR fields and image specs (0 to 26) and the snippets
// (33 to 132); -1 for the values the types share, which have no per-type override.
int DocTypeOverrideWord(uint32_t entry);
// Reads nothing: writes every present, accepted override of document type `docType` into
// `record`, in entry order (the reject symbol as its low byte), each judged with the words
// written before it. A type without a table of its own keeps its record.
void ApplyDocTypeOverrides(const CParamsOverride& overrides, DWORD docType, _DeviceParameters& record,
                           const RecordOverrideRules& rules);
