// The Halvo scanner's status reads and their texts.
#include "halvo/device/HalvoReadings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/StatusBits.h"

using namespace halvo;

namespace {

struct Label {
    uint32_t bit;
    const char* text;
};

// The status word's bits in the order of the trace; both jam bits read "Jam".
constexpr Label kLabels[] = {
    {kStatusIdle, "Idl"},
    {kStatusDocumentInFeeder, "Dif"},
    {kStatusTraced, "Dle"},
    {kStatusAcquiring, "Acq"},
    {kStatusMicrReady, "Mr"},
    {kStatusFrontReady, "Fr"},
    {kStatusRearReady, "Rr"},
    {kStatusJam, "Jam"},
    {kStatusInPocket, "Dip"},
    {kStatusFed, "Fed"},
    {kStatusCover, "Lid"},
    {kStatusSorterError, "Err"},
    {kStatusLengthReady, "Len"},
    {kStatusPaused, "Pau"},
    {kStatusCardAcquiring, "CcAcq"},
    {kStatusCardFed, "CcFed"},
    {kStatusCardReturned, "CcRet"},
    {kStatusFrankingTimeout, "FTO"},
    {kStatusFrankingDetected, "Fd"},
    {kStatusSecondJam, "Jam"},
    {kStatusCardInFeeder, "CcIF"},
};

constexpr const char* kJamErrors[] = {"FEED FAILURE", "DOC LOST",       "DOC TOO LONG",         "DOC TOO SHORT",
                                      "BUSY TRACK",   "CIS FLIP ERROR", "MULTIPLE FEED ATTEMPT"};
constexpr const char* kJamSensors[] = {"FEED SENSOR", "TRACK SENSOR 1", "TRACK SENSOR 2", "ALIGNMENT SENSOR",
                                       "CARD SENSOR"};
constexpr uint32_t kSorterErrorWords = 4;

}  // namespace

int CHalvoReadings::Refuse(int line) const {
    commands_.Owner().SetDeviceError(kDeviceErrorWrongParameters, line);
    return 0;
}

int CHalvoReadings::ReadSorterStatus(int line) {
    ++reads_;
    uint32_t word = 0;
    if (!commands_.ReadSorterStatus(&word)) return 0;
    word_ = word;
    const uint32_t logged = lastLogged_.exchange(word);
    if (logged != word)
        LOG_LINE(commands_.Owner().LogSerial(), LOG_MESS, "-Status changed : 0x%08x -> 0x%08x (%10u) line:%u", logged,
                 word, reads_.load(), line);
    return 1;
}

int CHalvoReadings::ReadSorterError(int line) {
    const uint32_t tag = commands_.Owner().LogSerial();
    LOG_LINE(tag, LOG_CALL, "-ReadSorterError() line:%u", line);
    uint32_t words[kSorterErrorWords] = {};
    if (!commands_.ReadSorterError(words)) return 0;
    sorterError_ = words[0];
    LOG_LINE(tag, LOG_MESS, "-ERROR CODE == %x\r\n\r\nDATA %x %x %x", words[0], words[1], words[2], words[3]);
    return 1;
}

int CHalvoReadings::ReadJamDetails() {
    const uint32_t tag = commands_.Owner().LogSerial();
    LOG_LINE(tag, LOG_CALL, "-ReadJamDetails()");
    uint8_t bytes[4] = {};
    if (!commands_.ReadJamDetails(bytes)) return 0;
    jam_ = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    LOG_LINE(tag, LOG_MESS, "-JAM CODE = s %02x p %02x e %02x st %02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return 1;
}

CHalvoReadings::JamDetails CHalvoReadings::Jam() const {
    const uint32_t packed = jam_.load();
    return {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed >> 16),
            static_cast<uint8_t>(packed >> 24)};
}

int CHalvoReadings::ReadDocumentLength(uint32_t documentId, uint32_t* length) {
    const uint32_t tag = commands_.Owner().LogSerial();
    LOG_LINE(tag, LOG_CALL, "-ReadDocumentLength(%d,0x%08x)", static_cast<int>(documentId),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(length)));
    if (!length) return Refuse(__LINE__);
    uint32_t reply = 0;
    if (!commands_.ReadDocumentLength(&reply)) return 0;
    // Whole millimetres below, thousandths above (for the log only).
    *length = reply & 0xFFFF;
    LOG_LINE(tag, LOG_MESS, "-Doc len = %u.%03d mm", reply & 0xFFFF, static_cast<int>(reply >> 16));
    return 1;
}

int CHalvoReadings::GetPhotosStatus(uint16_t* photocells) { return commands_.GetPhotosStatus(photocells); }

int CHalvoReadings::IsFeederEmpty(uint32_t* empty) {
    if (!empty) return Refuse(__LINE__);
    uint16_t photocells = 0;
    if (!commands_.GetPhotosStatus(&photocells)) return 0;
    *empty = (photocells & kPhotocellFeeder) ? 0 : 1;
    return 1;
}

int CHalvoReadings::IsTrackFree(uint32_t* free) {
    if (!free) return Refuse(__LINE__);
    TraceStatus();
    uint16_t photocells = 0;
    if (!commands_.GetPhotosStatus(&photocells)) return 0;
    LOG_LINE(commands_.Owner().LogSerial(), LOG_MESS, "-Track status 0x%08x", photocells);
    *free = (photocells & commands_.Owner().CommandSettings().trackPhotocells) ? 0 : 1;
    return 1;
}

int CHalvoReadings::GetSorterErrorString(char* buffer, int size) const {
    if (!buffer || size < 1) return 0;
    const JamDetails jam = Jam();
    char text[128];
    std::snprintf(text, sizeof text, "ERR: %s - Pass #%u - %s", JamErrorText(jam.error), jam.pass,
                  JamSensorText(jam.sensor));
    const size_t copied = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return 1;
}

void CHalvoReadings::TraceStatus() const {
    const uint32_t word = word_.load();
    LOG_LINE(commands_.Owner().LogSerial(), LOG_MESS, "-Status 0x%06x : %s", word, StatusLabels(word).c_str());
}

std::string CHalvoReadings::StatusLabels(uint32_t word) {
    std::string labels;
    for (const Label& label : kLabels)
        if (word & label.bit) labels.append(label.text).append(" ");
    return labels;
}

const char* CHalvoReadings::JamErrorText(uint8_t error) {
    return error >= 1 && error <= std::size(kJamErrors) ? kJamErrors[error - 1] : "UNK ERROR";
}

const char* CHalvoReadings::JamSensorText(uint8_t sensor) {
    return sensor < std::size(kJamSensors) ? kJamSensors[sensor] : "UNK SENSOR";
}
