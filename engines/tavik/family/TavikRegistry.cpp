// The Tavik engine's registry settings from the page-scanner engine's row groups.
#include "tavik/family/TavikRegistry.h"

#include "halvo/family/BranchRegistryRows.h"
#include "page/family/PageRegistry.h"
#include "settings/SharedSettingRows.h"

namespace tavik {

namespace {

using namespace registry_frame;

const Setting kAutoUpdate[] = {Flag(kEngine, "AutoUpdate", 1, &P::AutoUpdate)};

// Read after ConnectionAttempts, logged as soon as it is read.
const Setting kAllowMissingCorvanOcr[] = {Flag(kMicrOcr, "AllowMissingCorvanOCR", 0, &P::AllowMissingCorvanOCR, true)};

}  // namespace

const registry_frame::Table kRegistryTable{
    {kCmc7OcrRows, kE13bOcrRows, kOcrPathRows, page::kMiddleRows, halvo::kSnippetAndFirmwareRows, page::kTrelvinRows,
     kAutoUpdate, page::kFlashToAttemptsRows, kAllowMissingCorvanOcr, page::kWmiRows, page::kFeederLimitAndTimeoutRows},
    {page::kSnippetThresholdRows, kSnippetToOcrPathLines, page::kRecognitionRows, kCalibrationToFeederLimitLines}};

}  // namespace tavik
