// The franking geometry of a scanner of the Halvo branch, as its 528-byte manufacturing record
// gives it, and the rule by which the record's words are read.
#pragma once

#include <cstdint>

namespace halvo {

// Byte offsets of the record's franking words.
inline constexpr uint32_t kRecordFrankingLength = 0x24;    // millimetres
inline constexpr uint32_t kRecordEncoderStep = 0x34;       // micrometres of one motor step
inline constexpr uint32_t kRecordSensorToFranking = 0x44;  // millimetres

// The stamp's length and the length the franking runs on past it, the distance from the
// sensor to the franking unit (the least position a stamp is placed at), all in millimetres,
// and the millimetres of one motor step.
struct ScannerFranking {
    uint32_t lengthMm = 77;
    uint32_t extraLengthMm = 20;
    uint32_t sensorToFrankingMm = 10;
    double stepMm = 0.085;
};

// The record's little-endian word at `offset` (below the record's 528 bytes); 0 without a
// record.
uint32_t RecordWord(const uint8_t* record, uint32_t offset);
// The record's word, or `fallback` without a record or when the word is 0 or 0xFFFFFFFF (never
// written).
uint32_t RecordWordOr(const uint8_t* record, uint32_t offset, uint32_t fallback);

// The geometry of a record (null: one that could not be read): each written word, the defaults
// for the others.
ScannerFranking ReadScannerFranking(const uint8_t* record);

}  // namespace halvo
