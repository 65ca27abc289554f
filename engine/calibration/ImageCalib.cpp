// The full image calibration's steps, its saving and its report.
#include "calibration/ImageCalib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "calibration/MicrOffsetSearch.h"
#include "common/EventLogger.h"
#include "compression/DebugDumps.h"
#include "imaging/Dib.h"
#include "flash/FlashUtils.h"

namespace calibration {

namespace {

constexpr uint32_t kColours = 4;  // red, green, blue, infrared
constexpr uint32_t kMinAcceptableVp = 72;
constexpr uint32_t kMinAcceptableMean = 30;
constexpr uint32_t kTargetVp = 89;
constexpr uint32_t kLightBlackThreshold = 8;
constexpr uint32_t kLightWhiteThreshold = 200;
constexpr uint32_t kCoarseStep = 10;
constexpr uint8_t kBlackGain = 48;
constexpr uint8_t kHighestGain = 63;
constexpr int kHighestFineOffset = 14;
constexpr int kHighestOffset = 15;
constexpr uint32_t kBlackTarget = 2;
constexpr uint32_t kProfileFirstRow = 32;
constexpr uint32_t kUniformMinimum = 50;
constexpr uint8_t kPhotocellDocumentBit = 0x04;
constexpr uint32_t kMotorActuator = 1;
constexpr uint32_t kMotorSpeed = 1000;
constexpr uint32_t kMicrSamples = 10;
const char* const kColourNames[] = {"White", "Red", "Green", "Blue", "IR", "RGBW"};
const char* const kPlaneNames[] = {"Red", "Green", "Blue", "White"};

// The gain table of flash images whose tables version is 14 or more.
constexpr uint8_t kLateGainTail[] = {113, 116, 118, 121, 124, 126, 129, 132, 134, 137, 140, 142, 145, 148, 150, 153};
constexpr uint16_t kLateGainTablesVersion = 14;

double Volts(uint32_t level) { return level * 2.0 / 255.0; }

GreyRows Rows(CalibImage& image) { return {image.pixels.data(), image.width, image.rows, image.width}; }

bool Usable(const CalibImage& image) {
    return image.width > 0 && image.rows > 0 && image.pixels.size() >= static_cast<size_t>(image.width) * image.rows;
}

CalibImageStats Measure(const CalibImage& image, uint32_t firstRow, uint32_t firstColumn, uint32_t endColumn,
                        bool black, uint32_t blackThreshold, uint32_t whiteThreshold) {
    CalibImageStats stats;
    if (!Usable(image) || firstRow >= image.rows || firstColumn >= endColumn) return stats;
    uint64_t sum = 0, count = 0, selected = 0, selectedSum = 0;
    stats.minimum = 255;
    for (uint32_t row = firstRow; row < image.rows; ++row) {
        const uint8_t* at = image.pixels.data() + static_cast<size_t>(row) * image.width;
        for (uint32_t x = firstColumn; x < endColumn; ++x) {
            const uint32_t v = at[x];
            sum += v, ++count;
            stats.maximum = std::max(stats.maximum, v);
            stats.minimum = std::min(stats.minimum, v);
            if (black ? v <= blackThreshold : v >= whiteThreshold) ++selected, selectedSum += v;
        }
    }
    stats.mean = static_cast<uint32_t>(sum / count);
    const uint32_t percent = static_cast<uint32_t>(selected * 100 / count);
    const uint32_t mean = selected ? static_cast<uint32_t>(selectedSum / selected) : 0;
    (black ? stats.blackPercent : stats.whitePercent) = percent;
    (black ? stats.blackMean : stats.whiteMean) = mean;
    return stats;
}

// The rows whose mean over the whole row is 0.
uint32_t BlackRows(const CalibImage& image) {
    uint32_t count = 0;
    for (uint32_t row = 0; row < image.rows; ++row) {
        const uint8_t* at = image.pixels.data() + static_cast<size_t>(row) * image.width;
        if (std::all_of(at, at + image.width, [](uint8_t v) { return v == 0; })) ++count;
    }
    return count;
}

void OffsetBytes(int offset, uint8_t* out) {
    out[0] = static_cast<uint8_t>(std::min(std::abs(offset), 255));
    out[1] = offset < 0 ? 1 : 0;
}

int OffsetOf(const uint8_t* bytes) { return bytes[1] == 1 ? -static_cast<int>(bytes[0]) : bytes[0]; }

void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(word >> (8 * b)));
}

// One plane of the colour image taken with the red, green, blue and white planes: its samples
// are every fourth of a row, from `plane` on.
CalibImage PlaneOf(const CalibImage& image, uint32_t plane) {
    CalibImage out;
    out.width = image.width / 4;
    out.rows = image.rows;
    out.pixels.resize(static_cast<size_t>(out.width) * out.rows);
    for (uint32_t row = 0; row < image.rows; ++row)
        for (uint32_t x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(row) * out.width + x] =
                image.pixels[static_cast<size_t>(row) * image.width + 4 * x + plane];
    return out;
}

}  // namespace

