// The registry rows that the Halvo branch's engines read alike.
#include "halvo/family/BranchRegistryRows.h"

namespace halvo {

namespace {

using namespace registry_frame;

const Setting kSnippetAndFirmware[] = {
    Flag(kSnippetSpotNoise, "Enable", 1, &P::SnippetSpotNoiseEnable),
    InRange(kSnippetSpotNoise, "MaxSize", 5, 1, 20, 5, &P::SnippetSpotNoiseMaxSize),
    PlusThree(kSnippetThreshold, "Modifier", &P::SnippetThresholdModifier),
    WithBit8(kSnippetThreshold, "Speed", 4, 0, 9, &P::SnippetThresholdSpeed),
    Flag(kWriteImageErr, "Enable", 0, &P::WriteImageErrEnable),
    Text(kWriteImageErr, "Path", "", &P::WriteImageErrPath),
    Flag(kFirmware, "ErrPrinter", 1, &P::ErrPrinter),
    InRange(kFirmware, "FeedAttemptCnt", 1, 0, 10, 1, &P::FeedAttemptCnt),
    InRange(kFirmware, "FeedAttemptDly", 500, 100, 5000, 500, &P::FeedAttemptDly),
    InRange(kFirmware, "FeederDrivingMode", 2, 0, 2, 2, &P::FeederDrivingMode),
    InRange(kFirmware, "TrackDrivingMode", 2, 0, 2, 2, &P::TrackDrivingMode),
    InRange(kFirmware, "MicrSamplingTime", 0, 0, 250, 0, &P::MicrSamplingTime),
    InRange(kFirmware, "DFDType", 1, 0, 1, 1, &P::DFDType),
    InRange(kFirmware, "FeedingDelay", 0, 0, 120, 0, &P::FeedingDelay),
};

}  // namespace

constinit const std::span<const registry_frame::Setting> kSnippetAndFirmwareRows{kSnippetAndFirmware};

}  // namespace halvo
