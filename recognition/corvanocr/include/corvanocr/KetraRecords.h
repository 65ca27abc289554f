// The records the recognition interface exchanges with the device engines: the document table
// with its default document, the image descriptor, the image-quality block, the recognition
// result with its symbol table, and the symbol entry.
//
// They are binary formats that two separately built libraries agree on, first laid out for
// 32-bit addresses. Every field that holds no address keeps its byte offset (checked below);
// the 4-byte word where a 32-bit address stood is reserved and 0 here, and the 64-bit address
// lies in reserved bytes of the same record instead:
//   DocumentTable        default-document address at 16 (was 24)
//   RecognitionDocument  eight addresses at 184 to 247: name (was 0), two name texts (4, 8),
//                        rear image descriptor (160), "Defalut" (1256), reader name (1292),
//                        two blank texts (1296, 1300)
//   ImageDescriptor      image address at 32 (was 40); the record stays 52 bytes
//   RecognitionResult    symbol-table address at 3384 (was 2756); the record stays 3400 bytes
//   SymbolTable          entry-array address at 16 (was 0): 24 bytes (were 12)
//   SymbolEntry          character-buffer address at 40 (was 0), blank text at 48 (was 32):
//                        56 bytes (were 40)
// Records are packed to 4 bytes, so that the document stays 28 bytes into its table: read and
// write the address fields by value, never through references or pointers to them.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)

// Image kinds and formats of an image descriptor.
inline constexpr uint32_t kKetraImageFile = 1;
inline constexpr uint32_t kKetraImageMemory = 2;
inline constexpr uint32_t kKetraFormatTiff = 2;
inline constexpr uint32_t kKetraFormatBmp = 3;
inline constexpr uint32_t kKetraFormatJpeg = 4;
// Orientation: 1 as fed; 3 also look for a code line turned upside down.
inline constexpr uint32_t kKetraOrientationNormal = 1;
inline constexpr uint32_t kKetraOrientationBoth = 3;
// Code-line fonts.
inline constexpr uint32_t kKetraFontE13b = 1;
inline constexpr uint32_t kKetraFontCmc7 = 2;
// An enable word: 1 on, any other value (2 as written) off.
inline constexpr uint32_t kKetraOn = 1;
inline constexpr uint32_t kKetraOff = 2;

struct ImageDescriptor {
    uint32_t orientation = 0;
    uint32_t kind = 0;
    uint32_t format = 0;
    uint32_t reserved12[3] = {};
    uint32_t resolution = 200;  // dots per inch
    uint32_t reserved28 = 0;
    const void* image = nullptr;  // the file name or the image bytes
    uint32_t imageWord = 0;       // reserved (the 32-bit address)
    uint32_t size = 0;            // bytes of a memory image
    uint32_t reserved48 = 0;
};

