// The Halvo scanner's status as the device keeps it: the status word and its reads, the
// sorter error, the jam details, the photocells and a document's length, each read under the
// command mutex through the device's commands, and their texts for the log and the host.
// The reads run on the polling thread and on the callers' threads of the exports alike.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class CHalvoCommands;

class CHalvoReadings {
public:
    // The jam details in the scanner's order.
    struct JamDetails {
        uint8_t sensor = 0;
        uint8_t pass = 0;
        uint8_t error = 0;
        uint8_t state = 0;
    };

    explicit CHalvoReadings(CHalvoCommands& commands) : commands_(commands) {}
    CHalvoReadings(const CHalvoReadings&) = delete;
    CHalvoReadings& operator=(const CHalvoReadings&) = delete;

    // Each read answers 1, or 0 when the exchange failed (device error 2) or an output is null
    // (device error 37); `line` is the caller's source line for the log.
    int ReadSorterStatus(int line);
    int ReadSorterError(int line);
    int ReadJamDetails();
    // The length in whole millimetres of the document in the track.
    int ReadDocumentLength(uint32_t documentId, uint32_t* length);
    int GetPhotosStatus(uint16_t* photocells);
    int IsFeederEmpty(uint32_t* empty);
    int IsTrackFree(uint32_t* free);
    // "ERR: <error> - Pass #<pass> - <sensor>" of the jam details read last, cut to `size`
    // with its terminating zero; 0 for a null buffer or no room for the terminator.
    int GetSorterErrorString(char* buffer, int size) const;
    // Logs the status word with the labels of its set bits.
    void TraceStatus() const;

    uint32_t StatusWord() const { return word_.load(); }
    void ClearStatusWord() { word_ = 0; }
    uint32_t StatusReads() const { return reads_.load(); }
    void ResetStatusReads() { reads_ = 0; }
    uint32_t SorterErrorCode() const { return sorterError_.load(); }
    void ClearSorterError() { sorterError_ = 0; }
    JamDetails Jam() const;

    // The labels of the set bits of `word`, each followed by a space.
    static std::string StatusLabels(uint32_t word);
    static const char* JamErrorText(uint8_t error);
    static const char* JamSensorText(uint8_t sensor);

private:
    int Refuse(int line) const;

    CHalvoCommands& commands_;
    std::atomic<uint32_t> word_{0};
    std::atomic<uint32_t> lastLogged_{0};
    std::atomic<uint32_t> reads_{0};
    std::atomic<uint32_t> sorterError_{0};
    std::atomic<uint32_t> jam_{0};  // the four jam bytes, sensor in the low byte
};
