// The Lorix engine's registry settings as a table of the registry frame: those its USB driver
// layer reads.
#include "lorix/family/LorixRegistry.h"

namespace lorix {

namespace {

using namespace registry_frame;

const Setting kUsbRows[] = {
    AnyValue(kApi, "UsbDriverTimeout", 10000, &P::UsbDriverTimeout),
};

const SummaryLine kUsbLines[] = {
    {"CSorterDllApp::LoadRegistryParams: USB Driver timeout %u ms", &P::UsbDriverTimeout},
};

}  // namespace

const registry_frame::Table kRegistryTable{{kUsbRows}, {kUsbLines}};

}  // namespace lorix