// The image-quality settings of one image: 74 words, each test's block headed by its enable
// word. The engine keeps the same words as its per-image parameter slot.
struct ImageQualityBlock {
    uint32_t enable = kKetraOff;  // run the image-quality tests of this request
    uint32_t reserved1 = 2;
    uint32_t frontCompressedSize = 0;  // written by the engines
    struct {
        uint32_t enable = kKetraOff, minimumImageWidthThreshold = 57, minimumImageHeightThreshold = 22;
    } undersizeImage;
    struct {
        uint32_t enable = kKetraOff;
        uint32_t maximumTopLeftCornerFoldTearWidthThreshold = 4, maximumTopLeftCornerFoldTearHeightThreshold = 2;
        uint32_t maximumBottomLeftCornerFoldTearWidthThreshold = 4, maximumBottomLeftCornerFoldTearHeightThreshold = 2;
        uint32_t maximumTopRightCornerFoldTearWidthThreshold = 4, maximumTopRightCornerFoldTearHeightThreshold = 2;
        uint32_t maximumBottomRightCornerFoldTearWidthThreshold = 4,
                 maximumBottomRightCornerFoldTearHeightThreshold = 2;
    } foldedOrTornDocumentCorners;
    struct {
        uint32_t enable = kKetraOff;
        uint32_t maximumTopEdgeWidth = 4, maximumTopEdgeHeight = 2, maximumRightEdgeWidth = 4,
                 maximumRightEdgeHeight = 2;
        uint32_t maximumBottomEdgeWidth = 4, maximumBottomEdgeHeight = 2, maximumLeftEdgeWidth = 4,
                 maximumLeftEdgeHeight = 2;
    } foldedOrTornDocumentEdges;
    struct {
        uint32_t enable = kKetraOff;
        uint32_t maximumAdditionalLeftScanLinesWidth = 1, maximumAdditionalTopScanLinesHeight = 1;
        uint32_t maximumAdditionalRightScanLinesWidth = 1, maximumAdditionalBottomScanLinesHeight = 1;
    } documentFramingError;
    struct {
        uint32_t enable = kKetraOff;
        int32_t positiveDocumentSkewAngle = 30, negativeDocumentSkewAngle = -30;
    } documentSkew;
    struct {
        uint32_t enable = kKetraOff, maximumImageWidthThreshold = 90, maximumImageHeightThreshold = 45;
    } oversizeImage;
    struct {
        uint32_t enable = kKetraOff;
        uint32_t optionSwitch = 2;  // 1: send the option value as the threshold
        float optionValue = 0.0f;
    } piggybackDocument;
    struct {
        uint32_t enable = kKetraOff, minimumPercentBlackPixels = 21, maximumPercentBrightness = 630,
                 minimumPercentContrast = 245;
    } imageTooLight;
    struct {
        uint32_t enable = kKetraOff, maximumPercentBlackPixels = 300, minimumPercentBrightness = 550;
    } imageTooDark;
    struct {
        uint32_t enable = kKetraOff;
        uint32_t maximumStreakHeightToBeDetectedThreshold = 50;
        uint32_t maxBlackStreakCount = 3, maxBlackStreakMaxHeight = 24, blackStreakPercentageThreshold = 990;
        uint32_t maxGrayLevelStreakCount = 3, maxGrayLevelStreakMaxHeight = 24, streakContrastThreshold = 400;
    } horizontalStreaks;
    struct {
        uint32_t enable = kKetraOff, minimumBitonalCompressedImageSize = 600,
                 minimumGrayLevelCompressedImageSize = 15000;
    } belowMinimumCompressedFrontImageSize;
    struct {
        uint32_t enable = kKetraOff, maximumBitonalCompressedImageSize = 90000,
                 maximumGrayLevelCompressedImageSize = 150000;
    } aboveMaximumCompressedFrontImageSize;
    struct {
        uint32_t enable = kKetraOff, minimumBitonalCompressedRearImageSize = 600,
                 minimumGrayLevelCompressedRearImageSize = 15000;
    } belowMinimumCompressedRearImageSize;
    struct {
        uint32_t enable = kKetraOff, maximumBitonalCompressedImageSize = 90000,
                 maximumGrayLevelCompressedImageSize = 90000;
    } aboveMaximumCompressedRearImageSize;
    struct {
        uint32_t enable = kKetraOff, maximumAverageSpotNoiseGroupingsPerSquareInch = 575;
    } spotNoise;
    struct {
        uint32_t enable = kKetraOff, frontRearWidthDifference = 2, frontRearHeightDifference = 2;
    } frontRearImageDimensionMismatch;
    struct {
        uint32_t enable = kKetraOff, minimumCarbonStripHeight = 1;
    } carbonStrip;
    struct {
        uint32_t enable = kKetraOff;
        float minimumImageFocusScore = 46.0f;
    } outOfFocus;
};

struct RecognitionDocument {
    uint32_t nameWord = 0;       // reserved (the 32-bit address of `name`)
    uint32_t nameWords[2] = {};  // reserved (those of `names`)
    uint32_t reserved12 = 2;     // engines write 1
    uint32_t reserved16 = 2;
    uint32_t reserved20 = 2;
    uint32_t codelineRequest = 2;  // 1: read the code line of the front image
    uint32_t reserved28 = 2;
    uint32_t reserved32 = 2;
    uint32_t reserved36[5] = {};
    uint32_t reserved56 = 3;  // engines write 3
    uint32_t reserved60[7] = {};
    float ocrBinarize = 1.0f;  // binarisation is asked for when it equals 1.0
    uint32_t reserved92 = 1;
    uint32_t reserved96[3] = {};
    ImageDescriptor frontImage;
    uint32_t rearImageWord = 0;     // reserved (the 32-bit address of `rearImage`)
    uint32_t rearImagePresent = 0;  // 1: `rearImage` is valid
    uint32_t reserved168[3] = {};
    uint32_t reserved180 = 1;
    // The addresses, in reserved bytes of the 32-bit layout.
    const char* name = nullptr;
    const char* names[2] = {};
    const ImageDescriptor* rearImage = nullptr;  // owned by the caller
    const char* tableName = nullptr;
    const char* readerName = nullptr;
    const char* blanks[2] = {};
    uint32_t reserved248[23] = {};
    uint32_t reserved340 = 0;  // engines write 2
    uint32_t reserved344[68] = {};
    uint32_t ocrRequest = 2;  // 1: read the code line (as `codelineRequest`)
    uint32_t ocrCharacterConfidence = 0;
    uint32_t reserved624 = 0;
    uint32_t ocrFont = 5;  // 1 E-13B, 2 CMC-7
    uint32_t reserved632[62] = {};
    uint32_t reserved880 = 0;  // engines write 2
    uint32_t reserved884[16] = {};
    ImageQualityBlock imageQuality;
    uint32_t reserved1244[3] = {};
    uint32_t tableNameWord = 0;  // reserved (the address of "Defalut")
    uint32_t reserved1260[3] = {};
    uint32_t reserved1272 = 1;
    uint32_t reserved1276[4] = {};
    uint32_t readerNameWord = 0;  // reserved (the address of "Corvan_Check_Reader")
    uint32_t blankWords[2] = {};  // reserved (those of `blanks`)
    uint32_t reserved1304[2] = {};
};

