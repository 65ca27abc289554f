// The records of the image-quality library: an image, the tests' parameters, their results
// and measured values, and what a caller can draw of the last evaluation. Lengths of the
// document are in tenths of an inch, angles in tenths of a degree, shares in tenths of a
// percent (0 to 1000), compressed sizes in bytes.
#pragma once

#include <cstdint>

// The result of every operation.
enum IQA_Status : uint32_t { IQA_SUCCESS = 0, IQA_FAILURE = 1 };

// The defect tests by number (12 and 14 do not exist) and the configuration.
enum IQA_Test : uint32_t {
    IQA_UNDERSIZE = 1,
    IQA_CORNERS = 2,
    IQA_EDGES = 3,
    IQA_FRAMING = 4,
    IQA_SKEW = 5,
    IQA_OVERSIZE = 6,
    IQA_PIGGYBACK = 7,
    IQA_TOO_LIGHT = 8,
    IQA_TOO_DARK = 9,
    IQA_STREAKS = 10,
    IQA_BELOW_MIN_SIZE = 11,
    IQA_ABOVE_MAX_SIZE = 13,
    IQA_SPOT_NOISE = 15,
    IQA_DIMENSION_MISMATCH = 16,
    IQA_CARBON_STRIP = 17,
    IQA_OUT_OF_FOCUS = 18,
    IQA_CONFIGURATION = 100,
};

// A test's verdict.
enum IQA_Result : int32_t { IQA_NOT_EVALUATED = 0, IQA_PRESENT = 1, IQA_NOT_PRESENT = 2 };

// One image, one byte per sample: pixel (x, y) is data[y * stride + x]. `bitsPerPixel` 24
// marks a colour image (its samples are then its luminance).
struct SIQA_ImageData {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t dpi = 0;
    uint32_t stride = 0;
    uint8_t* data = nullptr;
};

// Enable flags are one byte: 1 enables a test, any other value disables it.
struct SIQA_Params {
    struct {
        uint8_t enable = 0;
        uint32_t minHeight = 0, minWidth = 0;
    } undersize;
    struct {
        uint8_t enable = 0;
        uint32_t bottomRightHeight = 0, bottomRightWidth = 0, bottomLeftHeight = 0, bottomLeftWidth = 0;
        uint32_t topRightHeight = 0, topRightWidth = 0, topLeftHeight = 0, topLeftWidth = 0;
    } corners;
    struct {
        uint8_t enable = 0;
        uint32_t bottomHeight = 0, bottomWidth = 0, leftHeight = 0, leftWidth = 0;
        uint32_t topHeight = 0, topWidth = 0, rightHeight = 0, rightWidth = 0;
    } edges;
    struct {
        uint8_t enable = 0;
        uint32_t maxBottom = 0, maxLeft = 0, maxTop = 0, maxRight = 0;
    } framing;
    struct {
        uint8_t enable = 0;
        int32_t positiveLimit = 0, negativeLimit = 0;
    } skew;
    struct {
        uint8_t enable = 0;
        uint32_t maxHeight = 0, maxWidth = 0;
    } oversize;
    struct {
        uint8_t enable = 0;
        uint8_t customThreshold = 0;  // 0: the fixed threshold 200
        uint32_t mode = 100;          // 100 centre masked, 101 half size, 102 whole image
        uint32_t threshold = 0;
    } piggyback;
    struct {
        uint8_t enable = 0;
        uint32_t minBlack = 0, maxBrightness = 0, minContrast = 0;
        uint32_t brightShare = 80, darkShare = 20;  // percent of the pixels
    } tooLight;
    struct {
        uint8_t enable = 0;
        uint32_t maxBlack = 0, minBrightness = 0;
    } tooDark;
    struct {
        uint8_t enable = 0;
        uint32_t maxBlackCount = 0, maxGreyCount = 0, maxBlackHeight = 0, maxGreyHeight = 0;
        uint32_t highestCounted = 0;     // rows
        uint32_t blackRowThreshold = 0;  // tenths of a percent of a row's pixels
        uint32_t contrastThreshold = 0;  // tenths of a percent
    } streaks;
    struct {
        uint8_t enable = 0;
        uint64_t frontBitonal = 0, frontGrey = 0, rearBitonal = 0, rearGrey = 0;
    } belowMinSize;
    struct {
        uint8_t enable = 0;
        uint64_t frontBitonal = 0, rearBitonal = 0, frontGrey = 0, rearGrey = 0;
    } aboveMaxSize;
    struct {
        uint8_t enable = 0;
        uint32_t maxSpots = 0;  // per square inch
    } spotNoise;
    struct {
        uint8_t enable = 0;
        uint32_t maxWidthDifference = 0, maxHeightDifference = 0;
    } mismatch;
    struct {
        uint8_t enable = 0;
        uint32_t minHeight = 0;
    } carbon;
    struct {
        uint8_t enable = 0;
        uint32_t minScore = 0;  // 0 to 100
    } focus;
};

