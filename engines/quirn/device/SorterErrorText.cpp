// Sorter error texts, table by table.
#include "quirn/device/SorterErrorText.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

struct Name {
    uint32_t code;
    const char* text;
};

constexpr Name kPeripheralReasons[] = {
    {1, "OPENED COVERS - "}, {2, "CLOSED COVERS - "}, {3, "BATTERY LOW - "}, {4, "MOBILE QVT PRINTER - "}};

constexpr Name kTransportReasons[] = {
    {1, "DOC LOST"},
    {2, "DOC TOO LONG"},
    {3, "DOC TOO SHORT"},
    {4, "FEED FAILURE"},
    {5, "FREE TRACK FAILED"},
    {6, "WRONG POCKET"},
    {7, "FULL POCKET"},
    {9, "DOUBLE FEEDING"},
    {10, "DEFAULT POCKET"},
    {11, "TRACK IS BUSY"},
    {12, "PRINTER"},
    {13, "IMAGE"},
    {14, "BUFFER BUSY"},
    {15, "FRANKING"},
    {16, "FEED FAILURE"},
    {19, "MULTIPLE FEED DETECTED"},
    {21, "HOST DISCONNECTED DURING PROCESSING"},
    {22, "FULL UP FEEDER"},
    {23, "PREFEED FAILURE"},
};

template <size_t N>
const char* Find(const Name (&table)[N], uint32_t code, const char* otherwise) {
    for (const Name& name : table)
        if (name.code == code) return name.text;
    return otherwise;
}

}  // namespace

int FormatSorterError(uint32_t word, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    const unsigned category = word >> 24, b2 = (word >> 16) & 0xFF, b1 = (word >> 8) & 0xFF, b0 = word & 0xFF;
    char text[160];
    switch (category) {
        case 1: std::snprintf(text, sizeof text, "ERR: GENERAL ERR"); break;
        case 2: std::snprintf(text, sizeof text, "ERR: COMMUNICATION ERR"); break;
        case 3:
            std::snprintf(text, sizeof text, "ERR: INIT ERR - %sSOn %02xh - SOff %02xh",
                          b2 == 1 ? "SENSORS CALIB - " : "UNKNOWN - ", b2, b1);
            break;
        case 4:
            std::snprintf(text, sizeof text, "ERR: PERIPHERAL ERR - %sPass %02xh - Reason/Index %02xh",
                          Find(kPeripheralReasons, b2, "UNKNOWN - "), b1, b0);
            break;
        case 5:
            std::snprintf(text, sizeof text, "ERR: TRANSPORT ERR - %s - Pass %02u - Sensor %02u",
                          Find(kTransportReasons, b2, "UNKNOWN"), b1, b0);
            break;
        default: std::snprintf(text, sizeof text, "Err: NONE"); break;
    }
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
    return 1;
}
