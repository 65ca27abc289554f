// The simulated Halvo scanner as a family simulator.
#include "halvo/sim/HalvoScanner.h"

#include <algorithm>
#include <cstring>

#include "halvo/documents/ScannerFranking.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/sim/HalvoCommandSet.h"
#include "halvo/sim/HalvoFlashMaker.h"

namespace sim {

HalvoScanner::HalvoScanner(const ScannerDescription& description, uint32_t serialNumber) : description_(description) {
    state_.serialNumber = serialNumber;
    state_.statusWord = description.idleStatus;
    state_.photocells = static_cast<uint16_t>(description.photocells);
    state_.eeprom.assign(description.eepromSize, 0xFF);
    state_.protectedEepromBytes = description.protectedEepromBytes;
    state_.firmwareVersion = description.firmwareVersion;
    state_.firmwareText = description.firmwareText ? description.firmwareText : "";
    state_.firmwareLog = "HV firmware log: power-on";
    state_.imageFamily = kHalvoImageFamily;
    state_.manufacturing.assign(halvo::kManufacturingBlockBytes, 0);
    std::memcpy(state_.manufacturing.data(), &serialNumber, 4);
    const char* model = description.modelText ? description.modelText : "";
    std::memcpy(state_.manufacturing.data() + 4, model, std::min<size_t>(std::strlen(model), 16));
    const auto put = [&](uint32_t offset, uint32_t value) {
        std::memcpy(state_.manufacturing.data() + offset, &value, 4);
    };
    put(halvo::kRecordFrankingLength, kHalvoFrankingLengthMm);
    put(halvo::kRecordEncoderStep, kHalvoEncoderStepUm);
    put(halvo::kRecordSensorToFranking, kHalvoSensorToFrankingMm);
    state_.historical.assign(halvo::kHistoricalBlockBytes, 0);
    // A printer, as the factory's record in the memory's protected bytes tells it, with a
    // cartridge: identifier 0x051645, both top bits of byte 2 set.
    state_.printer.present = description.printer != PrinterKind::None;
    if (state_.printer.present && state_.eeprom.size() >= halvo::kPrinterRecordBytes) {
        state_.eeprom[halvo::kPrinterPresentByte] = halvo::kPrinterPresent;
        state_.eeprom[halvo::kPrinterHeadByte] = state_.printer.headType == 1 ? 1 : 0;
        state_.eeprom[halvo::kPrinterLinesByte] = static_cast<uint8_t>(description.printerLines);
    }
    if (state_.printer.present) state_.printerStatus = {0x45, 0x16, 0xC5, 0x00};
    // The second board variant (firmware major 2 and above, or 1.255) has the megabyte.
    const uint32_t major = description.firmwareVersion >> 16 & 0xFF, minor = description.firmwareVersion >> 8 & 0xFF;
    const bool variant = major >= 2 || (major == 1 && minor == 255);
    state_.flash.contents =
        MakeHalvoFlash(variant ? halvo::kVariantFlashBytes : halvo::kFlashImageBytes, description.firmwareVersion);
    state_.track.SetPace(description.maxDocumentsPerMinute);
    state_.track.SetErrorWords(kHalvoTrackEvents);
}

void HalvoScanner::TakeBulkOut(const uint8_t* data, uint32_t length) {
    HalvoCommandSet::TakeBulkOut(state_, data, length);
}

uint32_t HalvoScanner::Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    return HalvoCommandSet::Handle(description_, state_, setup, data, transferred);
}

bool HalvoScanner::HasBulkPipe(uint32_t pipe) const {
    if (pipe & 0x80) return pipe >= 0x82 && pipe <= 0x88;
    return pipe == 0x02 || pipe == 0x04 || pipe == 0x06 || pipe == 0x08;
}

bool HalvoScanner::Restarts() const {
    const std::vector<uint8_t>& flash = state_.flash.contents;
    return halvo::CheckFlashImage(flash.data(), static_cast<uint32_t>(flash.size()), state_.flash.places).BootGood();
}

void HalvoScanner::CarryOverRestart(const FamilyScanner& family) {
    const HalvoScannerState& before = dynamic_cast<const HalvoScanner&>(family).state_;
    state_.eeprom = before.eeprom;
    state_.manufacturing = before.manufacturing;
    state_.historical = before.historical;
    state_.flash.contents = before.flash.contents;
    state_.flash.programmed = before.flash.programmed;
    state_.flash.lastWrite = before.flash.lastWrite;
    state_.flash.nextOutcome = before.flash.nextOutcome;
    state_.firmwareVersion = before.firmwareVersion;
    state_.firmwareText = before.firmwareText;
    state_.flash.stuckCell = before.flash.stuckCell;
    const uint32_t booted = BootedFirmware(state_.flash.contents, state_.imageFamily, state_.flash.places);
    if (booted != before.firmwareVersion && booted != 0) {
        state_.firmwareVersion = booted;
        state_.firmwareText = HalvoFirmwareText(booted, state_.firmwareTextPrefix);
    }
    state_.storedMotorTables = before.storedMotorTables;
    state_.motorTables = before.storedMotorTables;
    state_.photocellDacs = before.photocellDacs;
    state_.deck = before.deck;
    state_.cards = before.cards;
    state_.reboots = before.reboots;
    state_.bootLoaderVersion = before.bootLoaderVersion;
    state_.bootLoaderStarts = before.bootLoaderStarts ? before.bootLoaderStarts - 1 : 0;
    // A flash without a firmware to start keeps the board in its boot loader until one is
    // programmed.
    if (booted == 0) state_.bootLoaderStarts = UINT32_MAX;
    else if (before.bootLoaderStarts == UINT32_MAX) state_.bootLoaderStarts = 0;
}

void RegisterHalvoSimulator() {
    RegisterFamilySimulator(
        {kHalvoScanner.family,
         {&kHalvoScanner, &kHalvoFullSpeedScanner, &kHalvoOldFirmwareScanner, &kHalvoUpdatableScanner},
         [](const ScannerDescription& description, uint32_t serialNumber) {
             return std::unique_ptr<FamilyScanner>(std::make_unique<HalvoScanner>(description, serialNumber));
         }});
}

}  // namespace sim

extern "C" SORVEL_EXPORT void SimFamily_Register() { sim::RegisterHalvoSimulator(); }
