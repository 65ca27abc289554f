// The benchmarks' host side of the API.
#include "ApiHost.h"

#include <string>

namespace bench {

uint32_t DeviceState(uint32_t id) {
    uint32_t state = 0xFFFFFFFF;
    GetDeviceState(id, &state);
    return state;
}

uint32_t StartQuirnDevice(uint32_t serial, HWND window, UINT message,
                          const std::function<void(_DeviceParameters&)>& adjust) {
    std::string text = std::to_string(serial);
    if (SrApiSelectDevice(text.data(), EngineTypeQuirn) != 0) return 0;
    const uint32_t id = StartUp(window, message);
    if (!id || !Await([&] { return DeviceState(id) == DeviceStateChangeParameters; }, 60000)) return 0;
    _DeviceParameters parameters{};
    if (GetDeviceParameters(id, &parameters) != 1) return 0;
    adjust(parameters);
    return SetDeviceParameters(id, parameters) == 1 ? id : 0;
}

bool AnswerEvent(uint32_t id, WPARAM code, LPARAM value) {
    switch (code) {
        case DeviceEventSetItemOutput: SetPocket(id, static_cast<uint32_t>(value), 1); return true;
        case DeviceEventImages:
        case DeviceEventImageForDecision: return FreeImagesBuffer(reinterpret_cast<_ImagesStruct*>(value)) == 1;
        case DeviceEventSnippets: return FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value)) == 1;
        default: return true;
    }
}

}  // namespace bench
