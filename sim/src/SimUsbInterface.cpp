// The C interface that the USB kit's sim back end binds: the simulated bus seen as USB.
#include "sim/RenderCache.h"
#include "sim/Simulator.h"
#include "usbkit/SimUsbInterface.h"
#include "usbkit/wd_utils.h"

using sim::Simulator;

extern "C" {

// A host's USB kit watches the bus: its scanners render their next documents ahead from now on.
uint64_t SimUsb_Subscribe(SimUsbHotplugFn fn, void* context) {
    sim::RenderCache::Instance().SetRenderingAhead(true);
    return Simulator::Instance().Subscribe(fn, context);
}

void SimUsb_Unsubscribe(uint64_t token) { Simulator::Instance().Unsubscribe(token); }

uint32_t SimUsb_Describe(uint64_t device, SimUsbDescriptor* out) {
    auto scanner = Simulator::Instance().Find(device);
    if (!scanner) return WDU_ERR_DEVICE_GONE;
    if (!out) return WDU_ERR_INVALID_PARAMETER;
    const sim::ScannerDescription& d = scanner->Description();
    *out = SimUsbDescriptor{d.vendorId, scanner->ProductId(), d.interfaceNumber, 0, d.maxPacketSize, 0, {}};
    for (const uint32_t pipe : scanner->BulkPipes())
        if (out->pipeCount < sizeof out->pipes) out->pipes[out->pipeCount++] = static_cast<uint8_t>(pipe);
    return WDU_OK;
}

uint32_t SimUsb_Reset(uint64_t device, uint32_t options) {
    auto scanner = Simulator::Instance().Find(device);
    return scanner ? scanner->Reset(options) : WDU_ERR_DEVICE_GONE;
}

uint32_t SimUsb_SetInterface(uint64_t device, uint32_t interfaceNumber, uint32_t alternateSetting) {
    auto scanner = Simulator::Instance().Find(device);
    if (!scanner) return WDU_ERR_DEVICE_GONE;
    return interfaceNumber == scanner->Description().interfaceNumber && alternateSetting == 0 ? WDU_OK : WDU_ERR_STALL;
}

uint32_t SimUsb_Control(uint64_t device, const uint8_t* setup, void* data, uint32_t length, uint32_t* transferred,
                        uint32_t timeoutMs) {
    uint32_t ignored = 0;
    uint32_t* count = transferred ? transferred : &ignored;
    *count = 0;
    if (!setup) return WDU_ERR_INVALID_PARAMETER;
    auto scanner = Simulator::Instance().Find(device);
    if (!scanner) return WDU_ERR_DEVICE_GONE;
    return scanner->Control(ReadSetupPacket(setup), static_cast<uint8_t*>(data), length, count, timeoutMs);
}

uint32_t SimUsb_Bulk(uint64_t device, uint32_t pipe, void* data, uint32_t length, uint32_t* transferred,
                     uint32_t timeoutMs) {
    uint32_t ignored = 0;
    uint32_t* count = transferred ? transferred : &ignored;
    *count = 0;
    auto scanner = Simulator::Instance().Find(device);
    if (!scanner) return WDU_ERR_DEVICE_GONE;
    return scanner->Bulk(pipe, static_cast<uint8_t*>(data), length, count, timeoutMs);
}

int SimUsb_Cancel(uint64_t device, uint32_t pipe) {
    auto scanner = Simulator::Instance().Find(device);
    return scanner && scanner->Cancel(pipe) ? 1 : 0;
}

}  // extern "C"
