// The Halvo device's face for the full image calibration, and its E2PROM map.
#include "halvo/calibration/HalvoImageCalibDevice.h"

#include <algorithm>
#include <vector>

#include "flash/FlashUtils.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "platform/clock.h"

namespace halvo {

namespace {

using calibration::E2PromContent;
using calibration::E2PromEntry;

constexpr E2PromEntry kE2PromMap[] = {
    {52, E2PromContent::kInfraredPair}, {208, E2PromContent::kWhite},   {216, E2PromContent::kWhite},
    {224, E2PromContent::kWhite},       {232, E2PromContent::kGains},   {235, E2PromContent::kOffsets},
    {288, E2PromContent::kRed},         {296, E2PromContent::kGreen},   {304, E2PromContent::kBlue},
    {312, E2PromContent::kGains},       {315, E2PromContent::kOffsets}, {336, E2PromContent::kWhite},
    {344, E2PromContent::kRed},         {352, E2PromContent::kWhite},   {360, E2PromContent::kGains},
    {363, E2PromContent::kOffsets},     {384, E2PromContent::kWhite},   {392, E2PromContent::kGreen},
    {400, E2PromContent::kWhite},       {408, E2PromContent::kGains},   {411, E2PromContent::kOffsets},
    {432, E2PromContent::kWhite},       {440, E2PromContent::kBlue},    {448, E2PromContent::kWhite},
    {456, E2PromContent::kGains},       {459, E2PromContent::kOffsets},
};

constexpr calibration::ImageCalibSequence kSequence = {
    kE2PromMap, std::size(kE2PromMap), 235, 239, 0x104000,
};

// The magnetic head is sampled for 10 x 10 ms.
constexpr uint32_t kMicrSampleTime = 10;

}  // namespace

const calibration::ImageCalibSequence& HalvoImageCalibSequence() { return kSequence; }

int CHalvoImageCalibDevice::MeasureMicrSignal(uint32_t, int32_t* mean) {
    int32_t power = 0, offset = 0, maximum = 0;
    if (!mean || !link_.MeasureMicrSignal(kMicrSampleTime, &power, &offset, &maximum)) return 0;
    *mean = offset;
    return 1;
}

uint32_t CHalvoImageCalibDevice::FlashBytes() const {
    return owner_.DeviceVariant() == 0 ? kFlashImageBytes : kVariantFlashBytes;
}

int CHalvoImageCalibDevice::ReadFlash(CFlashUtils& image) {
    uint32_t size = std::min(FlashBytes(), image.ImageBytes());
    return flash_.FPGAReadFlash(image.GetImageData(), &size);
}

int CHalvoImageCalibDevice::WriteFlash(const uint8_t* data, uint32_t size) {
    return flash_.FPGAWriteFlash(data, std::min(size, FlashBytes()), 1);
}

int CHalvoImageCalibDevice::SendWorkTable(const uint8_t* table, uint32_t length) {
    const bool variant0 = owner_.DeviceVariant() == 0;
    std::vector<uint8_t> transfer(variant0 ? kCompensationTablesBytes : kVariantCompensationTablesBytes, 0);
    if (table) std::copy_n(table, std::min<size_t>(length, transfer.size()), transfer.begin());
    // Variant 0 writes on command 0; the others read back on 0 and write block 0 on 255.
    return cis_.SendCompensationTables(transfer.data(), variant0 ? 0 : kTablesWriteCommand, 0);
}

int CHalvoImageCalibDevice::SetCalibrationResolutions() {
    owner_.Resolutions(savedFront_, savedRear_);
    const uint32_t dpi = owner_.CalibrationResolution();
    return commands_.SendHWAcquisitionDPI2(dpi, dpi, dpi, dpi);
}

int CHalvoImageCalibDevice::RestoreResolutions() {
    return commands_.SendHWAcquisitionDPI2(savedFront_, savedFront_, savedRear_, savedRear_);
}

uint64_t CHalvoImageCalibDevice::TickMs() const { return platform::NowMs(); }

void CHalvoImageCalibDevice::WaitMs(uint32_t ms) { Sleep(ms); }

}  // namespace halvo
