// The maintenance service commands by firmware, their outcomes in the status word, and the lift
// wait's reads.
#include <gtest/gtest.h>

#include "quirn/print/MaintenanceRules.h"
#include "quirn/print/PrinterCommands.h"

namespace {

TEST(PrinterCommands, FirmwareGates) {
    EXPECT_FALSE(print::FirmwareHasPurge(0x02010004));
    EXPECT_TRUE(print::FirmwareHasPurge(0x02010005));
    EXPECT_FALSE(print::FirmwareHasMaintenance(0x020100FF));
    EXPECT_TRUE(print::FirmwareHasMaintenance(0x02010100));
}

TEST(PrinterCommands, MaintenanceCommandsByTypeAndFirmware) {
    constexpr uint32_t kNew = 0x02010200, kOld = 0x02010100;
    struct Case {
        const char* what;
        uint32_t type, value, firmware;
        bool idValid;
        uint32_t disconnectTimeout;
        print::ServiceCommand expected;
    } cases[] = {
        {"cap, new firmware", print::kServiceCap, 9, kNew, false, 0, {2, 0}},
        {"cap, old firmware, identifier valid", print::kServiceCap, 9, kOld, true, 0, {2, 0}},
        {"cap, old firmware, identifier not valid", print::kServiceCap, 9, kOld, false, 0, {2, 1}},
        {"cap with time-out, new firmware", print::kServiceCapWithTimeout, 0, kNew, true, 45, {4, 45}},
        {"cap with time-out 0, new firmware", print::kServiceCapWithTimeout, 0, kNew, true, 0, {2, 0}},
        {"cap with time-out, old firmware", print::kServiceCapWithTimeout, 0, kOld, false, 45, {2, 1}},
        {"purge of a count", print::kServicePurge, 1000, kNew, true, 0, {3, 1000}},
        {"purge of 0: the remembered count", print::kServicePurge, 0, kNew, true, 0, {3, 2500}},
        {"clean", print::kServiceClean, 7, kOld, true, 0, {1, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print::MaintenanceCommand(c.type, c.value, c.firmware, c.idValid, 2500, c.disconnectTimeout),
                  c.expected)
            << c.what;
}

TEST(PrinterCommands, ServiceOutcomesFirstMatchAndLiftReads) {
    struct Case {
        uint32_t status;
        print::ServiceResult result;
    } cases[] = {
        {0x00000000, print::ServiceResult::Running},   {0x01C00004, print::ServiceResult::Running},
        {0x08000000, print::ServiceResult::Done},      {0x00001000, print::ServiceResult::Error},
        {0x08001000, print::ServiceResult::Error},     {0x04000000, print::ServiceResult::LiftError},
        {0x0C001000, print::ServiceResult::LiftError},
    };
    for (const Case& c : cases) EXPECT_EQ(print::ServiceResultOf(c.status), c.result) << std::hex << c.status;
    EXPECT_EQ(print::LiftAttempts(0), 1u);
    EXPECT_EQ(print::LiftAttempts(59), 1u);
    EXPECT_EQ(print::LiftAttempts(3000), 50u);
}

}  // namespace
