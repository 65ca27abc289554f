// Encoded sizes and their limits.
#include "CompressedSizeTests.h"

#include <cstdio>
#include <cstring>

namespace nimbro {

namespace {

// Finds how large an encoded image is and judges that size against a lower or an upper limit.
// ImageFormatOf reads the format from the first bytes, and GetCompressedImageSize uses such a code
// to take the format's header off the file length. The two tests take sizes already found, as
// SideSize values, and share Evaluate, which differs between them only in the direction of the
// comparison and the log lines.
constexpr const char* kTag = "Evaluate";

// The lines of one test: present and not present for the front, then for the rear, then
// the line that closes it.
struct Lines {
    const char* frontPresent;
    const char* frontAbsent;
    const char* rearPresent;
    const char* rearAbsent;
    const char* evaluated;
};

// Decides one side; writes its line when it is known.
int32_t Decide(const SideSize& side, uint64_t bitonalLimit, uint64_t greyLimit, bool below, const char* presentLine,
               const char* absentLine, const CIQALogger& logger) {
    // An unknown size is neither compared nor logged, so it cannot pass for a very small image.
    if (!side.bytes) return IQA_NOT_EVALUATED;
    // Colour images share the grey limit.
    const uint64_t limit = side.type == ImageType::Bitonal ? bitonalLimit : greyLimit;
    // Both comparisons are strict, so a size equal to the limit is no defect: with a limit of
    // 1000, 999 is too small and 1001 too large.
    const bool present = below ? *side.bytes < limit : *side.bytes > limit;
    logger.Write(kTag, IQA_LOG_INFO, present ? presentLine : absentLine);
    return Verdict(present);
}

void Evaluate(const SideSize& front, const SideSize& rear, uint64_t frontBitonal, uint64_t frontGrey,
              uint64_t rearBitonal, uint64_t rearGrey, bool below, const Lines& lines,
              SIQA_Vals::CompressedSize& result, const CIQALogger& logger) {
    // An unknown size is recorded as 0; the side's result, not evaluated, tells it from a measured
    // one.
    result.frontSize = front.bytes.value_or(0);
    result.rearSize = rear.bytes.value_or(0);
    result.frontResult = Decide(front, frontBitonal, frontGrey, below, lines.frontPresent, lines.frontAbsent, logger);
    result.rearResult = Decide(rear, rearBitonal, rearGrey, below, lines.rearPresent, lines.rearAbsent, logger);
    logger.Write(kTag, IQA_LOG_DEBUG, lines.evaluated);
}

}  // namespace

uint32_t ImageFormatOf(const uint8_t* head, size_t length) {
    // Both TIFF byte orders are accepted. The marks contain a zero byte, so they are compared by
    // length and not as strings. Each length check comes before its read, and a short head ends as
    // unknown.
    if (length >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) return kFormatTiff;
    if (length >= 2 && head[0] == 'B' && head[1] == 'M') return kFormatBmp;
    if (length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return kFormatJpeg;
    return kFormatUnknown;
}

IQA_Status GetCompressedImageSize(const char* path, uint32_t format, ImageType type, uint64_t& size) {
    uint64_t header = 0;
    // An unsupported format fails here, before the file is opened.
    switch (format) {
        case kFormatTiff: header = 266; break;
        case kFormatBmp: header = type == ImageType::Colour ? 54 : 1078; break;
        case kFormatJpeg: header = 10; break;
        default: return IQA_FAILURE;
    }
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return IQA_FAILURE;
    const bool positioned = std::fseek(file, 0, SEEK_END) == 0;
    const long length = positioned ? std::ftell(file) : -1;
    // The close comes first in the condition, so it happens whatever the length is, and the
    // negative check protects the cast. A grey BMP of 2078 bytes gives 1000; one of 1078 fails and
    // leaves size unset.
    if (std::fclose(file) != 0 || length < 0 || static_cast<uint64_t>(length) <= header) return IQA_FAILURE;
    size = static_cast<uint64_t>(length) - header;
    return IQA_SUCCESS;
}

IQA_Status EvaluateBelowMinCompSz(const SideSize& front, const SideSize& rear,
                                  const decltype(SIQA_Params::belowMinSize)& limits, SIQA_Vals::CompressedSize& result,
                                  const CIQALogger& logger) {
    Evaluate(front, rear, limits.frontBitonal, limits.frontGrey, limits.rearBitonal, limits.rearGrey, true,
             {"Below Min Compressed image size defect Present in front Image",
              "Below Min Compressed image size defect not Present in front Image",
              "Below Min Compressed image size defect Present in rear Image",
              "Below Min Compressed image size defect not Present in rear Image",
              "Below minimum compressed image size defect evaluated"},
             result, logger);
    // Success even when a size is unknown; that shows only in the side's own result.
    return IQA_SUCCESS;
}

IQA_Status EvaluateAboveMaxCompSz(const SideSize& front, const SideSize& rear,
                                  const decltype(SIQA_Params::aboveMaxSize)& limits, SIQA_Vals::CompressedSize& result,
                                  const CIQALogger& logger) {
    Evaluate(front, rear, limits.frontBitonal, limits.frontGrey, limits.rearBitonal, limits.rearGrey, false,
             {"Above Maximum Compressed image size defect Present in Front Image",
              "Above Maximum Compressed image size defect not Present in Front Image",
              "Above Maximum Compressed image size defect Present in rear Image",
              "Above Maximum Compressed image size defect not Present in rear Image",
              "Above maximum compressed image size evaluated"},
             result, logger);
    return IQA_SUCCESS;
}

}  // namespace nimbro
