// What tells one simulated scanner model from another, as data: the family whose command set
// it speaks (family simulators, FamilySimulator.h, are chosen by it), what the model is, and a
// part of the family's own for what only its simulator knows of the board.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace sim {

// The printer a model carries.
enum class PrinterKind : uint32_t { None = 0, SingleLineInkjet = 1, MultiLine = 2 };

// The base of a family simulator's own part of a description; each family derives its part
// from it and reads it back from the descriptions of its own family only.
struct FamilyDescriptionPart {};

struct ScannerDescription {
    const char* family;  // the family's short name, used in SORVEL_SIM_SCANNERS
    uint16_t vendorId;
    uint16_t productId;
    uint32_t interfaceNumber;
    uint32_t maxPacketSize;  // 64 on a full-speed bus, 512 on a high-speed one
    uint32_t idleStatus;     // status word of a scanner at rest
    uint32_t photocells;     // photocell word with the track empty
    uint32_t eepromSize;
    uint32_t protectedEepromBytes;  // the first bytes, never written
    uint32_t userConfiguration;     // configuration in force at power-on
    // The bulk endpoints of the model's interface (bit 7 set for IN) when they are not its
    // family's; with one IN endpoint every bulk reply goes out on it. Null: the family's.
    const uint8_t* bulkEndpoints = nullptr;
    uint32_t bulkEndpointCount = 0;

    // Identity and versions, as the scanner reports them at connection. A firmware word whose
    // top byte is 1 is the boot loader.
    uint32_t firmwareVersion = 0x02020110;
    const char* firmwareText = "";

    // Image sensors (bits 0..4: 2 green only, 7 RGB, 10 green and infrared, 15 RGB and
    // infrared).
    uint16_t frontSensor = 15;
    uint16_t rearSensor = 7;

    // The model: what it can do, as its DEVICE_DATA block describes it and as the simulated
    // scanner acts: its pockets take the documents, its track runs at its speed (documents per
    // minute, at most the one byte of request 115), its printer answers, its sensors give the
    // lights of their types.
    const char* modelText = "";  // at most 10 characters
    uint32_t pockets = 2;
    uint32_t maxDocumentsPerMinute = 250;
    PrinterKind printer = PrinterKind::MultiLine;
    uint32_t printerLines = 4;
    // A printer of four print areas on a lift (the board's second variant, as the factory data
    // records it beside the service station, maintenanceStation); this model's printer prints
    // one area.
    bool areaPrinter = false;
    bool maintenanceStation = true;
    bool dropCounter = true;
    bool mechanicalReversibility = true;
    bool franking = false;
    bool ultrasonicDetector = true;
    uint32_t micrHead = 1;
    uint32_t maxResolution = 600;
    uint32_t cardMaxResolution = 600;
    // The options sold with the model, which the engine's recognition serves: OCR-A/B fields,
    // the magnetic fonts read from the image, barcodes and image-quality analysis.
    bool recognitionOptions = true;

    // The family simulator's own part (its type is the family's); null: the family's default.
    // It must outlive the scanners made from the description.
    const FamilyDescriptionPart* familyPart = nullptr;
};

// The description that SORVEL_SIM_SCANNERS names by `family`: the first row of that family's
// simulator; null for a family no simulator serves.
SORVEL_EXPORT const ScannerDescription* FindScannerDescription(const char* family);

}  // namespace sim
