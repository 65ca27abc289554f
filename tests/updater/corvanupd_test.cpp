// libCorvanUpd.so as an engine uses it: loaded by file name, bound by its export name, asked
// for a package with the versions a scanner reports. Every offered image is checked here as
// a scanner would check it.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvanupd/CorvanUpd.h"
#include "flash/FirmwareImage.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/user_prompt.h"
#include "support/TestFolders.h"

namespace {

using sorvel::test::ReadFile;
using sorvel::test::TestFolders;
using sorvel::test::WriteFile;
using GetUpdatePackageFn = decltype(&GetUpdatePackage);

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Prompt {
    std::string text, caption;
    UINT type;
};

struct Outputs {
    uint32_t newFirmware = kUntouched, newFpga = kUntouched, size = kUntouched, count = kUntouched;
    uint8_t* image = reinterpret_cast<uint8_t*>(1);
    void* entries = reinterpret_cast<void*>(1);
};

class CorvanUpdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile(folders_.Data() + "/Corvan/LOGF.DATA", "[LOG]\n"));
        platform::SetPrompter([this](HWND, const std::string& text, const std::string& caption, UINT type) {
            prompts_.push_back({text, caption, type});
            return answer_;
        });
    }
    void TearDown() override {
        Unload();
        platform::SetPrompter(nullptr);
    }

    // Loads the library with the message level given (none: the value is not set).
    void Load(int level = -1) {
        Unload();
        if (level >= 0) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvan\\SorvelAPI", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            const DWORD value = static_cast<DWORD>(level);
            RegSetValueEx(key, "UpdateMessageLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
            RegCloseKey(key);
        }
        module_ = LoadLibrary(SORVEL_CORVANUPD);
        ASSERT_NE(module_, nullptr) << platform::LastLoadError();
        get_ = reinterpret_cast<GetUpdatePackageFn>(GetProcAddress(module_, kGetUpdatePackageExport));
        ASSERT_NE(get_, nullptr);
    }
    void Unload() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }

    int Ask(uint32_t type, const char* version, uint32_t fpga, uint8_t variant, Outputs& out,
            uint32_t contextSize = sizeof(UpdatePackageContext)) {
        UpdatePackageContext context{};
        context.imageSetVariant = variant;
        return get_(type, "Q123456789", version, fpga, &out.newFirmware, &out.newFpga, &out.image, &out.size,
                    &out.entries, &out.count, &context, contextSize);
    }

    std::string Log() const { return ReadFile(folders_.Data() + "/Corvan/SorvelAPI.LOG"); }

    TestFolders folders_;
    HMODULE module_ = nullptr;
    GetUpdatePackageFn get_ = nullptr;
    std::vector<Prompt> prompts_;
    int answer_ = IDYES;
};

// The image handed out is whole and is what the library says it brings.
void ExpectImage(const Outputs& out, uint32_t family, uint32_t size) {
    flash::FirmwareImageInfo info;
    ASSERT_EQ(flash::CheckFirmwareImage(out.image, out.size, info), flash::FirmwareImageCheck::kGood);
    EXPECT_EQ(out.size, size);
    EXPECT_EQ(info.family, family);
    EXPECT_EQ(info.firmwareVersion, out.newFirmware);
    EXPECT_EQ(info.fpgaVersion, out.newFpga);
}