ImageCalib::ImageCalib(ImageCalibDevice& device, const ImageCalibSequence& sequence, const FlashLayout& layout)
    : device_(device), sequence_(sequence), flash_(std::make_unique<CFlashUtils>(layout)) {
    for (uint32_t i = 0; i < 64; ++i) gainTable_[i] = static_cast<uint8_t>(64 + i);
}

ImageCalib::~ImageCalib() = default;

std::vector<uint8_t> ImageCalib::LedBlock(const uint8_t (&planes)[4][8], bool infrared, uint32_t frontWord,
                                          uint32_t rearWord) {
    const uint32_t currents = infrared ? 8 : 6;
    std::vector<uint8_t> block(planes[0], planes[0] + currents);
    for (uint32_t plane = 1; plane < 4; ++plane) {
        block.push_back(kPlaneTime), block.push_back(kPlaneTime);
        block.insert(block.end(), planes[plane], planes[plane] + currents);
    }
    block.push_back(kPlaneTime), block.push_back(kPlaneTime);
    AppendWord(block, frontWord);
    AppendWord(block, rearWord);
    return block;
}

int ImageCalib::SendPlanes(const uint8_t (&planes)[4][8], bool infrared) {
    uint32_t front = 0, rear = 0;
    device_.LedCurrentWords(front, rear);
    const std::vector<uint8_t> block = LedBlock(planes, infrared, front, rear);
    return device_.SetImageLeds(block.data(), static_cast<uint32_t>(block.size()));
}

int ImageCalib::SendLedCurrents(bool infrared, uint8_t forced) {
    uint8_t planes[4][8];
    for (auto& plane : planes) std::memcpy(plane, working_, sizeof working_);
    if (!forced) return SendPlanes(planes, infrared);
    const uint32_t word = forced * 0x01010101u;
    const std::vector<uint8_t> block = LedBlock(planes, infrared, word, word);
    return device_.SetImageLeds(block.data(), static_cast<uint32_t>(block.size()));
}

int ImageCalib::SendADOffsets(const int (&offsets)[3]) {
    uint8_t block[6];
    for (int i = 0; i < 3; ++i) OffsetBytes(offsets[i], block + 2 * i);
    return device_.SetADOffsets(block, sizeof block);
}

int ImageCalib::SendGains(uint8_t rear, uint8_t front, uint8_t third) {
    const uint8_t block[3] = {rear, front, third};
    return device_.SetADGains(block, sizeof block);
}

CalibImageStats ImageCalib::MeasureImage(const CalibImage& image, bool black, uint32_t blackThreshold,
                                         uint32_t whiteThreshold) {
    if (image.rows <= 16) return {};
    return Measure(image, 16, image.width / 2, image.width, black, blackThreshold, whiteThreshold);
}

CalibImageStats ImageCalib::MeasureImageCentre(const CalibImage& image, bool black, uint32_t blackThreshold,
                                               uint32_t whiteThreshold) {
    return Measure(image, 0, image.width / 4, image.width / 2, black, blackThreshold, whiteThreshold);
}

const char* ImageCalib::SetupColorChannel(uint32_t colour, const uint8_t (&currents)[8]) {
    // The calibrated currents are front red, green, blue, infrared, then the rear's.
    std::memset(working_, 0, sizeof working_);
    const auto take = [&](uint32_t c, uint32_t divisor) {
        working_[2 * c] = static_cast<uint8_t>(currents[4 + c] / divisor);
        working_[2 * c + 1] = static_cast<uint8_t>(currents[c] / divisor);
    };
    if (colour >= 1 && colour <= 4) {
        take(colour - 1, 1);
    } else if (colour == 5) {
        for (uint32_t c = 0; c < 3; ++c) take(c, 1);
    } else {
        colour = 0;
        for (uint32_t c = 0; c < 3; ++c) take(c, 3);
    }
    return kColourNames[colour];
}

int ImageCalib::SendColour(uint32_t colour) {
    if (colour != 5) return SendLedCurrents(true, 0);
    // Red, green and blue each on a plane of its own, then white at a third of each.
    uint8_t planes[4][8] = {};
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t side = 0; side < 2; ++side) {
            planes[c][2 * c + side] = working_[2 * c + side];
            planes[3][2 * c + side] = static_cast<uint8_t>(working_[2 * c + side] / 3);
        }
    }
    return SendPlanes(planes, true);
}

int ImageCalib::AcquireImage(CalibImage& image, uint32_t side, uint32_t exposureMs, bool motor) {
    CalibImage both[2];
    const int result = AcquireImages(both, side == 0, side == 1, exposureMs, motor);
    image = std::move(both[side]);
    return result;
}