struct DocumentTable {
    uint32_t word0 = 1;
    uint32_t word1 = 1;
    uint32_t reserved8[2] = {};
    RecognitionDocument* defaultDocument = nullptr;  // the record below
    uint32_t defaultDocumentWord = 0;                // reserved (the 32-bit address)
    RecognitionDocument document;
};

struct SymbolEntry {
    uint32_t characterWord = 0;  // reserved (the 32-bit address of `character`)
    int32_t confidence = 0;
    uint32_t reserved8 = 1;
    float left = 0, right = 0, top = 0, bottom = 0;  // pixels: right is left + width, bottom top + height
    uint32_t reserved28 = 0;
    uint32_t blankWord = 0;  // reserved (the address of `blank`)
    float reserved36 = 0.0f;
    char* character = nullptr;    // one byte owned by the channel, no terminating zero
    const char* blank = nullptr;  // the text " "
};

struct SymbolTable {
    uint32_t entriesWord = 0;  // reserved (the 32-bit address of `entries`)
    uint32_t count = 1;        // valid entries of the last result, at most 100
    uint32_t reserved8 = 0;
    uint32_t reserved12 = 0;
    SymbolEntry* entries = nullptr;  // 100 of them
};

// Filled by the interface's result call; the caller zeroes or reuses it.
struct RecognitionResult {
    uint32_t reserved0[157] = {};
    uint32_t codelineFont = 0;  // 1 E-13B, otherwise CMC-7
    uint32_t reserved632[519] = {};
    uint32_t reserved2708 = 0;
    uint32_t reserved2712 = 0;
    uint32_t codelineScore = 0;
    uint32_t reserved2720[9] = {};
    uint32_t symbolsWord = 0;     // reserved (the 32-bit address of `symbols`)
    uint32_t symbolsPresent = 0;  // 1 when at least one symbol was read
    uint32_t reserved2764[98] = {};
    // The image-quality result block (228 bytes) that the engines copy out.
    uint32_t iqaValues[30] = {};  // values 0 to 29
    uint32_t reserved3276[2] = {};
    uint32_t iqaValues30[4] = {};  // values 30 to 33
    float iqaValue34 = 0.0f;
    uint32_t iqaValue35 = 0;
    uint32_t iqaValue36 = 0;
    int32_t iqaResults[11] = {};  // tests 1 to 11
    int32_t iqaResult13 = 0;
    int32_t reserved3360[2] = {};    // tests 12 and 14
    int32_t iqaResults15[4] = {};    // tests 15 to 18
    SymbolTable* symbols = nullptr;  // the channel's table, or null without symbols
    uint32_t reserved3392[2] = {};
};

#pragma pack(pop)

static_assert(sizeof(ImageDescriptor) == 52);
static_assert(offsetof(ImageDescriptor, orientation) == 0 && offsetof(ImageDescriptor, kind) == 4 &&
              offsetof(ImageDescriptor, format) == 8 && offsetof(ImageDescriptor, resolution) == 24 &&
              offsetof(ImageDescriptor, size) == 44);
