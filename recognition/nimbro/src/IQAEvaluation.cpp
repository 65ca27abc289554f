// One evaluation of a session: both images loaded, the document found in the front, and the
// enabled tests run in their fixed order.
//
// A side is given when its image pointer is not null. An evaluation answers 1 when a side
// given could not be loaded or a test that ran failed; every test that could run keeps its
// result either way, and one failure is not hidden by a later success. A front alone is
// evaluated with a null rear of kind 0.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ArtefactTests.h"
#include "CompressedSizeTests.h"
#include "FoldTests.h"
#include "GeometryTests.h"
#include "ImageLoading.h"
#include "ImageRegions.h"
#include "PiggyBackTest.h"
#include "ToneTests.h"
#include "nimbro/IQAMain.h"

namespace nimbro {

namespace {

// Takes a session from two image pointers to filled-in verdicts. Evaluate builds a Side for front
// and rear, Load fills and classifies them, EvaluateFront runs the front's tests and EvaluateRear
// the carbon strip. Parameters are read from session.params, while results go to session.vals and
// session.display, which are cleared once at least one side has loaded. The pixel buffers belong
// to the Side objects, so the session's data pointers are reset to null before an evaluation
// returns. CIQAMain::EvaluateIQAMetrics wraps the whole run and turns an exception into a failure
// status.
constexpr const char* kTag = "IQAMain";

// The flag must be exactly 1; another nonzero byte leaves the test off.
bool Enabled(uint8_t flag) { return flag == 1; }

// Resolutions are checked here, when a side is loaded, because SetIQAConfigInfo stores whatever
// number it is given.
bool SupportedDpi(uint32_t dpi) { return dpi == 100 || dpi == 200 || dpi == 300 || dpi == 600; }

// One side of the document while the evaluation runs.
struct Side {
    // Borrowed from the caller for the length of the evaluation. For a file it is the path, which
    // EncodedSize opens again after loading.
    const char* image;
    uint32_t kind;
    uint32_t length;
    SIQA_ImageData record;
    std::vector<uint8_t> pixels;
    bool loaded = false;
    ImageType type = ImageType::Grey;

