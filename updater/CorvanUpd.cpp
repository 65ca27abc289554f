// The library's load and unload, its one export, the search for the running release in the
// version text and the notices and questions shown by the message level.
#include "corvanupd/CorvanUpd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "PackageImages.h"
#include "PackageSelection.h"
#include "common/EventLogger.h"
#include "common/VersionRecord.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/user_prompt.h"

namespace {

// Finds out whether a device's current release has a newer package embedded in the library and
// hands out pointers to that package. SorvelModuleAttach has to run first: it sets up the log and
// loads g_messageLevel, which both dialog functions read. GetUpdatePackage then extracts the
// release from the version text, lets the family's selection function choose, clears the outputs,
// has the chosen image checked, and only after that fills the outputs and informs or asks the
// user. It returns 1 to go ahead and 0 for no update, a refusal, bad arguments or a No from the
// user.
constexpr const char* kCaption = "Corvan Updater";
// OK with the exclamation icon / Yes-No with the question icon and No the default / OK with
// the information icon; modal, topmost, the first two brought to the foreground.
constexpr UINT kNoticeBox = 0x53030;
constexpr UINT kQuestionBox = 0x53124;
constexpr UINT kUpToDateBox = 0x43040;
constexpr size_t kNoticeSize = 2000;
constexpr size_t kQuestionSize = 200;
// Levels 0 and 1 write to the log without a dialog, 2 adds a box with just an OK button, and 3
// asks before an update.
constexpr uint32_t kDefaultLevel = 1;
constexpr uint32_t kInformLevel = 2;
constexpr uint32_t kAskLevel = 3;
// The context's image-set variant byte.
constexpr uint32_t kVariantOffset = 16;

uint32_t g_messageLevel = kDefaultLevel;

uint32_t ReadMessageLevel() {
    HKEY key = nullptr;
    // The user's key is tried only when the machine's key cannot be opened. A machine key that
    // opens but lacks the value gives the default, without a look at the user's key.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvan\\SorvelAPI\\", 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvan\\SorvelAPI\\", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return kDefaultLevel;
    DWORD value = 0, size = sizeof value, type = 0;
    // The value counts only if exactly four bytes came back, since a shorter one would fill just
    // part of the number.
    const bool read = RegQueryValueEx(key, "UpdateMessageLevel", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                      &size) == ERROR_SUCCESS &&
                      size == sizeof value;
    RegCloseKey(key);
    if (!read || value > kAskLevel) return kDefaultLevel;
    LOG_LINE(0, LOG_MESS, "CorvanUpd: Read UpdMessageLevel from Registry (%u)", static_cast<unsigned>(value));
    return value;
}

void LogOwnVersion() {
    // The address of a function in this library tells ModulePathOf which module to look up, so the
    // version logged is the library's own and not the host program's.
    VersionRecord record{};
    if (!ReadVersionRecord(platform::ModulePathOf(reinterpret_cast<const void*>(&ReadMessageLevel)), record)) return;
    // Each 32-bit word packs two 16-bit parts, high half first: 0x00010002 prints as 1.2.
    LOG_LINE(0, LOG_MESS, "CorvanUpd: Ver. %u.%u.%u.%u", record.fileVersionMS >> 16, record.fileVersionMS & 0xFFFF,
             record.fileVersionLS >> 16, record.fileVersionLS & 0xFFFF);
}

// The running release in the version text: the leftmost match of the family's pattern.
std::string FindVersion(uint32_t deviceType, const char* versionText) {
    // The patterns are static so that they are built once, on the first call. The release found
    // for Lorix plays no part in its selection or messages, which use the FPGA version.
    static const std::regex kLorix(R"(\d\.\d\.\d\.\d)");
    static const std::regex kHalvo(R"(\d\d\.\d\d\d?\.\d\d\d?)");
    // The optional last digit is taken when present, so "01.02.163" is returned whole and not as
    // "01.02.16", which the Quirn selection treats as a separate release.
    static const std::regex kQuirn(R"(\d\d\.\d\d\.\d\d\d?)");
    const std::regex* pattern = deviceType == kUpdateDeviceLorix   ? &kLorix
                                : deviceType == kUpdateDeviceHalvo ? &kHalvo
                                : deviceType == kUpdateDeviceQuirn ? &kQuirn
                                                                   : nullptr;
    // Both cases give an empty release without an error line; an empty string matches no entry in
    // the release lists.
    if (!pattern || !versionText) return {};
    std::cmatch match;
    if (std::regex_search(versionText, match, *pattern)) return match.str();
    LOG_LINE(0, LOG_ERROR, "CorvanUpd: ERR: FW ver not found!!!");
    return {};
}

// Widens a pointer to the type that %llx expects, whatever the pointer size of the build.
unsigned long long Address(const void* pointer) {
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

// Zeroes an output through its pointer and skips a null one, so optional outputs need no test at
// the call.
template <typename T>
void Clear(T* out) {
    if (out) *out = T{};
}

// The notice of an offered package and, at the ask level, the question after it.
int OfferPackage(uint32_t deviceType, const PackageSelection& selection, const std::string& current,
                 uint32_t currentFpga) {
    // The index must be below kPackageImages; GetUpdatePackage ensures this by calling only after
    // CheckPackageImage accepted the same id.
    const PackageImageRow& row = kPackageImageRows[selection.image];
    char notice[kNoticeSize];
    char question[kQuestionSize];
    if (deviceType == kUpdateDeviceLorix) {
        std::snprintf(notice, sizeof notice,
                      "A new FPGA version (0x%04X) has been found. \n\nIt contains fixes for:\n%s", row.fpgaVersion,
                      selection.releaseNotes);
        std::snprintf(question, sizeof question, "\n\nProceed with FPGA update from 0x%04X to 0x%04X ?", currentFpga,
                      row.fpgaVersion);
    } else if (deviceType == kUpdateDeviceHalvo) {
        std::snprintf(notice, sizeof notice, "A new FW version %s has been found. \n\nIt contains fixes for:\n%s",
                      selection.newVersionText, selection.releaseNotes);
        std::snprintf(question, sizeof question, "\n\nProceed with FW update from %s to %s ?", current.c_str(),
                      selection.newVersionText);
    } else {
        // Only Quirn reaches this branch, because GetUpdatePackage returns early for unknown
        // types. Its packages carry both firmware and FPGA, so both versions are named.
        std::snprintf(notice, sizeof notice,
                      "A new FW version %s (FPGA 0x%04X) has been found. \n\nIt contains fixes for:\n%s",
                      selection.newVersionText, row.fpgaVersion, selection.releaseNotes);
        std::snprintf(question, sizeof question,
                      "\n\nProceed with FW update from %s to %s (FPGA from 0x%04X to 0x%04X) ?", current.c_str(),
                      selection.newVersionText, currentFpga, row.fpgaVersion);
    }
    LOG_LINE(0, LOG_MESS, "CorvanUpd: %s", notice);
    if (g_messageLevel == kInformLevel) {
        MessageBox(nullptr, notice, kCaption, kNoticeBox);
        return 1;
    }
    if (g_messageLevel != kAskLevel) return 1;
    // Notice and question share one box, and the joined text is held to 1999 characters.
    std::string asked = std::string(notice) + question;
    asked.resize(std::min(asked.size(), kNoticeSize - 1));
    // Any answer other than Yes counts as a refusal.
    if (MessageBox(nullptr, asked.c_str(), kCaption, kQuestionBox) == IDYES) return 1;
    LOG_LINE(0, LOG_MESS,
             deviceType == kUpdateDeviceLorix ? "CorvanUpd: FPGA update Cancelled by User"
                                              : "CorvanUpd: FW update Cancelled by User");
    return 0;
}

// Runs when no package was selected. The text is logged at every level, while the box appears only
// at levels 2 and 3.
void TellUpToDate(uint32_t deviceType, const std::string& current, uint32_t currentFpga) {
    char notice[kNoticeSize];
    if (deviceType == kUpdateDeviceLorix)
        std::snprintf(notice, sizeof notice,
                      "FPGA version 0x%04X does not require an update.\nNo need to perform further operations.",
                      currentFpga);
    else if (deviceType == kUpdateDeviceHalvo)
        std::snprintf(notice, sizeof notice,
                      "FW version %s does not require an update.\nNo need to perform further operations.",
                      current.c_str());
    else
        std::snprintf(notice, sizeof notice,
                      "FW version %s (FPGA 0x%04X) does not require an update.\nNo need to perform further operations.",
                      current.c_str(), currentFpga);
    LOG_LINE(0, LOG_MESS, "CorvanUpd: %s", notice);
    if (g_messageLevel == kInformLevel || g_messageLevel == kAskLevel)
        MessageBox(nullptr, notice, kCaption, kUpToDateBox);
}

}  // namespace

extern "C" SORVEL_EXPORT int SorvelModuleAttach() {
    // The logger must exist before the next two calls, because both write to it. One that is
    // already there is kept.
    if (!EventLogger::IsCreated())
        EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    LogOwnVersion();
    g_messageLevel = ReadMessageLevel();
    return 1;
}

extern "C" SORVEL_EXPORT void SorvelModuleDetach() { EventLogger::Destroy(); }

int GetUpdatePackage(uint32_t deviceType, const char* deviceText, const char* versionText, uint32_t currentFpgaVersion,
                     uint32_t* newFirmwareVersion, uint32_t* newFpgaVersion, uint8_t** image, uint32_t* imageSize,
                     void** flashParams, uint32_t* flashParamCount, void* context, uint32_t contextSize) {
    // deviceText is used for this line alone. A null is replaced because %s needs a string.
    LOG_LINE(0, LOG_CALL,
             "CorvanUpd: GetUpdatePackage(%u,%s,0x%08llx,0x%04X,0x%08llx,0x%08llx,0x%08llx,0x%08llx,0x%08llx,0x%08llx,"
             "0x%08llx,%u)",
             deviceType, deviceText ? deviceText : "", Address(versionText), currentFpgaVersion,
             Address(newFirmwareVersion), Address(newFpgaVersion), Address(image), Address(imageSize),
             Address(flashParams), Address(flashParamCount), Address(context), contextSize);
    // One of the two version outputs may be null, but not both. This return and those for a bad
    // Quirn context leave the outputs untouched.
    if ((!newFirmwareVersion && !newFpgaVersion) || !image || !imageSize) {
        LOG_LINE(0, LOG_ERROR, "CorvanUpd: ERR: NULL pointers");
        return 0;
    }
    const std::string current = FindVersion(deviceType, versionText);

    PackageSelection selection;
    switch (deviceType) {
        case kUpdateDeviceLorix: selection = SelectLorixPackage(currentFpgaVersion); break;
        case kUpdateDeviceHalvo: selection = SelectHalvoPackage(current); break;
        case kUpdateDeviceQuirn:
            if (!flashParams || !flashParamCount || !context || contextSize == 0) {
                LOG_LINE(0, LOG_ERROR, "CorvanUpd: ERR: NULL pointers");
                return 0;
            }
            // The variant byte must lie within the record the caller gave.
            if (contextSize <= kVariantOffset) {
                LOG_LINE(0, LOG_ERROR, "CorvanUpd: ERR: context of %u bytes too short", contextSize);
                return 0;
            }
            // Any non-zero byte at offset 16 means the alternative variant. A context of 16 bytes
            // ends at offset 15, so 17 is the smallest size that gets here.
            selection = SelectQuirnPackage(current, currentFpgaVersion,
                                           static_cast<const uint8_t*>(context)[kVariantOffset] != 0);
            break;
        default:
            LOG_LINE(0, LOG_WARN, "CorvanUpd: No FW update available for this Device type (%u)", deviceType);
            Clear(newFirmwareVersion), Clear(newFpgaVersion), Clear(image), Clear(imageSize), Clear(flashParams),
                Clear(flashParamCount);
            return 0;
    }

    // Clearing before the result is known means that "no update" and a refused image both return
    // with a null image and size 0.
    Clear(newFirmwareVersion), Clear(newFpgaVersion), Clear(image), Clear(imageSize);
    // The flash outputs belong to Quirn; for Halvo and Lorix they are neither required nor
    // written.
    if (deviceType == kUpdateDeviceQuirn) Clear(flashParams), Clear(flashParamCount);
    if (!selection.found) {
        TellUpToDate(deviceType, current, currentFpgaVersion);
        return 0;
    }
    // Nothing is offered that is not whole and what its row says it is.
    std::string refusal;
    const CheckedPackageImage checked = CheckPackageImage(selection.image, refusal);
    if (!checked.data) {
        LOG_LINE(0, LOG_ERROR, "CorvanUpd: ERR: package image refused (%s)", refusal.c_str());
        return 0;
    }
    // The image pointer leads into the library's read-only data. The cast only fits the signature:
    // the caller must not write to it or free it.
    const PackageImageRow& row = kPackageImageRows[selection.image];
    *image = const_cast<uint8_t*>(checked.data);
    *imageSize = checked.size;
    // The entries are also the library's own constants. For release 01.02.164 they are null with a
    // count of 0.
    if (deviceType == kUpdateDeviceQuirn) {
        *flashParams = const_cast<FlashParamEntry*>(selection.entries);
        *flashParamCount = selection.entryCount;
    }
    // A part that the package lacks is reported as 0: the FPGA version for Halvo, the firmware
    // version for Lorix.
    if (newFirmwareVersion) *newFirmwareVersion = row.firmwareVersion;
    if (newFpgaVersion) *newFpgaVersion = row.fpgaVersion;
    // The outputs are already filled when the user is asked, so after a No they stay set and the
    // return value of 0 alone tells the caller to stop.
    return OfferPackage(deviceType, selection, current, currentFpgaVersion);
}