static_assert(sizeof(ImageQualityBlock) == 74 * 4);
static_assert(offsetof(ImageQualityBlock, undersizeImage) == 3 * 4 &&
              offsetof(ImageQualityBlock, foldedOrTornDocumentCorners) == 6 * 4 &&
              offsetof(ImageQualityBlock, foldedOrTornDocumentEdges) == 15 * 4 &&
              offsetof(ImageQualityBlock, documentFramingError) == 24 * 4 &&
              offsetof(ImageQualityBlock, documentSkew) == 29 * 4 &&
              offsetof(ImageQualityBlock, oversizeImage) == 32 * 4 &&
              offsetof(ImageQualityBlock, piggybackDocument) == 35 * 4 &&
              offsetof(ImageQualityBlock, imageTooLight) == 38 * 4 &&
              offsetof(ImageQualityBlock, imageTooDark) == 42 * 4 &&
              offsetof(ImageQualityBlock, horizontalStreaks) == 45 * 4 &&
              offsetof(ImageQualityBlock, belowMinimumCompressedFrontImageSize) == 53 * 4 &&
              offsetof(ImageQualityBlock, aboveMaximumCompressedFrontImageSize) == 56 * 4 &&
              offsetof(ImageQualityBlock, belowMinimumCompressedRearImageSize) == 59 * 4 &&
              offsetof(ImageQualityBlock, aboveMaximumCompressedRearImageSize) == 62 * 4 &&
              offsetof(ImageQualityBlock, spotNoise) == 65 * 4 &&
              offsetof(ImageQualityBlock, frontRearImageDimensionMismatch) == 67 * 4 &&
              offsetof(ImageQualityBlock, carbonStrip) == 70 * 4 && offsetof(ImageQualityBlock, outOfFocus) == 72 * 4);
static_assert(sizeof(RecognitionDocument) == 1312);
static_assert(
    offsetof(RecognitionDocument, reserved12) == 12 && offsetof(RecognitionDocument, codelineRequest) == 24 &&
    offsetof(RecognitionDocument, reserved56) == 56 && offsetof(RecognitionDocument, ocrBinarize) == 88 &&
    offsetof(RecognitionDocument, reserved92) == 92 && offsetof(RecognitionDocument, frontImage) == 108 &&
    offsetof(RecognitionDocument, rearImageWord) == 160 && offsetof(RecognitionDocument, rearImagePresent) == 164 &&
    offsetof(RecognitionDocument, reserved180) == 180 && offsetof(RecognitionDocument, name) == 184 &&
    offsetof(RecognitionDocument, blanks) == 232 && offsetof(RecognitionDocument, reserved340) == 340 &&
    offsetof(RecognitionDocument, ocrRequest) == 616 && offsetof(RecognitionDocument, ocrCharacterConfidence) == 620 &&
    offsetof(RecognitionDocument, ocrFont) == 628 && offsetof(RecognitionDocument, reserved880) == 880 &&
    offsetof(RecognitionDocument, imageQuality) == 948 && offsetof(RecognitionDocument, tableNameWord) == 1256 &&
    offsetof(RecognitionDocument, reserved1272) == 1272 && offsetof(RecognitionDocument, readerNameWord) == 1292 &&
    offsetof(RecognitionDocument, blankWords) == 1296);
static_assert(sizeof(DocumentTable) == 1340);
static_assert(offsetof(DocumentTable, defaultDocument) == 16 && offsetof(DocumentTable, defaultDocumentWord) == 24 &&
              offsetof(DocumentTable, document) == 28);
static_assert(sizeof(SymbolEntry) == 56);
static_assert(offsetof(SymbolEntry, confidence) == 4 && offsetof(SymbolEntry, reserved8) == 8 &&
              offsetof(SymbolEntry, left) == 12 && offsetof(SymbolEntry, right) == 16 &&
              offsetof(SymbolEntry, top) == 20 && offsetof(SymbolEntry, bottom) == 24 &&
              offsetof(SymbolEntry, reserved36) == 36 && offsetof(SymbolEntry, character) == 40 &&
              offsetof(SymbolEntry, blank) == 48);
static_assert(sizeof(SymbolTable) == 24);
static_assert(offsetof(SymbolTable, count) == 4 && offsetof(SymbolTable, entries) == 16);
static_assert(sizeof(RecognitionResult) == 3400);
static_assert(offsetof(RecognitionResult, codelineFont) == 628 && offsetof(RecognitionResult, reserved2708) == 2708 &&
              offsetof(RecognitionResult, codelineScore) == 2716 && offsetof(RecognitionResult, symbolsWord) == 2756 &&
              offsetof(RecognitionResult, symbolsPresent) == 2760 && offsetof(RecognitionResult, iqaValues) == 3156 &&
              offsetof(RecognitionResult, iqaValues30) == 3284 && offsetof(RecognitionResult, iqaValue34) == 3300 &&
              offsetof(RecognitionResult, iqaValue35) == 3304 && offsetof(RecognitionResult, iqaResults) == 3312 &&
              offsetof(RecognitionResult, iqaResult13) == 3356 && offsetof(RecognitionResult, iqaResults15) == 3368 &&
              offsetof(RecognitionResult, symbols) == 3384);
