// What the scanner can do, as its DEVICE_DATA flash block describes it: pockets, speed,
// printer, detectors, the values of its features, and the limits of its resolutions.
//
// Layout (little-endian words): 0 pockets, 1 documents per minute, 2 printer kind (0 none,
// 1 single-line ink-jet, 2 multi-line), 3 printer lines, 4 feature flags (bit 0 maintenance
// station, 1 drop counter, 2 mechanical reversibility, 3 franking, 4 ultrasonic double-feed
// detector), 5 magnetic head, 6 configuration word, 7 alignment value, 8 highest resolution,
// 9 highest card resolution; from word 16 the capability value of each feature number
// (16 + number); from byte 320 the model text (11 bytes). A block whose pocket count is 0
// describes nothing, and the defaults below stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class PrinterKind : uint32_t { None = 0, SingleLineInkjet = 1, MultiLine = 2 };

struct DeviceConfiguration {
    static constexpr uint32_t kFeatures = 62;
    static constexpr size_t kModelTextBytes = 11;

    uint32_t pockets = 1;
    uint32_t maxDocumentsPerMinute = 250;
    PrinterKind printer = PrinterKind::None;
    uint32_t printerLines = 0;
    bool maintenanceStation = false;
    bool dropCounter = false;
    bool mechanicalReversibility = false;
    bool franking = false;
    bool ultrasonicDetector = false;
    uint32_t micrHead = 0;
    uint32_t configurationWord = 0;
    uint32_t alignmentValue = 0;
    uint32_t maxResolution = 300;
    uint32_t cardMaxResolution = 300;
    std::array<uint32_t, kFeatures> features{};
    char modelText[kModelTextBytes] = {};

    // Reads a DEVICE_DATA block; a short block or one that describes nothing gives the defaults.
    static DeviceConfiguration FromDeviceData(const uint8_t* block, size_t size);
};
