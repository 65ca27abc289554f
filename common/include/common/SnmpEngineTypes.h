// The engine types of the SNMP records, as the agent and a site's management station know them:
// each type's engine name and how its device report names the colours of its sensors. A family
// gives its engine's type in its row of traits; this table is the agent's vocabulary, the same
// for every engine and for the API library.
#pragma once

#include <cstdint>

// How the report's colour texts of a side are found.
enum class SnmpSensorColours {
    Rgb,           // "RGB" on both sides
    Grey,          // "G" on both sides
    ByLights,      // from the scanner's lights: "RGB-UV", "RGB-G" or "RGB-IR"
    BySensorType,  // "RGB-IR" for a side whose sensor is of the infrared type, else "RGB"
};

struct SnmpEngineType {
    uint32_t type;
    const char* name;
    SnmpSensorColours colours;
    // The option set's serial text is read with the lettered serial-number rule (else as a
    // decimal number).
    bool letteredOptionSerial;
};

inline constexpr SnmpEngineType kSnmpEngineTypes[] = {
    {1, "KvxEngine", SnmpSensorColours::Rgb, true},          {2, "LxEngine", SnmpSensorColours::ByLights, true},
    {3, "PbEngine", SnmpSensorColours::Rgb, false},          {4, "HvEngine", SnmpSensorColours::Grey, false},
    {5, "TkEngine", SnmpSensorColours::Rgb, false},          {6, "LxA4Engine", SnmpSensorColours::Rgb, false},
    {7, "QnEngine", SnmpSensorColours::BySensorType, false}, {9, "LxEngine", SnmpSensorColours::ByLights, false},
};

// The row of engine type `type`; null for a number that is no engine's.
constexpr const SnmpEngineType* FindSnmpEngineType(uint32_t type) {
    for (const SnmpEngineType& row : kSnmpEngineTypes)
        if (row.type == type) return &row;
    return nullptr;
}