int ImageCalib::AcquireImages(CalibImage (&images)[2], bool side0, bool side1, uint32_t exposureMs, bool motor) {
    images[0] = CalibImage{}, images[1] = CalibImage{};
    if (!device_.FirmwareSwitchAlign()) return 0;
    bool ok = !motor || device_.LinkMotorCommand(kMotorActuator, 1, 0, kMotorSpeed);
    const bool wanted[2] = {side0, side1};
    for (uint32_t side = 0; side < 2; ++side)
        if (wanted[side] && ok) ok = device_.SwitchSideAcquisition(side, 1) != 0;
    if (ok) device_.WaitMs(exposureMs);
    for (uint32_t side = 0; side < 2; ++side)
        if (wanted[side] && ok) ok = device_.SwitchSideAcquisition(side, 0) != 0;
    if (motor) ok = device_.LinkMotorCommand(kMotorActuator, 0, 0, kMotorSpeed) && ok;
    if (!ok) return 0;
    // The front's image first (selector 1), then the rear's (selector 2).
    for (uint32_t side : {1u, 0u})
        if (wanted[side] && (!device_.ReadSideImage(side == 1 ? 1 : 2, images[side]) || !Usable(images[side])))
            return 0;
    return 1;
}

void ImageCalib::UseGainTable() { flash_->SetGainTable(gainTable_, sizeof gainTable_); }

void ImageCalib::ClearCompensation(uint32_t side) {
    std::memset(&results_[side], 0, sizeof results_[side]);
    for (uint32_t row = 0; row < CFlashUtils::kTables; ++row) flash_->PackCompensationRow(row, nullptr, 0);
    std::memset(flash_->GetWorkTable(), 0, flash_->WorkTableBytes());
    device_.SendWorkTable(flash_->GetWorkTable(), flash_->WorkTableBytes());
}

int ImageCalib::PrepareAndSend(uint32_t colour, bool side0, bool side1) {
    if (side0 && !flash_->PrepareCompensationTables(false, 0, colour, colour, colour)) return 0;
    if (side1 && !flash_->PrepareCompensationTables(true, 0, colour, colour, colour)) return 0;
    return device_.SendWorkTable(flash_->GetWorkTable(), flash_->WorkTableBytes());
}

std::string ImageCalib::FolderFile(const std::string& name) const {
    return (std::filesystem::path(folder_) / name).string();
}

void ImageCalib::SaveImage(const CalibImage& image, const std::string& name) const {
    if (!Usable(image)) return;
    // A grey DIB of the rows top-down, each padded to four bytes.
    const uint32_t stride = (image.width + 3) & ~3u;
    std::vector<BYTE> dib(imaging::kGreyDibPixelOffset + static_cast<size_t>(stride) * image.rows, 0);
    imaging::BitmapInfoHeader header;
    header.width = static_cast<int32_t>(image.width);
    header.height = -static_cast<int32_t>(image.rows);
    header.bitCount = 8;
    header.imageSize = stride * image.rows;
    header.colorsUsed = 256;
    imaging::WriteDibHeader(dib.data(), header);
    imaging::WriteGreyPalette(dib.data() + imaging::kDibHeaderSize);
    for (uint32_t row = 0; row < image.rows; ++row)
        std::memcpy(dib.data() + imaging::kGreyDibPixelOffset + static_cast<size_t>(row) * stride,
                    image.pixels.data() + static_cast<size_t>(row) * image.width, image.width);
    compression::SaveDibToBmpFile(dib.data(), FolderFile(name + ".bmp").c_str());
}

void ImageCalib::SaveCisProfile(const CalibImage& image, const std::string& name) const {
    if (!Usable(image)) return;
    std::ofstream out(FolderFile("CISProfile" + name + ".txt"));
    const uint32_t first = image.width / 4, count = std::max(image.width / 2, 1u);
    for (uint32_t row = 0; row < image.rows && out; ++row) {
        const uint8_t* at = image.pixels.data() + static_cast<size_t>(row) * image.width + first;
        uint64_t sum = 0;
        for (uint32_t x = 0; x < count && first + x < image.width; ++x) sum += at[x];
        out << sum / count << '\n';
    }
}

void ImageCalib::SaveSideTable(uint32_t side, const uint8_t* table, uint32_t length, const std::string& name) const {
    std::ofstream out(FolderFile((side == 1 ? "FrontTable" : "RearTable") + name + ".txt"));
    for (uint32_t i = 0; i < length && out; ++i) out << int(table[i]) << '\n';
}