// The results (IQA_Result) and measured values of the last evaluation.
struct SIQA_Vals {
    struct {
        int32_t result = 0;
        uint32_t height = 0, width = 0;
    } undersize;
    struct {
        int32_t result = 0;
        uint32_t bottomRightHeight = 0, bottomRightWidth = 0, bottomLeftHeight = 0, bottomLeftWidth = 0;
        uint32_t topRightHeight = 0, topRightWidth = 0, topLeftHeight = 0, topLeftWidth = 0;
    } corners;
    struct {
        int32_t result = 0;
        uint32_t bottomHeight = 0, bottomWidth = 0, leftHeight = 0, leftWidth = 0;
        uint32_t topHeight = 0, topWidth = 0, rightHeight = 0, rightWidth = 0;
    } edges;
    struct {
        int32_t result = 0;
        uint32_t bottom = 0, left = 0, top = 0, right = 0;
    } framing;
    struct {
        int32_t result = 0;
        int32_t angle = 0;
    } skew;
    struct {
        int32_t result = 0;
        uint32_t height = 0, width = 0;
    } oversize;
    struct {
        int32_t result = 0;
        uint32_t longLine = 0, total = 0, aspect = 0, verticalAngle = 0, horizontalAngle = 0;
    } piggyback;
    struct {
        int32_t result = 0;
        uint32_t black = 0, brightness = 0, contrast = 0;
    } tooLight;
    struct {
        int32_t result = 0;
        uint32_t black = 0, brightness = 0;
    } tooDark;
    struct {
        int32_t result = 0;
        uint32_t count = 0, height = 0;
    } streaks;
    struct CompressedSize {
        int32_t frontResult = 0, rearResult = 0;
        uint64_t frontSize = 0, rearSize = 0;
    };
    CompressedSize belowMinSize;
    CompressedSize aboveMaxSize;
    struct {
        int32_t result = 0;
        uint32_t spots = 0;
    } spotNoise;
    struct {
        int32_t result = 0;
        uint32_t widthDifference = 0, heightDifference = 0;
    } mismatch;
    struct {
        int32_t result = 0;
        uint32_t height = 0;
    } carbon;
    struct {
        int32_t result = 0;
        uint32_t score = 0;
    } focus;
};

// A rectangle in pixels of the image, bounds as stored by each test.
struct SIQA_Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What a caller can draw of the last evaluation.
struct SIQA_Display {
    SIQA_Rect edges[4];    // top, right, bottom, left
    SIQA_Rect corners[4];  // top-left, top-right, bottom-left, bottom-right
    uint32_t marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;  // pixels
    SIQA_Rect carbonStrip;
    uint32_t piggybackLongLine = 0, piggybackTotal = 0, piggybackAspect = 0, piggybackVerticalAngle = 0,
             piggybackHorizontalAngle = 0;
    uint32_t durationMs = 0;
};
