// A document's code-line settings, its reading by the code-line reader, and the symbols it
// read.
#include "CodelineRequest.h"

#include <algorithm>

#include "DocumentImages.h"

namespace {

// Setting types of the code-line reader.
constexpr uint8_t kSkewCorrection = 0, kUpsideDownSearch = 1, kFontType = 3, kResolution = 4, kConfidence = 5,
                  kBinarisation = 8;
// Details of a symbol.
constexpr unsigned kX = 0, kY = 1, kHeight = 2, kWidth = 3, kSymbolConfidence = 4, kCharacter = 6, kFont = 8;

constexpr const char* kBlank = " ";

// The value starts at 0 and the reader's status is not passed on, so a 0 can be a real reading or
// a detail the reader did not write.
int32_t Detail(CGlyptorMain& glyptor, unsigned session, unsigned index, unsigned code) {
    int32_t value = 0;
    unsigned size = 0;
    glyptor.GetResultDetails(session, index, code, &value, &size);
    return value;
}

}  // namespace

// The font decides first because the same class prints differently: '<' becomes ',' for E-13B but
// '.' for CMC-7. Any font value other than kKetraFontE13b takes the CMC-7 table.
char PrintedSymbol(char symbol, uint32_t font) {
    if (font == kKetraFontE13b) {
        switch (symbol) {
            case ':': return '.';
            case ';': return '/';
            case '<': return ',';
            case '=': return '-';
            default: return symbol;
        }
    }
    // One printed character per CMC-7 class, the ones the engines turn back into the classes.
    switch (symbol) {
        case ':': return '-';
        case ';': return '/';
        case '<': return '.';
        case '=': return '>';
        case '>': return ',';
        default: return symbol;
    }
}

// The font goes first and its refusal ends the call before another setting is sent. The later
// settings do not affect the return value.
bool ConfigureCodeline(CGlyptorMain& glyptor, unsigned session, const RecognitionDocument& document) {
    const int32_t font = static_cast<int32_t>(document.ocrFont);
    if (glyptor.SetOCRProcessingParameters(session, kFontType, &font) == Glyptor_FAILURE) return false;
    // The setter receives an address without a size, so the variable's type is part of the call:
    // switches are sent as one byte, numbers as 32-bit integers.
    const uint8_t off = 0;
    glyptor.SetOCRProcessingParameters(session, kSkewCorrection, &off);
    const uint8_t upsideDown = document.frontImage.orientation == kKetraOrientationBoth ? 1 : 0;
    glyptor.SetOCRProcessingParameters(session, kUpsideDownSearch, &upsideDown);
    const int32_t resolution = static_cast<int32_t>(document.frontImage.resolution);
    glyptor.SetOCRProcessingParameters(session, kResolution, &resolution);
    const int32_t confidence = static_cast<int32_t>(document.ocrCharacterConfidence);
    glyptor.SetOCRProcessingParameters(session, kConfidence, &confidence);
    // The comparison is exact: the record's default of 1.0 sends 1, while 0.99 sends 0.
    const uint8_t binarise = document.ocrBinarize == 1.0f ? 1 : 0;
    glyptor.SetOCRProcessingParameters(session, kBinarisation, &binarise);
    return true;
}

bool ReadCodeline(CGlyptorMain& glyptor, RecognitionChannel& channel, const RecognitionDocument& document) {
    // The text is cleared before the image is checked, so a refused image does not leave the
    // previous document's line in the channel.
    std::fill(std::begin(channel.text), std::end(channel.text), '\0');
    channel.textLength = 0;
    ImageSource front;
    if (!UsableImage(document.frontImage, &front)) return false;
    return glyptor.ProcessImage(channel.glyptorSession, front.image, front.kind, channel.text, &channel.textLength,
                                front.size) != Glyptor_FAILURE;
}

bool CollectCodeline(CGlyptorMain& glyptor, RecognitionChannel& channel, RecognitionResult& result) {
    unsigned count = 0;
    const bool counted = glyptor.GetNumberOfSymbolsRecognized(channel.glyptorSession, &count) == Glyptor_SUCCESS;
    // The cap keeps the loop inside the channel's entries: with 130 symbols counted, the first 100
    // are copied and table.count says 100.
    const uint32_t reported = std::min<uint32_t>(count, RecognitionChannel::kSymbols);
    if (counted && count > 0) {
        result.symbolsPresent = 1;
        // The result borrows the channel's own table, so the next collection on this channel
        // overwrites what an earlier result points to.
        result.symbols = &channel.table;
        channel.table.count = reported;
    } else {
        result.symbolsPresent = 0;
        result.symbols = nullptr;
    }
    // This return comes after the symbol fields are reset, so a reused result does not keep an old
    // table pointer.
    if (!counted) return false;
    const unsigned session = channel.glyptorSession;
    // The first symbol's font stands for the whole line. It must be stored before the loop, which
    // passes it to PrintedSymbol.
    if (count > 0) result.codelineFont = static_cast<uint32_t>(Detail(glyptor, session, 0, kFont));
    for (uint32_t i = 0; i < reported; ++i) {
        char symbol = 0;
        unsigned size = 0;
        glyptor.GetResultDetails(session, i, kCharacter, &symbol, &size);
        SymbolEntry& entry = channel.entries[i];
        *entry.character = PrintedSymbol(symbol, result.codelineFont);
        entry.confidence = Detail(glyptor, session, i, kSymbolConfidence);
        entry.reserved8 = 1;
        const int32_t x = Detail(glyptor, session, i, kX), y = Detail(glyptor, session, i, kY);
        entry.left = static_cast<float>(x);
        entry.top = static_cast<float>(y);
        // The sum is made in 64 bits because two large 32-bit values could overflow. A y of 40 and
        // a height of 12 give a bottom of 52.
        entry.bottom = static_cast<float>(int64_t{y} + Detail(glyptor, session, i, kHeight));
        entry.right = static_cast<float>(int64_t{x} + Detail(glyptor, session, i, kWidth));
        entry.blank = kBlank;
        entry.reserved36 = 0.0f;
    }
    result.codelineScore = 0;
    result.reserved2708 = result.reserved2712 = 0;
    return true;
}