int ImageCalib::OffsetCalibration(int (&offsets)[3], bool side0, bool side1) {
    std::memset(working_, 0, sizeof working_);
    if (!SendLedCurrents(true, 0) || !SendGains(kBlackGain, kBlackGain, 0)) {
        LOG_LINE(Tag(), LOG_ERROR, "--OffsetCalibration failed: USB commands failed");
        return 0;
    }
    uint8_t manufacturing[6] = {}, micr[2] = {};
    if (!device_.ReadE2Prom(sequence_.manufacturingOffsetsAddress, manufacturing, sizeof manufacturing) ||
        !device_.ReadE2Prom(sequence_.micrOffsetAddress, micr, sizeof micr)) {
        LOG_LINE(Tag(), LOG_ERROR, "--OffsetCalibration failed: E2PROM read failed");
        return 0;
    }
    for (int i = 0; i < 3; ++i) offsets[i] = OffsetOf(manufacturing + 2 * i);
    LOG_LINE(Tag(), LOG_MESS, "--OffsetCalibration: manufacturing values %d, %d, %d", offsets[0], offsets[1],
             offsets[2]);
    int working[3] = {0, 0, OffsetOf(micr)};
    UseGainTable();
    ClearCompensation(0);
    ClearCompensation(1);
    const bool wanted[2] = {side0, side1};
    CalibImage image;
    const auto capture = [&](uint32_t side, uint32_t ms) {
        if (SendADOffsets(working) && AcquireImage(image, side, ms, false)) return true;
        LOG_LINE(Tag(), LOG_ERROR, "--OffsetCalibration[%d] failed: acquisition failed", side);
        return false;
    };
    for (uint32_t side = 0; side < 2; ++side) {
        if (!wanted[side]) continue;
        // Bisection between 0 and 15 from 7 on the count of black rows; once the count is
        // moderate or the limits close, the offset steps up until no row is black.
        int low = 0, high = kHighestOffset, offset = 7;
        bool fine = false;
        for (;;) {
            working[side] = offset;
            if (!capture(side, 10)) return 0;
            const uint32_t count = BlackRows(image);
            LOG_LINE(Tag(), LOG_MESS, "--Black[%d] Cnt=%d Offset=%d", side, count, offset);
            if (!fine) {
                if (count >= 26) low = offset;
                else if (count <= 11) high = offset;
                else fine = true;
                if (!fine && high - low >= 2) {
                    offset = (low + high) / 2;
                    continue;
                }
                fine = true;
            }
            if (count == 0) break;
            if (offset + 1 > kHighestFineOffset) {
                LOG_LINE(Tag(), LOG_ERROR, "--OffsetCalibration[%d]: wrong  calibration result (Cnt %d, Off=%d)", side,
                         count, offset);
                return 0;
            }
            ++offset;
        }
        // The per-line black compensation at that offset, packed into the side's base row.
        if (!capture(side, 20)) return 0;
        const std::string sideName = side == 1 ? "Front" : "Rear";
        SaveImage(image, sideName + "CompBlack00");
        SaveCisProfile(image, sideName + "CompBlack00");
        uint8_t* black = results_[side].black;
        GreyRows rows = Rows(image);
        const uint32_t count = ComputeOffsetCompensation(rows, black, kSensorRows, kBlackTarget);
        SaveSideTable(side, black, count, "Black");
        ApplyOffsetCompensation(rows, black, count);
        SaveImage(image, sideName + "CompBlack01");
        SaveCisProfile(image, sideName + "CompBlack01");
        flash_->PackCompensationRow(side, black, count);
        PrepareAndSend(0, side == 0, side == 1);
        blackMaximum_[side] = count ? *std::max_element(black, black + count) : 0;
        if (!capture(side, 20)) return 0;
        SaveImage(image, sideName + "CompBlack02");
        SaveCisProfile(image, sideName + "CompBlack02");
        offsets[side] = working[side];
    }
    offsets[2] = working[2];
    return 1;
}

int ImageCalib::MICROffsetCalibration(int (&offsets)[3]) {
    LOG_LINE(Tag(), LOG_MESS, "--MICROffsetCalibration");
    if (!SendGains(kBlackGain, kBlackGain, 0)) return 0;
    int trial[3] = {offsets[0], offsets[1], 0};
    const MicrOffsetResult found = SearchMicrOffset(
        [&](int offset, int& mean) {
            trial[2] = offset;
            int32_t measured = 0;
            if (!SendADOffsets(trial) || !device_.FirmwareSwitchAlign() ||
                !device_.MeasureMicrSignal(kMicrSamples, &measured))
                return false;
            mean = measured;
            return true;
        },
        Tag());
    // A search whose signal could not be measured has found nothing: the scanner is gone.
    if (!found.measured) return 0;
    offsets[2] = found.offset;
    return 1;
}

