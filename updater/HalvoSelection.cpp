// The Halvo package: one firmware image for the releases before 02.00.03.
#include "PackageSelection.h"
#include "ReleaseNotes.h"
#include "common/EventLogger.h"

// Picks the single Halvo package when the current release begins with "01.255" or is exactly
// 02.00.00, 02.00.01 or 02.00.02. Any other text, an empty one included, returns a selection whose
// found flag is still false.
PackageSelection SelectHalvoPackage(const std::string& currentVersion) {
    PackageSelection selection;
    const bool old = currentVersion.compare(0, 6, "01.255") == 0 || currentVersion == "02.00.00" ||
                     currentVersion == "02.00.01" || currentVersion == "02.00.02";
    if (!old) {
        LOG_LINE(0, LOG_MESS, "CorvanUpd: Cannot find a suitable FW version");
        return selection;
    }
    selection.found = true;
    selection.image = kHalvoImage;
    selection.newVersionText = "02.00.03";
    selection.releaseNotes = kNotesHalvo;
    return selection;
}
