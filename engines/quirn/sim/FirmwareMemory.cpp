// The simulated scanner's flash memory, its downloads and its programming statuses.
#include "quirn/sim/FirmwareMemory.h"

#include <algorithm>
#include <cstring>

#include "flash/FirmwareImage.h"
#include "flash/FlashUtils.h"
#include "quirn/protocol/Requests.h"

namespace sim {

namespace {

// Programming runs through erasing, writing and verifying before it ends.
const std::deque<uint8_t> kProgrammed = {kPromErasing, kPromWriting, kPromVerifying, kPromDone};
const std::deque<uint8_t> kRefused = {kPromErasing, kPromFailed};

void Refuse(FirmwareMemory& memory, const std::string& why) {
    memory.refusals.push_back(why);
    memory.promStatus = kRefused;
}

void Program(FirmwareMemory& memory) {
    const uint8_t request = memory.download;
    std::vector<uint8_t> image = std::move(memory.received);
    memory.download = 0;
    memory.announced = 0;
    memory.received.clear();
    if (request == quirn::kWriteFlash || request == quirn::kWriteFlashUnlocked) {
        if (image.size() > kFlashMemoryBytes) return Refuse(memory, "flash data larger than the flash");
        std::copy(image.begin(), image.end(), memory.contents.begin());
        ++memory.downloadsTaken;
        memory.promStatus = kProgrammed;
        return;
    }
    flash::FirmwareImageInfo info;
    const flash::FirmwareImageCheck check = flash::CheckFirmwareImage(image.data(), image.size(), info);
    if (check != flash::FirmwareImageCheck::kGood) return Refuse(memory, flash::FirmwareImageCheckText(check));
    if (info.family != kQuirnImageFamily) return Refuse(memory, "an image of another family");
    const bool fpga = request == quirn::kWriteFpga;
    if (!(info.contents & (fpga ? flash::kImageHasFpga : flash::kImageHasFirmware)))
        return Refuse(memory, fpga ? "an image without an FPGA bitstream" : "an image without firmware");
    if (fpga) memory.fpgaAfterReboot = info.fpgaVersion;
    else memory.firmwareAfterReboot = info.firmwareVersion;
    ++memory.downloadsTaken;
    memory.promStatus = kProgrammed;
}

std::vector<uint8_t> PowerOnContents() {
    CFlashUtils image;
    uint8_t gains[CFlashUtils::kGainTableSize];
    for (uint32_t i = 0; i < CFlashUtils::kGainTableSize; ++i) gains[i] = static_cast<uint8_t>(64 + i);
    image.SetGainTable(gains, sizeof gains);
    image.SetTablesVersion(1, 0);
    image.UpdateCrc();
    return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + kFlashMemoryBytes);
}

}  // namespace

FirmwareMemory BuildFirmwareMemory() {
    // Every scanner powers on with the same flash: made once.
    static const std::vector<uint8_t> kPowerOn = PowerOnContents();
    FirmwareMemory memory;
    memory.contents = kPowerOn;
    return memory;
}

bool BeginDownload(FirmwareMemory& memory, uint8_t request, uint32_t blocks) {
    const bool known = request == quirn::kWriteFlash || request == quirn::kWriteFpga ||
                       request == quirn::kWriteFirmware || request == quirn::kWriteFirmwareUnlocked ||
                       request == quirn::kWriteFlashUnlocked;
    if (!known || blocks == 0) return false;
    memory.download = request;
    memory.announced = blocks * kDownloadBlockBytes;
    memory.received.clear();
    memory.promStatus.clear();
    return true;
}

bool TakeDownloadBytes(FirmwareMemory& memory, const uint8_t* data, uint32_t length) {
    if (memory.download == 0) return false;
    // The download ends with the transfer that completes the announced blocks; what that
    // transfer brings beyond them stays with the image, so that an image of another length
    // than announced fails its check.
    memory.received.insert(memory.received.end(), data, data + length);
    if (memory.received.size() >= memory.announced) Program(memory);
    return true;
}

uint8_t NextPromStatus(FirmwareMemory& memory) {
    if (memory.promStatus.empty()) return kPromIdle;
    const uint8_t status = memory.promStatus.front();
    memory.promStatus.pop_front();
    return status;
}

void RestartFirmwareMemory(FirmwareMemory& memory) {
    memory.download = 0;
    memory.announced = 0;
    memory.received.clear();
    memory.promStatus.clear();
    memory.firmwareAfterReboot = 0;
    memory.fpgaAfterReboot = 0;
}

}  // namespace sim