int ImageCalib::LightsCalibration(uint8_t (&currents)[8], const int (&offsets)[3], uint8_t (&lights)[16], bool front,
                                  bool rear) {
    LOG_LINE(Tag(), LOG_MESS, "--LightsCalibration");
    if (!SendGains(0, 0, 0) || !SendADOffsets(offsets)) return 0;
    std::memset(lights, 0, sizeof lights);
    uint8_t found[2][kColours] = {};
    const bool wanted[2] = {rear, front};
    CalibImage image;
    CalibImageStats stats;
    for (uint32_t side = 0; side < 2; ++side) {
        if (!wanted[side]) {
            LOG_LINE(Tag(), LOG_MESS, "--LightsCalibration Side %d(%d) skipped", side, 0);
            continue;
        }
        // The side's colour alone at `current`, captured and measured. A capture that fails
        // measures nothing: every level below is 0 and fails its limit.
        const auto trial = [&](uint32_t colour, uint32_t current) {
            for (uint32_t c = 0; c < kColours; ++c) working_[2 * c + side] = 0;
            working_[2 * colour + side] = static_cast<uint8_t>(current);
            SendLedCurrents(true, 0);
            AcquireImage(image, side, 20, false);
            stats = MeasureImageCentre(image, false, kLightBlackThreshold, kLightWhiteThreshold);
        };
        uint32_t weakest = 0, weakestVp = UINT32_MAX;
        for (uint32_t colour = 0; colour < kColours; ++colour) {
            trial(colour, kFullCurrent);
            LOG_LINE(Tag(), LOG_MESS, "--CIS[%d] Color[%d] Light=%d VpMax=%d (%.2f V)", side, colour, kFullCurrent,
                     stats.maximum, Volts(stats.maximum));
            if (stats.maximum < kMinAcceptableVp) {
                LOG_LINE(Tag(), LOG_ERROR,
                         "--LightsCalibration failed. CIS[%d] Color[%d] VpMax=%d < MinAcceptableVp(%d)", side, colour,
                         stats.maximum, kMinAcceptableVp);
                return 0;
            }
            if (stats.mean < kMinAcceptableMean) {
                LOG_LINE(Tag(), LOG_ERROR,
                         "--LightsCalibration failed. CIS[%d] Color[%d] Vp Avg=%d < MinAcceptableVp(%d)", side, colour,
                         stats.mean, kMinAcceptableMean);
                return 0;
            }
            lights[8 * side + colour] = static_cast<uint8_t>(std::min(stats.maximum, 255u));
            if (stats.maximum < weakestVp) weakestVp = stats.maximum, weakest = colour;
        }
        // The weakest colour just bright enough for its peak to pass the target.
        uint32_t current = kFullCurrent;
        trial(weakest, current);
        const auto weakFail = [&] {
            LOG_LINE(Tag(), LOG_ERROR, "--LightsCalibration failed. CIS[%d] Color[%d] Light=%d MinVpMax=%d", side,
                     weakest, current, stats.maximum);
            return 0;
        };
        if (stats.maximum > kTargetVp) {
            while (stats.maximum > kTargetVp && current > kCoarseStep) trial(weakest, current -= kCoarseStep);
            if (stats.maximum > kTargetVp) return weakFail();
            while (stats.maximum <= kTargetVp) {
                if (current > kFullCurrent - 1) return weakFail();
                trial(weakest, ++current);
            }
        }
        LOG_LINE(Tag(), LOG_MESS, "--CIS[%d] Color[%d] Light=%d MinVpMax=%d", side, weakest, current, stats.maximum);
        const uint32_t target = stats.mean;
        found[side][weakest] = static_cast<uint8_t>(current);
        lights[8 * side + 4 + weakest] = static_cast<uint8_t>(std::min(stats.mean, 255u));
        // Every other colour to the weakest one's mean.
        for (uint32_t colour = 0; colour < kColours; ++colour) {
            if (colour == weakest) continue;
            current = kFullCurrent;
            trial(colour, current);
            const auto fail = [&] {
                LOG_LINE(Tag(), LOG_ERROR,
                         "--LightsCalibration failed. CIS[%d] Color[%d] Light=%d WhiteMean=%d MeanVP=%d", side, colour,
                         current, stats.mean, target);
                return 0;
            };
            while (stats.mean >= target) {
                current -= kCoarseStep;
                if (current < kCoarseStep + 1) return fail();
                trial(colour, current);
            }
            while (stats.mean < target) {
                if (++current > kFullCurrent - 1) return fail();
                trial(colour, current);
            }
            LOG_LINE(Tag(), LOG_MESS, "--CIS[%d] Color[%d] Light=%d WhiteMean=%d MeanVP=%d", side, colour, current,
                     stats.mean, target);
            found[side][colour] = static_cast<uint8_t>(current);
            lights[8 * side + 4 + colour] = static_cast<uint8_t>(std::min(stats.mean, 255u));
        }
        for (uint32_t c = 0; c < kColours; ++c) working_[2 * c + side] = found[side][c];
    }
    for (uint32_t c = 0; c < kColours; ++c) currents[c] = found[1][c], currents[4 + c] = found[0][c];
    return 1;
}

