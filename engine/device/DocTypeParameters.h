// What a device keeps of the device-parameter record per document type: one record per type
// (cheque, card, page and a fourth type) and its flat table row of 134 words through which a
// host changes one parameter at a time, the default record, the image counts and the log
// lines of a record and of one row entry.
#pragma once

#include <array>
#include <cstdint>

#include "common/DeviceParameters.h"

enum DocType : uint32_t { kDocTypeCheque = 0, kDocTypeCard = 1, kDocTypePage = 2 };
inline constexpr uint32_t kDocTypes = 4;
inline constexpr uint32_t kDocTypeEntries = 134;

// Indexes of a row that differ from the record's word order.
enum DocTypeEntry : uint32_t {
    kEntryMicrEnable = 0,
    kEntryMicrFont = 1,
    kEntryMicrSpaces = 2,
    kEntryMicrSaveSamples = 3,
    kEntryRejectSymbol = 4,
    kEntryFirstImage = 7,
    kEntryPrinterEnable = 27,
    kEntryTrailingEdge = 28,
    kEntryPrintQuality = 29,
    kEntryPirella = 30,
    kEntryVirtualEndorsement = 31,
    kEntryOneDoc = 32,
    kEntryFirstSnippet = 33,
    kEntryFeedingMode = 133,
};

using DocTypeRow = std::array<DWORD, kDocTypeEntries>;

// The record as 130 words, and back.
using RecordWords = std::array<DWORD, sizeof(_DeviceParameters) / sizeof(DWORD)>;
RecordWords WordsOf(const _DeviceParameters& record);
_DeviceParameters RecordOf(const RecordWords& words);

// The record a device starts with.
_DeviceParameters DefaultDeviceParameters();

// Record to row (the printer word split into its bits) and row to record (the printer word
// rebuilt, the reject symbol sign-extended from its low byte).
DocTypeRow StoreDocTypeRow(const _DeviceParameters& record);
_DeviceParameters BuildDocTypeRecord(const DocTypeRow& row);

struct ImageCounts {
    uint32_t total = 0;
    uint32_t franked = 0;
    uint32_t notFranked = 0;
    uint32_t decision = 0;
    uint32_t perSide[2] = {};          // front, rear
    uint32_t decisionPerSide[2] = {};  // front, rear
};
// Counts a record's enabled images, logged with `logSerial`.
ImageCounts CountImages(const _DeviceParameters& record, uint32_t logSerial);

// The printer switches of a record.
struct PrinterSwitches {
    bool printerEnabled = false;
    uint32_t printQuality = 0;
    bool trailingEdge = false;
    bool pirella = false;
    bool virtualEndorsement = false;
    bool multiArea = false;
};

// What the feeding of one document type needs to know of the type's record, derived from it
// when feeding starts.
struct ProcessingSettings {
    bool micr = false;
    bool micrOcr = false;
    PrinterSwitches printer;
    DWORD formats[4] = {};  // front 1, front 2, rear 1, rear 2 (format codes)
    uint32_t imagesPerSide[2] = {};
    bool decisionImages = false;
    bool highDefinition = false;  // a side acquired in true colour or as 600-dpi grey
    uint32_t frontSnippets = 0;
    uint32_t frontDecisionSnippets = 0;
    bool frontFirstPass = false;  // the front image is wanted on the first pass
    bool frontFranked[2] = {};
    bool frankingImages = false;
    uint32_t rearSnippets = 0;
    uint32_t rearDecisionSnippets = 0;
    bool rearPrinted = false;
    bool decisionSnippets = false;
    bool frontImageForMicrOcr = false;  // switched on only for the code line's OCR
};

struct ProcessingInputs {
    uint32_t firmware = 0;
    bool mechanicalReversibility = false;
    bool fontOverrideInForce = false;  // as the last SetDeviceParameters found it
    uint32_t acquisitionColour[2] = {};
};

// Flags word bits of SetDocProcessing.
inline constexpr uint32_t kProcessMicr = 0x2;
inline constexpr uint32_t kProcessFront = 0x4;
inline constexpr uint32_t kProcessRear = 0x8;
inline constexpr uint32_t kProcessRearDecisionSnippet = 0x80;

// Derives the settings of a type's record; returns the flags word.
uint32_t SetDocProcessing(const _DeviceParameters& record, const ProcessingInputs& in, ProcessingSettings& out,
                          uint32_t logSerial);

// The log lines of a record, and of one entry of a type's row (nothing for an index past 133).
void TraceDeviceParameters(const _DeviceParameters& record, uint32_t logSerial);
void TraceDocTypeParameter(uint32_t docType, uint32_t index, DWORD value, uint32_t logSerial);
