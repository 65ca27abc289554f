// The seed writers: each fills its fuzz target's folder with valid inputs made by the code
// base's own writers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "seeds/SeedFolder.h"

namespace fuzz {

// A small scene as the engine's writers code it (JPEG, PNG, G4 and JPEG pages in TIFF files)
// and as BMP files, grey and colour, each under its file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SceneImages();

void WriteImageSeeds(const SeedFolder& folder);
void WriteRegistrySeeds(const SeedFolder& folder);
void WriteIniSeeds(const SeedFolder& folder);
void WriteTrainingFileSeeds(const SeedFolder& folder);
void WriteMagneticBlockSeeds(const SeedFolder& folder);
void WriteScannerBlockSeeds(const SeedFolder& folder);
void WriteDeckSeeds(const SeedFolder& folder);
void WriteSnmpRecordSeeds(const SeedFolder& folder);
void WriteIqaImageSeeds(const SeedFolder& folder);
void WriteRelaySeeds(const SeedFolder& folder);
void WriteFirmwareImageSeeds(const SeedFolder& folder);
void WriteFlashFileSeeds(const SeedFolder& folder);
void WriteRequestMessageSeeds(const SeedFolder& folder);
void WriteRequestServingSeeds(const SeedFolder& folder);
void WriteVarnekBitmapSeeds(const SeedFolder& folder);
void WriteVarnekModelSeeds(const SeedFolder& folder);
void WriteGlyptorParamSeeds(const SeedFolder& folder);
void WriteDeviceReplySeeds(const SeedFolder& folder);
void WritePdfPageSeeds(const SeedFolder& folder);
void WriteCorvanOcrSeeds(const SeedFolder& folder);
void WriteHalvoLinkSeeds(const SeedFolder& folder);

}  // namespace fuzz
