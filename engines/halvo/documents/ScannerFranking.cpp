#include "halvo/documents/ScannerFranking.h"

#include <cstring>

namespace halvo {

uint32_t RecordWord(const uint8_t* record, uint32_t offset) {
    if (!record) return 0;
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);  // little-endian, as the host
    return value;
}

uint32_t RecordWordOr(const uint8_t* record, uint32_t offset, uint32_t fallback) {
    const uint32_t value = RecordWord(record, offset);
    return value == 0 || value == 0xFFFFFFFF ? fallback : value;
}

ScannerFranking ReadScannerFranking(const uint8_t* record) {
    ScannerFranking f;
    f.lengthMm = RecordWordOr(record, kRecordFrankingLength, f.lengthMm);
    if (const uint32_t step = RecordWordOr(record, kRecordEncoderStep, 0)) f.stepMm = step / 1000.0;
    f.sensorToFrankingMm = RecordWordOr(record, kRecordSensorToFranking, f.sensorToFrankingMm);
    return f;
}

}  // namespace halvo
