// A stand-in for the SNMP agent's client library: accepts every registration and keeps every
// record handed to it, for the tests to read back.
#include <cstring>
#include <mutex>
#include <vector>

#include "common/SnmpData.h"
#include "platform/wintypes.h"

namespace {

std::mutex g_mutex;
std::vector<SnmpData> g_records;
std::vector<int> g_queued;
unsigned g_registeredEngine = 0;

int Keep(char* record, int* error, bool queued) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SnmpData copy;
    std::memcpy(&copy, record, sizeof copy);
    g_records.push_back(copy);
    g_queued.push_back(queued);
    if (error) *error = 0;
    return 1;
}

}  // namespace

SORVEL_EXPORT int f1() { return 1; }
SORVEL_EXPORT int f2(unsigned type, int (*)(void*)) {
    g_registeredEngine = type;
    return 1;
}
SORVEL_EXPORT int f9() { return 1; }
SORVEL_EXPORT int f3(unsigned, unsigned) { return 1; }
SORVEL_EXPORT int f4(char* record, int* error) { return Keep(record, error, false); }
SORVEL_EXPORT int f5(unsigned type) { return g_registeredEngine == type ? 1 : 0; }
SORVEL_EXPORT int f10() { return 1; }
SORVEL_EXPORT int f6(unsigned, unsigned, char*) { return 1; }
SORVEL_EXPORT int f7(void*) { return 1; }
SORVEL_EXPORT int f8(unsigned, unsigned) { return 1; }
// Configuration parameter 1, the summary period, is 60 s; there is no parameter 2.
SORVEL_EXPORT int f11(unsigned number, void* destination, unsigned) {
    if (number != 1 || !destination) return 0;
    const unsigned period = 60;
    std::memcpy(destination, &period, sizeof period);
    return 1;
}
SORVEL_EXPORT int f12(char* record, int* error) { return Keep(record, error, true); }

extern "C" SORVEL_EXPORT unsigned FakeRegisteredEngine() { return g_registeredEngine; }
extern "C" SORVEL_EXPORT size_t FakeRecordCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_records.size();
}
// Record `index` and whether it was queued (1) or sent (0).
extern "C" SORVEL_EXPORT int FakeRecord(size_t index, SnmpData* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index >= g_records.size()) return -1;
    *out = g_records[index];
    return g_queued[index];
}
