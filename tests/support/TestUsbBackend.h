// The USB kit back end through which a test program reaches the simulated scanners: the kit's
// sim back end, unless the program serves them as emulated USB devices to its libusb back end.
#pragma once

namespace sorvel::test {

// Names the back end ("sim" until set) for the tests of this program.
void SetTestUsbBackend(const char* name);
// Points the USB kit (SORVEL_USB) at that back end; fixtures call it before the kit opens.
void SelectTestUsbBackend();

}  // namespace sorvel::test
