// The USB kit back end of a test program.
#include "support/TestUsbBackend.h"

#include <cstdlib>
#include <string>

namespace sorvel::test {

namespace {

std::string& Backend() {
    static std::string name = "sim";
    return name;
}

}  // namespace

void SetTestUsbBackend(const char* name) { Backend() = name; }

void SelectTestUsbBackend() { setenv("SORVEL_USB", Backend().c_str(), 1); }

}  // namespace sorvel::test
