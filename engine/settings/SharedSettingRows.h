// The registry rows and closing lines that the families' tables read and log alike: the CMC-7
// and E-13B binarisation, spot-noise and reject settings and the recognition library's folders
// and file, and two runs of the closing lines, each a row group of the registry frame.
#pragma once

#include <span>

#include "settings/RegistrySettings.h"

namespace registry_frame {

extern const std::span<const Setting> kCmc7OcrRows;
extern const std::span<const Setting> kE13bOcrRows;
extern const std::span<const Setting> kOcrPathRows;  // ParamsPath, ConfigPath, EnginePath

// The closing lines from the snippets' spot-noise filter to the recognition library's file, and
// from the automatic calibration to the feeder limit.
extern const std::span<const SummaryLine> kSnippetToOcrPathLines;
extern const std::span<const SummaryLine> kCalibrationToFeederLimitLines;

}  // namespace registry_frame
