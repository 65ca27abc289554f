// The kit's back end over the simulated scanners: libsorvel_sim.so, loaded from the kit's own
// folder by full path and reached through its small C interface only.
#include <algorithm>

#include "platform/folders.h"
#include "platform/module.h"
#include "UsbBackend.h"
#include "usbkit/SimUsbInterface.h"

namespace usbkit {

namespace {

constexpr const char* kSimLibrary = "libsorvel_sim.so";

class SimBackend final : public UsbBackend {
public:
    ~SimBackend() override { Stop(); }

    DWORD Start(Listener* listener) override {
        module_ = platform::LoadLibraryFromFolder(
            platform::ModuleFolderOf(reinterpret_cast<const void*>(&MakeSimBackend)), kSimLibrary);
        if (!module_ || !Bind()) {
            Stop();
            return WDU_ERR_NO_BACKEND;
        }
        listener_ = listener;
        token_ = subscribe_(&SimBackend::Hotplug, this);
        if (token_ == 0) {
            Stop();
            return WDU_ERR_NO_RESOURCES;
        }
        return WDU_OK;
    }

    void Stop() override {
        if (token_) unsubscribe_(token_);
        token_ = 0;
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }

    DWORD Describe(uint64_t device, WduDeviceInfo* info) override {
        SimUsbDescriptor d{};
        const DWORD status = describe_(device, &d);
        if (status != WDU_OK) return status;
        *info = WduDeviceInfo{};
        info->vendorId = d.vendorId;
        info->productId = d.productId;
        info->interfaceCount = 1;
        WduInterface& i = info->interfaces[0];
        i.interfaceNumber = d.interfaceNumber;
        i.alternateSetting = d.alternateSetting;
        i.pipeCount = std::min<DWORD>(d.pipeCount, WDU_MAX_PIPES);
        for (DWORD p = 0; p < i.pipeCount; ++p) i.pipes[p] = {d.pipes[p], d.maxPacketSize, WDU_PIPE_BULK};
        return WDU_OK;
    }

    DWORD Address(uint64_t device, DWORD* address) override {
        *address = static_cast<DWORD>(device);
        return WDU_OK;
    }

    DWORD Reset(uint64_t device, DWORD options) override { return reset_(device, options); }

    DWORD SetInterface(uint64_t device, DWORD interfaceNumber, DWORD alternateSetting) override {
        return setInterface_(device, interfaceNumber, alternateSetting);
    }

    DWORD Control(uint64_t device, const UsbSetupPacket& setup, void* data, DWORD length, DWORD* transferred,
                  DWORD timeoutMs) override {
        return control_(device, reinterpret_cast<const uint8_t*>(&setup), data, length, transferred, timeoutMs);
    }

    DWORD Bulk(uint64_t device, DWORD pipe, void* data, DWORD length, DWORD* transferred, DWORD timeoutMs) override {
        return bulk_(device, pipe, data, length, transferred, timeoutMs);
    }

private:
    template <typename F>
    bool BindOne(F& fn, const char* name) {
        fn = reinterpret_cast<F>(GetProcAddress(module_, name));
        return fn != nullptr;
    }

    bool Bind() {
        return BindOne(subscribe_, "SimUsb_Subscribe") && BindOne(unsubscribe_, "SimUsb_Unsubscribe") &&
               BindOne(describe_, "SimUsb_Describe") && BindOne(reset_, "SimUsb_Reset") &&
               BindOne(setInterface_, "SimUsb_SetInterface") && BindOne(control_, "SimUsb_Control") &&
               BindOne(bulk_, "SimUsb_Bulk");
    }

    static void Hotplug(void* context, uint64_t device, int arrived) {
        auto* self = static_cast<SimBackend*>(context);
        if (arrived) self->listener_->DeviceArrived(device);
        else self->listener_->DeviceLeft(device);
    }

    HMODULE module_ = nullptr;
    Listener* listener_ = nullptr;
    uint64_t token_ = 0;
    decltype(&SimUsb_Subscribe) subscribe_ = nullptr;
    decltype(&SimUsb_Unsubscribe) unsubscribe_ = nullptr;
    decltype(&SimUsb_Describe) describe_ = nullptr;
    decltype(&SimUsb_Reset) reset_ = nullptr;
    decltype(&SimUsb_SetInterface) setInterface_ = nullptr;
    decltype(&SimUsb_Control) control_ = nullptr;
    decltype(&SimUsb_Bulk) bulk_ = nullptr;
};

}  // namespace

std::unique_ptr<UsbBackend> MakeSimBackend() { return std::make_unique<SimBackend>(); }

}  // namespace usbkit
