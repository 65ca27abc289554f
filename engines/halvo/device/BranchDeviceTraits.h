// What an engine built on the Halvo branch sets differently in the branch's device object: its
// family row, its texts, the size of its rotation range, its start-up resolution, how its
// firmware gate and parameter overrides work, the length of its status word and its service
// operations.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/FamilyTraits.h"

class CHalvoCommands;

namespace halvo {

class CHalvoDiagnostics;
class DiagnosticsOwner;

// Makes the service operations of a device of the engine.
using DiagnosticsMaker = std::unique_ptr<CHalvoDiagnostics> (*)(CHalvoCommands&, DiagnosticsOwner&);

struct BranchDeviceTraits {
    const FamilyTraits* family;
    const char* threadFamily;  // the worker threads' name prefix
    const char* reportLabel;   // the engine's product text in the SNMP device report
    uint32_t rotationReserveBytes;
    uint32_t startUpResolution;  // dpi of every acquisition setting sent at connection
    // A firmware older than the family's minimum locks the device always; else only with
    // AutoUpdate set.
    bool firmwareGateAlways;
    uint32_t overrideOption;    // the parameter overrides' option
    uint32_t statusBytes;       // of the status word of request 34
    uint32_t deviceFolderCode;  // the device code of the device's data folder (COmnelUtils)
    // The engine's own service operations; null for the branch's.
    DiagnosticsMaker makeDiagnostics = nullptr;
    // A firmware of the second generation runs on the board of the 1 MB flash; else every
    // board has the full image.
    bool flashVariants = true;
    // The scanner reloads its flash parameters after a programming.
    bool reloadAfterFlashWrite = true;
    // The SNMP device report's sensor entries: photocells 0 to this less 1.
    uint32_t reportedPhotocells = 5;
};

// The Halvo engine's own row.
extern const BranchDeviceTraits kHalvoDevice;

}  // namespace halvo
