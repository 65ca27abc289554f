// Snippet resolutions in the user's registry.
#include "settings/RegistryUtils.h"

#include <iterator>
#include <string>

#include "common/EventLogger.h"
#include "platform/registry.h"

namespace demo {

namespace {

// The family's key; empty for a device type without an engine.
std::string KeyOf(uint32_t deviceType) {
    // The device type is the index, so the order is fixed: types 0 and 1 share an engine, and a
    // new type must be added at its own position.
    static const char* const engines[] = {"LxEngine", "LxEngine",   "PbEngine", "HvEngine",
                                          "TkEngine", "LxA4Engine", "JrEngine", "QnEngine"};
    if (deviceType >= std::size(engines)) return {};
    return std::string("SOFTWARE\\Corvan\\SorvelAPI\\") + engines[deviceType] + "\\Dravex";
}

// The value's name; null (the key's unnamed value) for a side other than front and rear.
const char* ValueName(int side, uint32_t deviceType, int kind) {
    // Only device type 7 keeps separate values for kind 1; other pairs share the plain names, so a
    // change for one kind there shows for the others too.
    const bool rigids = deviceType == 7 && kind == 1;
    if (side == 0) return rigids ? "SnippetFrontResolutionRigids" : "SnippetFrontResolution";
    if (side == 1) return rigids ? "SnippetRearResolutionRigids" : "SnippetRearResolution";
    return nullptr;
}

// Opens the family's key for reading and writing; null when it is missing.
HKEY OpenKey(uint32_t deviceType) {
    const std::string path = KeyOf(deviceType);
    HKEY key = nullptr;
    // An empty path must be stopped first, because an empty subkey would open HKEY_CURRENT_USER
    // itself. Write access is asked for even when only reading, so a key the user may only read
    // counts as missing. The caller closes the key.
    if (path.empty() || RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

}  // namespace

int CRegistryUtils::GetSnippetResolution(int side, uint32_t deviceType, int kind, uint32_t* resolution) const {
    if (!resolution) {
        LOG_LINE(0, LOG_ERROR, "--CRegistryUtils::GetSnippetResolution(), null pointer!");
        return 0;
    }
    *resolution = 200;
    HKEY key = OpenKey(deviceType);
    if (!key) {
        LOG_LINE(0, LOG_WARN, "--Snippets resolution: registry key not found!");
        return 0;
    }
    // `size` goes in as the room in `value` and comes back as the number of bytes the registry
    // holds.
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG read =
        RegQueryValueEx(key, ValueName(side, deviceType, kind), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Closed before the result is judged, so none of the returns below leaves the key open.
    RegCloseKey(key);
    // A successful read is not enough: a short text or binary value could also fit into four
    // bytes, and its bytes would pass for a number.
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
        LOG_LINE(0, LOG_WARN, "--CRegistryUtils::GetSnippetResolution(), Snippet resolution registry key not found!");
        return 0;
    }
    // A stored 240, for example, is turned down here and the caller keeps the 200 set at the
    // start.
    if (value != 100 && value != 200 && value != 300 && value != 600) return 0;
    *resolution = value;
    return 1;
}

// The resolution is not checked here. A value outside the four that GetSnippetResolution accepts
// is stored, but reads back as 200 with result 0.
int CRegistryUtils::SetSnippetResolution(int side, uint32_t deviceType, int kind, uint32_t resolution) const {
    HKEY key = OpenKey(deviceType);
    if (!key) {
        LOG_LINE(0, LOG_WARN, "--Snippets resolution: registry key not found!");
        return 0;
    }
    const DWORD value = resolution;
    const LONG written = RegSetValueEx(key, ValueName(side, deviceType, kind), 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    if (written != ERROR_SUCCESS) {
        LOG_LINE(0, LOG_WARN, "--Snippets resolution: registry key not found!");
        return 0;
    }
    return 1;
}

}  // namespace demo