int ImageCalib::GainsCalibration(uint8_t (&gains)[3], const uint8_t (&currents)[8], const int (&offsets)[3],
                                 bool keepGains, bool front, bool rear) {
    LOG_LINE(Tag(), LOG_MESS, "--GainsCalibration");
    if (!keepGains) std::memset(gains, 0, sizeof gains);
    if (!SendGains(0, 0, 0) || !SendADOffsets(offsets)) return 0;
    const bool wanted[2] = {rear, front};
    CalibImage images[2];
    uint8_t chosen[2] = {keepGains ? gains[0] : kHighestGain, keepGains ? gains[1] : kHighestGain};
    const auto capture = [&](const char* name, uint32_t ms) {
        if (AcquireImages(images, rear, front, ms, false)) return true;
        LOG_LINE(Tag(), LOG_ERROR, "--GainsCalibration %s failed: acquisition failed", name);
        return false;
    };
    for (uint32_t colour = 0; colour < 4; ++colour) {
        const char* name = SetupColorChannel(colour, currents);
        if (!SendColour(colour)) return 0;
        if (keepGains) {
            if (!SendGains(gains[0], gains[1], gains[2]) || !capture(name, 20)) return 0;
            if (!PrepareAndSend(colour, true, true)) return 0;
            continue;
        }
        // Each side's gain down from the highest until fewer than 1 % of its samples reach the
        // white limit left above its black level.
        uint8_t gain[2] = {kHighestGain, kHighestGain};
        bool done[2] = {!wanted[0], !wanted[1]};
        while (!done[0] || !done[1]) {
            if (!SendGains(gain[0], gain[1], 0) || !capture(name, 20)) return 0;
            for (uint32_t side = 0; side < 2; ++side) {
                if (done[side]) continue;
                const uint32_t limit = 255 - std::min(blackMaximum_[side], 255u);
                const CalibImageStats stats = MeasureImage(images[side], false, 0, limit);
                LOG_LINE(Tag(), LOG_MESS, "--CISFront %s Gain=%d WhiteMean=%d", name, gain[side], stats.whiteMean);
                if (stats.whitePercent < 1) {
                    done[side] = true;
                } else if (--gain[side] == 0) {
                    LOG_LINE(Tag(), LOG_ERROR, "--GainsCalibration %s failed. CISFront Gain=%d WhiteMean=%d", name,
                             gain[side], stats.whiteMean);
                    return 0;
                }
            }
        }
        for (uint32_t side = 0; side < 2; ++side)
            if (wanted[side]) chosen[side] = std::min(chosen[side], gain[side]);
    }
    // The sensors' uniformity at the gains chosen.
    for (uint32_t colour = 0; colour <= 4; ++colour) {
        const char* name = SetupColorChannel(colour, currents);
        if (!SendColour(colour) || !SendGains(chosen[0], chosen[1], 0) || !capture(name, 20)) return 0;
        for (uint32_t side : {1u, 0u}) {
            if (!wanted[side]) continue;
            GreyRows view = Rows(images[side]);
            uint32_t maximum = 0, minimum = 0;
            ProfileMinMax(view, kProfileFirstRow, maximum, minimum);
            const uint32_t uep = maximum ? (maximum - minimum) * 100 / maximum : 0;
            const char* cis = side == 1 ? "Front" : "Rear";
            LOG_LINE(Tag(), LOG_MESS, "--CIS%s %s Gain=%d Max=%d Min=%d", cis, name, chosen[side], maximum, minimum);
            LOG_LINE(Tag(), LOG_MESS, "--CIS %s %s Gain=%d : Uep = %u", cis, name, chosen[side], uep);
            if (minimum < kUniformMinimum) {
                LOG_LINE(Tag(), LOG_ERROR, "--GainsCalibration %s failed. CIS%s Gain=%d : Min=%d < %d", name, cis,
                         chosen[side], minimum, kUniformMinimum);
                return 0;
            }
        }
    }
    // The per-line gain compensation of all planes, then of the infrared, on the target moved
    // under the sensors.
    UseGainTable();
    for (uint32_t colour : {5u, 4u}) {
        const char* name = SetupColorChannel(colour, currents);
        if (!PrepareAndSend(colour, true, true) || !SendColour(colour)) return 0;
        device_.LinkMotorCommand(kMotorActuator, 1, 1, kMotorSpeed);
        const uint64_t started = device_.TickMs();
        uint8_t photocells = 0;
        while (device_.TickMs() - started < 500 && device_.GetPhotosStatus(&photocells) &&
               (photocells & kPhotocellDocumentBit))
            device_.WaitMs(10);
        device_.LinkMotorCommand(kMotorActuator, 0, 1, kMotorSpeed);
        device_.WaitMs(500);
        device_.LinkMotorCommand(kMotorActuator, 1, 0, kMotorSpeed);
        device_.WaitMs(200);
        const bool captured = capture(name, colour == 5 ? 80 : 40);
        device_.LinkMotorCommand(kMotorActuator, 0, 0, kMotorSpeed);
        device_.WaitMs(500);
        if (!captured) return 0;
        for (uint32_t side = 0; side < 2; ++side) {
            if (!wanted[side]) continue;
            if (colour == 5) {
                for (uint32_t plane = 0; plane < 4; ++plane) {
                    CalibImage planeImage = PlaneOf(images[side], plane);
                    uint8_t* codes = results_[side].gains[plane];
                    const uint32_t count = ComputePixelCompensation(Rows(planeImage), codes, kSensorRows, 255, *flash_);
                    SaveSideTable(side, codes, count, std::string("CompGains") + kPlaneNames[plane]);
                    // Planes red, green, blue take the colour rows 1 to 3, white the white row.
                    flash_->PackCompensationRow(CFlashUtils::GetCompTableIndex(side == 1, plane < 3 ? plane + 1 : 0),
                                                codes, count);
                }
                continue;
            }
            uint8_t codes[kSensorRows] = {};
            GreyRows view = Rows(images[side]);
            const uint32_t count = ComputePixelCompensation(view, codes, kSensorRows, 255, *flash_);
            SaveSideTable(side, codes, count, std::string("CompGains") + name);
            ApplyPixelCompensation(view, codes, count, *flash_);
            flash_->PackCompensationRow(CFlashUtils::GetCompTableIndex(side == 1, 4), codes, count);
        }
        if (colour == 4 && !PrepareAndSend(4, true, true)) return 0;
        if (colour == 4 && !capture(name, 10)) return 0;
    }
    if (gains[0] == 0) gains[0] = chosen[0];
    if (gains[1] == 0) gains[1] = chosen[1];
    gains[2] = 0;
    return 1;
}