    // The resolution must be in the record before Load, which refuses the side on an unsupported
    // value.
    Side(const char* image, uint32_t kind, uint32_t length, uint32_t dpi) : image(image), kind(kind), length(length) {
        record.dpi = dpi;
    }
    bool Given() const { return image != nullptr; }
};

// Loads a side when its kind and resolution allow; the warning names the side.
void Load(Side& side, const char* invalidLine, const CIQALogger& logger) {
    const bool kindKnown =
        side.kind == CIQAMain::kImageFile || side.kind == CIQAMain::kImageBuffer || side.kind == CIQAMain::kImageNone;
    if (!kindKnown || !SupportedDpi(side.record.dpi)) {
        logger.Write(kTag, IQA_LOG_WARNING, invalidLine);
        return;
    }
    // The type is worked out from the loaded record, so a side that failed keeps the default Grey
    // and must be recognised by `loaded`.
    side.loaded = LoadSide(side.kind, side.image, side.length, side.record, side.pixels) == IQA_SUCCESS;
    if (side.loaded) side.type = ClassifyImage(side.record);
}

// The size of one side's encoded image: the buffer's length, or the file's less its header.
SideSize EncodedSize(const Side& side, bool& failed) {
    // A side that is not loaded gives a size without bytes and is no failure here; Evaluate has
    // already counted a given side that would not load.
    SideSize size{std::nullopt, side.type};
    if (!side.loaded) return size;
    if (side.kind == CIQAMain::kImageBuffer) {
        size.bytes = side.length;
        return size;
    }
    // The first bytes tell the format. The count actually read goes along with them, so a file
    // shorter than four bytes is not taken for a full head.
    uint8_t head[4] = {};
    if (std::FILE* file = std::fopen(side.image, "rb")) {
        const size_t read = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
        uint64_t bytes = 0;
        if (GetCompressedImageSize(side.image, ImageFormatOf(head, read), side.type, bytes) == IQA_SUCCESS) {
            size.bytes = bytes;
            return size;
        }
    }
    // Reached when the file cannot be opened or its size cannot be worked out. The flag is never
    // set back to false, so the caller must start it at false.
    failed = true;
    return size;
}

// The enabled tests of the front, in their order; false when one of them failed.
bool EvaluateFront(SIQA_SessionData& session, Side& front, Side& rear) {
    const SIQA_Params& p = session.params;
    SIQA_Vals& vals = session.vals;
    const CIQALogger& logger = session.logger;
    SIQA_ImageData& image = front.record;
    bool ok = true;
    // Records a failure without leaving the function, so the tests after it still run. A null line
    // marks the failure without logging it.
    const auto fail = [&](const char* line) {
        if (line) logger.Write(kTag, IQA_LOG_ERROR, line);
        ok = false;
    };

    // Starts as the whole image with inclusive corners: 1200 by 500 pixels gives right 1199 and
    // bottom 499. If the search below fails, the tests go on with the rectangle as that call left
    // it.
    SIQA_Rect document{0, 0, static_cast<int32_t>(image.width) - 1, static_cast<int32_t>(image.height) - 1};
    if (GetLocalizedRect(image, document, logger) != IQA_SUCCESS) fail("Memory allotion failure in GetLocalizedRect");
    const uint32_t border = CalculateBorderPixelsToExclude(image.dpi);
    // Two areas come from one border width: the first is based on the image and serves tone, spot
    // noise and focus, the second on the document found and serves the streaks.
    const SIQA_Rect borderRect = BorderRect(image, border);
    const SIQA_Rect innerRect = InnerRect(document, border, image);

    // The status is not looked at because this test returns IQA_SUCCESS on its single path; the
    // same holds for framing, skew, oversize and mismatch.
    if (Enabled(p.undersize.enable))
        EvaluateUndersize(image, p.undersize.minHeight, p.undersize.minWidth, vals.undersize, logger);
    if (Enabled(p.corners.enable) && EvaluateFoldOrTornCorners(image, document, p.corners, vals.corners,
                                                               session.display.corners, logger) != IQA_SUCCESS)
        fail("Error Evaluating Corner defects");
    if (Enabled(p.edges.enable) &&
        EvaluateFoldOrTornEdges(image, document, p.edges, vals.edges, session.display.edges, logger) != IQA_SUCCESS)
        fail("Error Evaluating Edge defects ");
    if (Enabled(p.framing.enable))
        EvaluateFramingError(image, document, p.framing.maxBottom, p.framing.maxLeft, p.framing.maxTop,
                             p.framing.maxRight, vals.framing, session.display, logger);
    if (Enabled(p.skew.enable)) {
        // The angle of the lower edge against the background; not measurable without a dark
        // border, and not evaluated when a border shows but no edge is found in it.
        float angle = 0;
        // Stays true when there is no dark border, so the test is then judged with an angle of 0.
        // It turns false when no line is found, which leaves the skew values cleared but does not
        // count as a failed test.
        bool measured = true;
        if (HasDarkBorder(image)) {
            try {
                // The strip's data points into roiPixels, so both live in this one block and the
                // angle is the only thing carried out of it.
                SIQA_ImageData roi;
                std::vector<uint8_t> roiPixels;
                FindROI(image.dpi, image, roi, roiPixels, logger);
                measured = GetSkew_HoughTransformEdge(roi, angle, logger) == IQA_SUCCESS;
            } catch (...) {
                fail("Memory allocation failure(SkewEvaluation)");
                measured = false;
            }
        }
        if (measured) EvaluateSkew(p.skew.positiveLimit, p.skew.negativeLimit, angle, vals.skew, logger);
    }
    if (Enabled(p.oversize.enable))
        EvaluateOverSize(image, p.oversize.maxHeight, p.oversize.maxWidth, vals.oversize, logger);
    if (Enabled(p.piggyback.enable) &&
        EvaluatePiggyBack(image, p.piggyback, vals.piggyback, session.display, document, logger) != IQA_SUCCESS)
        fail("Error in piggy back evaluation");
    // Both tone tests share one measurement. A bitonal image fills `black` and leaves brightness
    // and contrast 0, another type does the reverse. The two shares come from the too-light
    // parameters even when only the too-dark test is enabled.
    if (Enabled(p.tooLight.enable) || Enabled(p.tooDark.enable)) {
        uint32_t black = 0, brightness = 0, contrast = 0;
        if (front.type == ImageType::Bitonal) black = MeasureBitonalBlack(image, borderRect);
        else MeasureGreyTone(image, brightness, contrast, p.tooLight.brightShare, p.tooLight.darkShare, borderRect);
        if (Enabled(p.tooLight.enable)) {
            vals.tooLight.black = black;
            vals.tooLight.brightness = brightness;
            vals.tooLight.contrast = contrast;
            EvaluateImageTooLight(front.type, p.tooLight.minBlack, p.tooLight.maxBrightness, p.tooLight.minContrast,
                                  vals.tooLight, logger);
        }
        if (Enabled(p.tooDark.enable)) {
            vals.tooDark.black = black;
            vals.tooDark.brightness = brightness;
            EvaluateImageTooDark(front.type, p.tooDark.maxBlack, p.tooDark.minBrightness, vals.tooDark, logger);
        }
    }
    if (Enabled(p.streaks.enable) &&
        EvaluateHorizontalStreaks(image, front.type, p.streaks, vals.streaks, innerRect, logger) != IQA_SUCCESS)
        fail("Error in horizontal streaks evaluation");
    if (Enabled(p.belowMinSize.enable) || Enabled(p.aboveMaxSize.enable)) {
        // The sizes are worked out once for both size tests. A failure on either side makes the
        // evaluation fail, yet the tests still run with the size that is known.
        bool frontFailed = false, rearFailed = false;
        const SideSize frontSize = EncodedSize(front, frontFailed);
        if (frontFailed) fail("Error in calculating compressed iamge file size ");
        const SideSize rearSize = EncodedSize(rear, rearFailed);
        if (rearFailed) fail(nullptr);
        if (Enabled(p.belowMinSize.enable))
            EvaluateBelowMinCompSz(frontSize, rearSize, p.belowMinSize, vals.belowMinSize, logger);
        if (Enabled(p.aboveMaxSize.enable))
            EvaluateAboveMaxCompSz(frontSize, rearSize, p.aboveMaxSize, vals.aboveMaxSize, logger);
    }
    if (Enabled(p.spotNoise.enable)) {
        // A test that does not apply to the image type gives a warning and leaves its values
        // cleared; the evaluation does not fail for it.
        if (front.type != ImageType::Bitonal)
            logger.Write(kTag, IQA_LOG_WARNING, "Cannot be Evaluated, Spotnoise is defined only for bitonal images");
        else if (EvaluateSpotNoise(image, p.spotNoise.maxSpots, vals.spotNoise, borderRect, logger) != IQA_SUCCESS)
            fail("Error in evaluating spot noise ");
    }
    // Comparing needs both records, so without a loaded rear the test is passed over and its
    // values stay cleared.
    if (Enabled(p.mismatch.enable) && rear.loaded)
        EvaluateFrontRearDimMismatch(image, rear.record, p.mismatch.maxWidthDifference, p.mismatch.maxHeightDifference,
                                     vals.mismatch, logger);
    if (Enabled(p.focus.enable)) {
        if (front.type == ImageType::Bitonal)
            logger.Write(kTag, IQA_LOG_WARNING, "Cannot be Evaluated,Out of Focus not applicable for bitonal images");
        else EvaluateImageOutOfFocus(image, p.focus.minScore, vals.focus, borderRect, logger);
    }
    return ok;
}

// The carbon strip on the rear inside its own document rectangle; false when it failed.
bool EvaluateRear(SIQA_SessionData& session, Side& rear) {
    SIQA_ImageData& image = rear.record;
    SIQA_Rect document{0, 0, static_cast<int32_t>(image.width) - 1, static_cast<int32_t>(image.height) - 1};
    // Uses a separate logger, so the search on the rear does not write through the session's own.
    // Its status is not used: the strip is looked for in whatever rectangle results, starting from
    // the whole image.
    GetLocalizedRect(image, document, CIQALogger{});
    if (EvaluateCarbonStrip(image, session.params.carbon.minHeight, session.vals.carbon, session.display.carbonStrip,
                            document, session.logger) == IQA_SUCCESS)
        return true;
    session.logger.Write(kTag, IQA_LOG_ERROR, "Error In evaluating Carbon strip");
    return false;
}

IQA_Status Evaluate(SIQA_SessionData& session, const char* frontImage, const char* rearImage, uint32_t frontKind,
                    uint32_t rearKind, uint32_t frontLength, uint32_t rearLength) {
    const CIQALogger& logger = session.logger;
    // A name is logged for the file kind alone, since the pointer to a buffer holds image bytes
    // and not a terminated text. The null check matters because building a string from a null
    // pointer is undefined.
    logger.Write(
        "IQAMain:", IQA_LOG_INFO,
        std::string("Front Image Name ") + (frontKind == CIQAMain::kImageFile && frontImage ? frontImage : ""));
    logger.Write("IQAMain:", IQA_LOG_INFO,
                 std::string("Rear Image Name ") + (rearKind == CIQAMain::kImageFile && rearImage ? rearImage : ""));
    Side front(frontImage, frontKind, frontLength, session.front.dpi);
    Side rear(rearImage, rearKind, rearLength, session.rear.dpi);
    Load(front, "Front Image Type/DPI specified is invalid", logger);
    Load(rear, "Rear Image Image Type/DPI specified is invalid", logger);
    // Returns before the values are cleared, so the results of the session's previous evaluation
    // stay readable after this failure.
    if (!front.loaded && !rear.loaded) {
        logger.Write(kTag, IQA_LOG_ERROR, "Front & Rear Not loaded!!!");
        return IQA_FAILURE;
    }
    logger.Write("IQAMain:", IQA_LOG_DEBUG, front.loaded ? "Front Image loaded." : "Front Image Not loaded ");
    logger.Write("IQAMain:", IQA_LOG_DEBUG, rear.loaded ? "Rear Image loaded." : "Rear Image Not loaded.");
    session.vals = SIQA_Vals{};
    session.display = SIQA_Display{};
    const auto start = std::chrono::steady_clock::now();

    // A side counts against the evaluation when it was given but not loaded. With a good front and
    // an unreadable rear, `ok` starts false, the front's tests still run, and the answer is
    // IQA_FAILURE.
    bool ok = (front.loaded || !front.Given()) && (rear.loaded || !rear.Given());
    if (front.loaded) {
        session.front = front.record;
        // The call stands to the left of && on purpose: the other way round, an earlier failure
        // would skip the tests. The rear's line below follows the same rule.
        ok = EvaluateFront(session, front, rear) && ok;
    }
    if (rear.loaded) session.rear = rear.record;
    if (rear.loaded && Enabled(session.params.carbon.enable)) ok = EvaluateRear(session, rear) && ok;

    // The clock was started after loading, so the duration covers the tests and not the reading of
    // the images.
    session.display.durationMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // The pixel buffers end with the two Side objects when this function returns, so the session
    // must not keep pointers to them.
    session.front.data = session.rear.data = nullptr;
    logger.Write(kTag, IQA_LOG_DEBUG, "Evaluation of the defect metrics completed");
    return ok ? IQA_SUCCESS : IQA_FAILURE;
}

}  // namespace

}  // namespace nimbro

// An unknown or closed handle fails without a log line, as there is no session to log to.
IQA_Status CIQAMain::EvaluateIQAMetrics(uint32_t handle, const char* front, const char* rear, uint32_t frontKind,
                                        uint32_t rearKind, uint32_t frontLength, uint32_t rearLength) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS) return IQA_FAILURE;
    SIQA_SessionData& session = sessions_[static_cast<size_t>(index)];
    try {
        return nimbro::Evaluate(session, front, rear, frontKind, rearKind, frontLength, rearLength);
    } catch (...) {
        // Nothing leaves the library: a failure the steps did not catch ends the evaluation.
        session.front.data = session.rear.data = nullptr;
        // Values are not cleared here: those stored before the exception stay readable, so the
        // status has to be checked before they are trusted.
        session.logger.Write("IQAMain", IQA_LOG_ERROR, "Evaluation failed");
        return IQA_FAILURE;
    }
}
