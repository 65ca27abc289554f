// The request server's settings, read at every start of the server from the engine key in the
// machine hive or, when that key is missing, the user hive. A value that is absent, of another
// type or out of range keeps its default.
#pragma once

#include <cstdint>
#include <string>

namespace requestserver {

inline constexpr const char* kServerKey = "Software\\Corvan\\SorvelAPI\\QnEngine";

struct ServerSettings {
    std::string address = "127.0.0.1";         // ARHServerAddress: IPv4 address listened on
    uint32_t port = 65105;                     // ARHServerPort: 1025 to 65534
    bool useFeedingState = false;              // ARHUseFeedingState: may interrupt a feeding host
    int32_t useFeedingStateTimeoutMs = 10000;  // ARHUseFeedingStateTimeout, never below 0
    uint32_t printerQuality = 1;               // ARHPrinterQuality: 0 to 2
    bool printDialog = true;                   // ARHDisablePrintDialog clears it
    bool idCardDialog = true;                  // ARHDisableIDCardDialog clears it
    bool insertPaperDialog = true;             // ARHDisableInsertPaperDialog clears it
    // ARHAllowRemotePeers: peers from other machines are refused unless it is 1, whatever
    // address the server listens on.
    bool allowRemotePeers = false;
    // ARHReceiveTimeout: a peer that stops in the middle of a message, or does not take its
    // reply, is dropped after this long (100 to 600000 ms).
    uint32_t receiveTimeoutMs = 10000;
};

ServerSettings ReadServerSettings();

}  // namespace requestserver
