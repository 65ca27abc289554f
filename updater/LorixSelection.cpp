// The Lorix package: one FPGA bitstream for FPGA release 0xBC22.
#include "PackageSelection.h"
#include "ReleaseNotes.h"
#include "common/EventLogger.h"

namespace {

// Offers the Lorix bitstream only when the current FPGA version equals this number; every other
// version, lower or higher, leaves found false.
constexpr uint32_t kOldFpga = 0xBC22;

}  // namespace

PackageSelection SelectLorixPackage(uint32_t currentFpgaVersion) {
    PackageSelection selection;
    if (currentFpgaVersion != kOldFpga) {
        LOG_LINE(0, LOG_MESS, "CorvanUpd: Cannot find a suitable FPGA version");
        return selection;
    }
    selection.found = true;
    selection.image = kLorixBitstream;
    // newVersionText stays empty because the Lorix notice prints the FPGA version from the
    // catalogue row.
    selection.releaseNotes = kNotesLorix;
    LOG_LINE(0, LOG_MESS, "CorvanUpd: Found a new FPGA version 0x%04X -> 0x%04X", currentFpgaVersion,
             kPackageImageRows[kLorixBitstream].fpgaVersion);
    return selection;
}
