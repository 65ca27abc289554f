// The page-scanner engine's entry to its automatic document feeder (SEND_TO_ADF): only the
// engine whose scanners have the feeder links it.
#include <cstdint>

#include "device/DeviceState.h"
#include "page/entry/PageEntryRow.h"
#include "page/entry/PageExports.h"
#include "page/entry/PageRowSets.h"

namespace page {

namespace {

using halvo::ArgumentsFirst;
using halvo::DeviceEntry;

// The feeder's commands run from 1 to this.
constexpr unsigned char kMaxAdfCommand = 9;

constexpr DeviceEntry<int, unsigned char, unsigned char, unsigned char*, unsigned char*> kSendToAdf{
    .spec = WithResult(ArgumentsFirst("f888", "SEND_TO_ADF(%u,%u,%u,0x%p,0x%p)", In(kDeviceStateOffLine)),
                       ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char command, unsigned char, unsigned char* first,
                unsigned char* second) { return first && second && command >= 1 && command <= kMaxAdfCommand; },
    .operation =
        Page<[](EntryFrame&, CSorterDevice& d, unsigned char command, unsigned char parameter, unsigned char* status,
                unsigned char* result) { return d.SendToAdf(command, parameter, status, result); }>};

const EntryExport kRows[] = {ExportOf(kSendToAdf)};

}  // namespace

constinit const std::span<const EntryExport> kAdfRows{kRows};

}  // namespace page

using namespace page;

int f888(uint32_t id, unsigned char command, unsigned char parameter, unsigned char* first, unsigned char* second) {
    return kSendToAdf(id, command, parameter, first, second);
}