TEST_F(CorvanUpdTest, QuirnPackagesFollowTheRunningReleaseTheVariantAndTheFpga) {
    Load();
    struct Case {
        const char* version;
        uint32_t fpga;
        uint8_t variant;
        uint32_t newFirmware, newFpga, entries;  // newFirmware 0: no package
    } cases[] = {
        {"Rel. 01.00.15 (2) : QE", 0xE515, 0, 0x02010012, 0xE515, 1},
        {"Rel. 01.00.15 (2) : QE", 0xE514, 0, 0x02010012, 0xE515, 1},
        {"Rel. 01.00.15 (2) : QE", 0xE516, 0, 0x02010012, 0xE314, 1},
        {"Rel. 01.00.11 (2) : QE", 0xE515, 1, 0x02010012, 0xE414, 1},
        {"Rel. 01.00.110 (2) : QE", 0xE515, 0, 0, 0, 0},
        {"Rel. 01.02.61 (2) : QE", 0xE516, 0, 0x0201023F, 0xE516, 2},
        {"Rel. 01.02.00 (2) : QE", 0xE516, 2, 0x0201023F, 0xE622, 2},
        {"Rel. 01.02.13 (2) : QE", 0xE516, 0, 0x02010283, 0xE517, 1},
        {"Rel. 01.02.09 (2) : QE", 0xE516, 1, 0x02010283, 0xE625, 1},
        {"Rel. 01.02.16 (2) : QE", 0xE516, 0, 0x020102A4, 0xE517, 0},
        {"Rel. 01.02.163 (2) : QE", 0xE516, 1, 0, 0, 0},
        {"Rel. 02.01.105 (2) : QE", 0xE518, 0, 0x02020111, 0xE519, 22},
        {"Rel. 02.00.04 (2) : QE", 0xE518, 1, 0x02020111, 0xE635, 22},
        {"Rel. 02.01.17 (2) : QE", 0xE519, 0, 0, 0, 0},  // what 0x02020111 reports
        {"Rel. 01.02.131 (2) : QE", 0xE517, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " variant " + std::to_string(c.variant));
        Outputs out;
        const int result = Ask(kUpdateDeviceQuirn, c.version, c.fpga, c.variant, out);
        EXPECT_EQ(result, c.newFirmware ? 1 : 0);
        EXPECT_EQ(out.newFirmware, c.newFirmware);
        EXPECT_EQ(out.newFpga, c.newFpga);
        EXPECT_EQ(out.count, c.entries);
        EXPECT_EQ(out.entries == nullptr, c.entries == 0);
        if (!c.newFirmware) {
            EXPECT_EQ(out.image, nullptr);
            EXPECT_EQ(out.size, 0u);
            continue;
        }
        ExpectImage(out, 6, 0x100000);
        flash::FirmwareImageInfo info;
        flash::CheckFirmwareImage(out.image, out.size, info);
        EXPECT_EQ(info.variant != 0, c.variant != 0);
    }
    EXPECT_NE(Log().find("CorvanUpd: Cannot find a suitable FW version"), std::string::npos);
}

TEST_F(CorvanUpdTest, FlashParametersAreEightByteEntriesInTheirOrder) {
    Load();
    Outputs out;
    ASSERT_EQ(Ask(kUpdateDeviceQuirn, "Rel. 01.02.05 (2) : QE", 0xE516, 0, out), 1);
    ASSERT_EQ(out.count, 2u);
    const uint8_t expected[16] = {1, 0, 6, 0, 240, 0, 0, 0, 1, 0, 0x0B, 0x01, 38, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.entries, expected, sizeof expected), 0);

    ASSERT_EQ(Ask(kUpdateDeviceQuirn, "Rel. 02.01.10 (2) : QE", 0xE518, 0, out), 1);
    ASSERT_EQ(out.count, 22u);
    const auto* entries = static_cast<const FlashParamEntry*>(out.entries);
    struct Row {
        uint32_t at;
        uint8_t area;
        uint16_t index;
        uint32_t value;
    } rows[] = {{0, 0, 13, 0x00010101}, {1, 1, 231, 672},         {6, 2, 59, 0x01000303},  {10, 2, 63, 0x00040002},
                {11, 1, 263, 7},        {12, 2, 105, 0x00020A01}, {21, 1, 330, 0x00820083}};
    for (const Row& r : rows) {
        EXPECT_EQ(entries[r.at].area, r.area) << r.at;
        EXPECT_EQ(entries[r.at].reserved, 0) << r.at;
        EXPECT_EQ(entries[r.at].index, r.index) << r.at;
        EXPECT_EQ(entries[r.at].value, r.value) << r.at;
    }
}

