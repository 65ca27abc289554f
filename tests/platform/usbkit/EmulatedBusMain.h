// The emulated USB bus of a umockdev test program, set up by its main for all its tests.
#pragma once

#include "EmulatedUsbBus.h"

namespace sorvel::test {

EmulatedUsbBus& EmulatedBus();

}  // namespace sorvel::test
