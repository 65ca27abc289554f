// The device's endorsements and the state the compression thread's waits read.
#include "quirn/device/DeviceWaitSource.h"

#include "quirn/device/SorterDevice.h"

bool CDeviceWaitSource::IsVirtualEndorsementEnabled() { return device_.CurrentProcessing().printer.virtualEndorsement; }

bool CDeviceWaitSource::IsFeeding() { return device_.GetDeviceState() == kDeviceStateFeeding; }

// The active list holds the endorsements in document order: its head is the document whose rear
// image the compression thread works on.
bool CDeviceWaitSource::FindVirtualEndorsement(uint32_t, compression::IVirtualEndorsement*& endorsement) {
    endorsement = device_.Printer().ActiveEndorsement();
    return endorsement != nullptr;
}

void CDeviceWaitSource::RemoveVirtualEndorsement(uint32_t) { device_.Printer().ReleaseActiveEndorsement(); }

void CDeviceWaitSource::SignalSoftwareOverload(uint32_t documentId) {
    device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, documentId);
}

bool CDeviceWaitSource::IsMicrCompleted(uint32_t documentId, bool& known) {
    int completed = 0;
    known = device_.Codelines().IsMicrCompleted(documentId, &completed) != 0;
    return completed != 0;
}