TEST_F(CorvanUpdTest, HalvoAndLorixPackages) {
    Load(1);
    Outputs out;
    ASSERT_EQ(get_(kUpdateDeviceHalvo, "H1", "_FW_ 02.00.01 (2) : HV", 0, &out.newFirmware, &out.newFpga, &out.image,
                   &out.size, nullptr, nullptr, nullptr, 0),
              1);
    EXPECT_EQ(out.newFirmware, 0x02020003u);
    EXPECT_EQ(out.newFpga, 0u);
    ExpectImage(out, 2, 0x100000);
    for (const char* version : {"Rel. 01.255.07 (2)", "Rel. 02.00.02 (2)"}) {
        Outputs again;
        EXPECT_EQ(get_(kUpdateDeviceHalvo, "H1", version, 0, &again.newFirmware, nullptr, &again.image, &again.size,
                       nullptr, nullptr, nullptr, 0),
                  1)
            << version;
        EXPECT_EQ(again.image, out.image) << version;
    }
    EXPECT_EQ(get_(kUpdateDeviceHalvo, "H1", "Rel. 02.00.03 (2)", 0, &out.newFirmware, &out.newFpga, &out.image,
                   &out.size, nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(out.image, nullptr);

    // The Lorix bitstream goes by the FPGA alone; the version text may be missing.
    Outputs lorix;
    ASSERT_EQ(get_(kUpdateDeviceLorix, "L1", nullptr, 0xBC22, &lorix.newFirmware, &lorix.newFpga, &lorix.image,
                   &lorix.size, nullptr, nullptr, nullptr, 0),
              1);
    EXPECT_EQ(lorix.newFirmware, 0u);
    EXPECT_EQ(lorix.newFpga, 0xBC24u);
    ExpectImage(lorix, 0, 0x80000);
    EXPECT_EQ(get_(kUpdateDeviceLorix, "L1", nullptr, 0xBC23, &lorix.newFirmware, &lorix.newFpga, &lorix.image,
                   &lorix.size, nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_NE(Log().find("CorvanUpd: Found a new FPGA version 0xBC22 -> 0xBC24"), std::string::npos);
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(CorvanUpdTest, MissingArgumentsAndOtherDevicesGetNothing) {
    Load();
    Outputs out;
    UpdatePackageContext context{};
    const char* version = "Rel. 01.02.61 (2) : QE";
    struct Case {
        const char* name;
        uint32_t type;
        bool versions, image, entries;
        void* context;
        uint32_t contextSize;
    } untouched[] = {
        {"no version outputs", 6, false, true, true, &context, sizeof context},
        {"no image output", 6, true, false, true, &context, sizeof context},
        {"no entry outputs", 6, true, true, false, &context, sizeof context},
        {"no context", 6, true, true, true, nullptr, sizeof context},
        {"a context size of 0", 6, true, true, true, &context, 0},
        {"a context without its variant byte", 6, true, true, true, &context, 16},
    };
    for (const Case& c : untouched) {
        SCOPED_TRACE(c.name);
        out = Outputs{};
        EXPECT_EQ(get_(c.type, "Q1", version, 0xE516, c.versions ? &out.newFirmware : nullptr,
                       c.versions ? &out.newFpga : nullptr, c.image ? &out.image : nullptr, &out.size,
                       c.entries ? &out.entries : nullptr, c.entries ? &out.count : nullptr, c.context, c.contextSize),
                  0);
        EXPECT_EQ(out.newFirmware, kUntouched);
        EXPECT_EQ(out.size, kUntouched);
        EXPECT_EQ(out.count, kUntouched);
    }
    // A device type the library does not serve: every output cleared.
    out = Outputs{};
    EXPECT_EQ(Ask(3, version, 0xE516, 0, out), 0);
    EXPECT_EQ(out.newFirmware, 0u);
    EXPECT_EQ(out.newFpga, 0u);
    EXPECT_EQ(out.image, nullptr);
    EXPECT_EQ(out.size, 0u);
    EXPECT_EQ(out.entries, nullptr);
    EXPECT_EQ(out.count, 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("CorvanUpd: ERR: NULL pointers"), std::string::npos);
    EXPECT_NE(log.find("CorvanUpd: No FW update available for this Device type (3)"), std::string::npos);
}

TEST_F(CorvanUpdTest, TheMessageLevelInformsOrAsks) {
    struct Case {
        int level;
        int answer;
        const char* version;
        int result;
        UINT boxType;  // 0: no box
        const char* textPart;
    } cases[] = {
        {-1, IDYES, "Rel. 01.02.61 (2)", 1, 0, nullptr},
        {0, IDYES, "Rel. 01.02.61 (2)", 1, 0, nullptr},
        {9, IDYES, "Rel. 01.02.61 (2)", 1, 0, nullptr},
        {2, IDOK, "Rel. 01.02.61 (2)", 1, 0x53030,
         "A new FW version 01.02.63 (FPGA 0xE516) has been found. \n\nIt contains fixes for:\n- HP ProDesk"},
        {3, IDYES, "Rel. 01.02.61 (2)", 1, 0x53124,
         "\n\nProceed with FW update from 01.02.61 to 01.02.63 (FPGA from 0xE516 to 0xE516) ?"},
        {3, IDNO, "Rel. 01.02.61 (2)", 0, 0x53124, "DEVICE_DATA_PASS_STOP_AFTER_POCKET_MM --> 38"},
        {2, IDOK, "Rel. 02.01.17 (2)", 0, 0x43040,
         "FW version 02.01.17 (FPGA 0xE516) does not require an update.\nNo need to perform further operations."},
        {1, IDOK, "no release here", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.version);
        Load(c.level);
        prompts_.clear();
        answer_ = c.answer;
        Outputs out;
        EXPECT_EQ(Ask(kUpdateDeviceQuirn, c.version, 0xE516, 0, out), c.result);
        if (!c.boxType) {
            EXPECT_TRUE(prompts_.empty());
            continue;
        }
        ASSERT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(prompts_[0].caption, "Corvan Updater");
        EXPECT_EQ(prompts_[0].type, c.boxType);
        EXPECT_NE(prompts_[0].text.find(c.textPart), std::string::npos) << prompts_[0].text;
        // Declining keeps what was found: the outputs hold the package all the same.
        if (c.answer == IDNO) {
            EXPECT_EQ(out.newFirmware, 0x0201023Fu);
        }
    }
    const std::string log = Log();
    EXPECT_NE(log.find("CorvanUpd: FW update Cancelled by User"), std::string::npos);
    EXPECT_NE(log.find("CorvanUpd: Read UpdMessageLevel from Registry (3)"), std::string::npos);
    EXPECT_NE(log.find("CorvanUpd: ERR: FW ver not found!!!"), std::string::npos);
    EXPECT_NE(log.find("CorvanUpd: Ver. "), std::string::npos);
}

// An image damaged in the library's own data is refused with its reason, and nothing of it
// is handed out.
TEST_F(CorvanUpdTest, ADamagedImageIsRefusedBeforeItIsOffered) {
    Load();
    Outputs good;
    ASSERT_EQ(Ask(kUpdateDeviceQuirn, "Rel. 01.02.61 (2)", 0xE516, 0, good), 1);
    const long pageSize = sysconf(_SC_PAGESIZE);
    uint8_t* byte = good.image + 0x2345;
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(byte) & ~static_cast<uintptr_t>(pageSize - 1));
    ASSERT_EQ(mprotect(page, pageSize, PROT_READ | PROT_WRITE), 0);
    *byte ^= 0x10;
    Outputs out;
    EXPECT_EQ(Ask(kUpdateDeviceQuirn, "Rel. 01.02.61 (2)", 0xE516, 0, out), 0);
    *byte ^= 0x10;
    mprotect(page, pageSize, PROT_READ);
    EXPECT_EQ(out.image, nullptr);
    EXPECT_EQ(out.size, 0u);
    EXPECT_EQ(out.newFirmware, 0u);
    EXPECT_EQ(out.entries, nullptr);
    EXPECT_EQ(out.count, 0u);
    EXPECT_NE(Log().find("CorvanUpd: ERR: package image refused (Q4: data CRC mismatch)"), std::string::npos);
    // Mended, it is offered again.
    EXPECT_EQ(Ask(kUpdateDeviceQuirn, "Rel. 01.02.61 (2)", 0xE516, 0, out), 1);
}

}  // namespace