int ImageCalib::SaveFLASH(const uint8_t (&gains)[3], const uint8_t (&currents)[8], const int (&offsets)[3]) {
    // Currents in as the lights step writes them: front red, green, blue, infrared, then rear.
    const uint8_t rr = currents[4], fr = currents[0], rg = currents[5], fg = currents[1], rb = currents[6],
                  fb = currents[2];
    const uint8_t t = kPlaneTime;
    const uint8_t white[8] = {
        uint8_t(rr / 3), uint8_t(fr / 3), uint8_t(rg / 3), uint8_t(fg / 3), uint8_t(rb / 3), uint8_t(fb / 3), t, t};
    const uint8_t red[8] = {rr, fr, 0, 0, 0, 0, t, t}, green[8] = {0, 0, rg, fg, 0, 0, t, t},
                  blue[8] = {0, 0, 0, 0, rb, fb, t, t};
    const uint8_t infrared[2] = {currents[3], currents[7]};
    uint8_t offsetBytes[6];
    for (int i = 0; i < 3; ++i) OffsetBytes(offsets[i], offsetBytes + 2 * i);
    for (size_t i = 0; i < sequence_.e2promEntries; ++i) {
        const E2PromEntry& entry = sequence_.e2prom[i];
        const auto write = [&](const uint8_t* bytes, uint32_t length) {
            return device_.WriteE2Prom(entry.address, bytes, length) != 0;
        };
        bool ok = true;
        switch (entry.content) {
            case E2PromContent::kInfraredPair: ok = write(infrared, 2); break;
            case E2PromContent::kWhite: ok = write(white, 8); break;
            case E2PromContent::kRed: ok = write(red, 8); break;
            case E2PromContent::kGreen: ok = write(green, 8); break;
            case E2PromContent::kBlue: ok = write(blue, 8); break;
            case E2PromContent::kGains: ok = write(gains, 3); break;
            case E2PromContent::kOffsets:
                for (uint32_t b = 0; b < 6 && ok; ++b)
                    ok = device_.WriteE2Prom(entry.address + b, offsetBytes + b, 1) != 0;
                break;
        }
        if (!ok) {
            LOG_LINE(Tag(), LOG_ERROR, "--SaveFLASH error (WriteE2Prom failed at %u)", entry.address);
            return 0;
        }
    }
    LOG_LINE(Tag(), LOG_MESS, "--SaveFLASH tables start...");
    const FlashLayout& layout = flash_->Layout();
    CFlashUtils written(layout);
    if (!device_.ReadFlash(written)) {
        LOG_LINE(Tag(), LOG_ERROR, "--SaveFLASH error (ReadFlash failed)");
        return 0;
    }
    const uint32_t rowsBytes = CFlashUtils::kTables * flash_->RowBytes();
    std::memcpy(written.GetImageData() + CFlashUtils::kTableAreaOffset,
                flash_->GetImageData() + CFlashUtils::kTableAreaOffset, rowsBytes);
    written.SetGainTable(gainTable_, sizeof gainTable_);
    written.UpdateCrc();
    if (!device_.WriteFlash(written.GetImageData(), written.ImageBytes())) {
        LOG_LINE(Tag(), LOG_ERROR, "--SaveFLASH error (WriteFlash failed)");
        return 0;
    }
    CFlashUtils readBack(layout);
    if (!device_.ReadFlash(readBack)) {
        LOG_LINE(Tag(), LOG_ERROR, "--SaveFLASH error (ReadFlash failed)");
        return 0;
    }
    const int32_t difference =
        written.FindFirstDifference(readBack.GetImageData(), std::min(sequence_.compareBytes, layout.imageSize));
    if (difference >= 0) {
        LOG_LINE(Tag(), LOG_ERROR, "--SaveFLASH error (FPGA update failed at location %d)", difference);
        return 0;
    }
    LOG_LINE(Tag(), LOG_MESS, "--SaveFLASH end successfully");
    return 1;
}

