// The row of the engine that the page-scanner sources are built into. The page-scanner engine
// (libLxA4Engine.so) and the Tavik engine (libTkEngine.so) are both built from these sources;
// what differs between them is data, held in one row per engine. Each engine library links
// exactly one definition of Row() (family/PageRow.cpp, tavik/TavikRow.cpp), so the sources ask
// their own engine's row and the two libraries share nothing at run time.
#pragma once

#include <cstdint>

#include "framework/FamilyTraits.h"
#include "page/images/ImageCropping.h"
#include "settings/RegistrySettings.h"

namespace page {

struct FirmwareUpdateStyle;

struct EngineRow {
    // The framework's row: names, SNMP type, USB identity, minimum firmware, registry key and
    // buffer pool.
    FamilyTraits family;
    const char* displayName;       // power window class, start-up and exit log lines
    const char* versionLabel;      // the banner and the SNMP device report's product text
    const char* callbackTag;       // the family in the log callback's line
    const char* oneInstanceMutex;  // held while the library is loaded in a process
    const char* snmpName;          // the engine's name to the SNMP client
    const char* threadFamily;      // the worker threads' name prefix
    const registry_frame::Table* registryTable;
    // Photocell numbers of the service entries run from 0 to this less 1.
    uint32_t photocells;
    // The SNMP device report's sensor entries: photocells 0 to this less 1.
    uint32_t reportedPhotocells;
    // The indexes of the manufacturing, franking and stamp records run from 0 to this.
    uint32_t maxRecordIndex;
    // The rows of the historical record run from 0 to this less 1 (the last is the feeder's jams
    // on a scanner with the automatic document feeder).
    uint32_t historicalRows;
    // The text of device error 7 (a sorter error pending).
    const char* sorterErrorPendingText;
    // The scanners have an automatic document feeder: its feeder switch, its motor-control
    // block, its status bit and its first-roller stop.
    bool adf;
    // A document that asks no first-pass front image takes its front's first transfer at the
    // second pass's setting.
    bool frankedFrontAlone;
    // A page's sides come mirrored against the page scanner's: the front flipped top to bottom,
    // the rear mirrored, so that the start pixel's margin is at the right of the front.
    bool pageSidesMirrored;
    // A card type goes on line with its magnetic reading and its printing switched off.
    bool cardsWithoutMicrOrPrinting;
    // What a document type's check says when the OCR libraries are missing; null: what a whole
    // record's says.
    const char* typeOcrRefusal = nullptr;
    // The firmware the engine drives; an older one is updated at connection, as `update` says
    // (page/flash/PageFirmwareUpdate.h).
    uint32_t requiredFirmware;
    const FirmwareUpdateStyle* update;
    // The feature items that tell the scanner's kind (item 0) and its franking (item 44).
    struct Features {
        uint32_t deviceKind;
        bool franking;
    } features;
    // How a page's side is searched for the document.
    PageSearchSteps pageSearch;
    // The photocell word's bits of a document in the track.
    uint16_t trackPhotocells;
    // The family code of the device's data folder.
    uint32_t dataFolderFamily;
    // Grey scans whose first image asks for it go through the fixed tone table.
    bool toneTable = false;
    // A device start-up takes the SNMP side's image-quality sampling before it reads the
    // settings, and refuses a device without the CorvanOCR front end (unless
    // AllowMissingCorvanOCR is set); else it does neither.
    bool needsCorvanOcr;
};

// The row of the engine these sources are linked into.
const EngineRow& Row();

}  // namespace page
