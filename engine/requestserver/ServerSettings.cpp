// Reading the request server's settings.
#include "requestserver/ServerSettings.h"

#include "common/EventLogger.h"
#include "platform/registry.h"

namespace requestserver {
namespace {

// Fills a settings object that starts with its defaults, replacing a field only when the stored
// value passes its checks. The user hive is tried only when the machine key does not open, so
// values of the two hives are never mixed. The numeric helpers rest on one read that checks type
// and size and leaves its output alone on failure, which is how defaults survive. The resulting
// address and port are logged even when neither key opened.
bool ReadDword(HKEY key, const char* name, uint32_t* value) {
    DWORD type = 0, read = 0, size = sizeof read;
    if (!key || RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof read)
        return false;
    *value = read;
    return true;
}

// A value out of range is dropped, not clamped: port 80 is below 1025, so the default 65105 stays.
void ReadRange(HKEY key, const char* name, uint32_t low, uint32_t high, uint32_t* value) {
    uint32_t read = 0;
    if (ReadDword(key, name, &read) && read >= low && read <= high) *value = read;
}

// `setMeans` is the result for a nonzero value. The "Disable" values pass false, so 1 turns a
// dialog off and 0 turns it on.
void ReadSwitch(HKEY key, const char* name, bool setMeans, bool* value) {
    uint32_t read = 0;
    if (ReadDword(key, name, &read)) *value = read != 0 ? setMeans : !setMeans;
}

}  // namespace

ServerSettings ReadServerSettings() {
    ServerSettings settings;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyEx(HKEY_CURRENT_USER, kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        key = nullptr;
    if (key) {
        // Room for the longest dotted IPv4 text, 15 characters, and its terminator.
        char address[16] = {};
        DWORD type = 0, size = sizeof address;
        if (RegQueryValueEx(key, "ARHServerAddress", nullptr, &type, reinterpret_cast<BYTE*>(address), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && size > 0) {
            // Registry text may be stored without a terminator, so one is forced before the buffer
            // is used as a string.
            address[sizeof address - 1] = '\0';
            if (address[0]) settings.address = address;
        }
        ReadRange(key, "ARHServerPort", 1025, 65534, &settings.port);
        uint32_t value = 0;
        if (ReadDword(key, "ARHUseFeedingState", &value) && value <= 1) settings.useFeedingState = value == 1;
        // The value is taken as signed: 0xFFFFFFFF reads as −1 and becomes 0.
        if (ReadDword(key, "ARHUseFeedingStateTimeout", &value))
            settings.useFeedingStateTimeoutMs = static_cast<int32_t>(value) < 0 ? 0 : static_cast<int32_t>(value);
        ReadRange(key, "ARHPrinterQuality", 0, 2, &settings.printerQuality);
        ReadSwitch(key, "ARHDisablePrintDialog", false, &settings.printDialog);
        ReadSwitch(key, "ARHDisableIDCardDialog", false, &settings.idCardDialog);
        ReadSwitch(key, "ARHDisableInsertPaperDialog", false, &settings.insertPaperDialog);
        if (ReadDword(key, "ARHAllowRemotePeers", &value) && value <= 1) settings.allowRemotePeers = value == 1;
        ReadRange(key, "ARHReceiveTimeout", 100, 600000, &settings.receiveTimeoutMs);
        RegCloseKey(key);
    }
    LOG_LINE(0, LOG_MESS, "ARH - SOCKET ADDRESS set to %s , SOCKET PORT set to %d", settings.address.c_str(),
             static_cast<int>(settings.port));
    return settings;
}

}  // namespace requestserver