int ImageCalib::AppendReport(const uint8_t (&gains)[3], const uint8_t (&currents)[8], const int (&offsets)[3],
                             const uint8_t (&lights)[16]) {
    const std::string path = device_.ReportPath();
    if (path.empty()) return 1;
    // The report's name comes from a setting: only a regular file (or a new one) is appended to,
    // never through a link, a folder or a device.
    struct stat info {};
    if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos ||
        (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) {
        LOG_LINE(Tag(), LOG_ERROR, "--ImageCalib report not written: \"%s\" is not a regular file", path.c_str());
        return 0;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        LOG_LINE(Tag(), LOG_ERROR, "--ImageCalib report not written: \"%s\" (%d)", path.c_str(), errno);
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d (%02d.%02d.%02d) ", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    // Per side (front first): the peaks at full current, the target, the final means.
    double v[2][9];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* side = lights + 8 * (i == 0 ? 1 : 0);
        for (uint32_t c = 0; c < 4; ++c) v[i][c] = Volts(side[c]), v[i][5 + c] = Volts(side[4 + c]);
        v[i][4] = Volts(kTargetLevel);
    }
    const std::string serial = device_.SerialNumber();
    char line[1024];
    const int length = std::snprintf(
        line, sizeof line,
        "%s\t%s\t%02d\t%02d\t%02d\t%d\t%d\t%d\t%02d\t%02d\t%02d\t%02d\t%02d\t%02d\t%02d\t%02d\t%02d\t%.2fV\t%.2fV\t%."
        "2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%02d\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%.2fV\t%"
        ".2fV\n",
        stamp, serial.c_str(), gains[1], gains[0], gains[2], offsets[1], offsets[0], offsets[2], currents[0],
        currents[1], currents[2], currents[3], currents[4], currents[5], currents[6], currents[7], kFullCurrent,
        v[0][0], v[0][1], v[0][2], v[0][3], v[0][4], v[0][5], v[0][6], v[0][7], v[0][8], kFullCurrent, v[1][0], v[1][1],
        v[1][2], v[1][3], v[1][4], v[1][5], v[1][6], v[1][7], v[1][8]);
    const bool ok = length > 0 && write(fd, line, std::min<size_t>(length, sizeof line - 1)) == length;
    close(fd);
    return ok ? 1 : 0;
}

int ImageCalib::Calibrate(bool front, bool rear) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    std::memset(blackMaximum_, 0, sizeof blackMaximum_);
    if (!device_.ReadFlash(*flash_)) {
        LOG_LINE(Tag(), LOG_ERROR, "--ImageCalib: ReadFlash failed");
        return 0;
    }
    // The tables version, its two bytes read as a big-endian number, chooses the gain table.
    const uint16_t stored = flash_->GetTablesVersion();
    const uint16_t version = static_cast<uint16_t>(stored >> 8 | stored << 8);
    for (uint32_t i = 0; i < 64; ++i) gainTable_[i] = static_cast<uint8_t>(64 + i);
    if (version >= kLateGainTablesVersion) std::memcpy(gainTable_ + 48, kLateGainTail, sizeof kLateGainTail);
    device_.SetCalibrationResolutions();
    int offsets[3] = {};
    uint8_t currents[8] = {}, lights[16] = {}, gains[3] = {};
    int result = OffsetCalibration(offsets, rear, front) && MICROffsetCalibration(offsets) &&
                 LightsCalibration(currents, offsets, lights, front, rear) &&
                 GainsCalibration(gains, currents, offsets, false, front, rear) && SaveFLASH(gains, currents, offsets);
    if (result) result = AppendReport(gains, currents, offsets, lights);
    device_.FirmwareSwitchAlign();
    device_.RestoreResolutions();
    return result;
}

}  // namespace calibration
