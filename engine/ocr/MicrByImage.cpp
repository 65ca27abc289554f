// The magnetic-ink code line read from an image of its band: with the neural reader's session
// of the font when it is open, otherwise through the front end, with an upside-down second
// attempt when the first is poor.
#include "ocr/OcrEngine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "ocr/KetraEntries.h"

namespace {

// Turns the image of a magnetic-ink band into a code line in the caller's buffer, by one of two
// paths that the entry point at the end chooses. Both save and clear `*orientation` before
// reading: a non-zero value asks for an upside-down retry when the first attempt is poor. Each
// attempt overwrites the buffer, so the first text is kept aside and copied back if it wins the
// comparison. The front-end path fills the context's document and converts each result's symbol
// table; the neural path receives finished text and judges it by its length and its '?' count.
constexpr int kE13bFont = 3;
constexpr int kCmc7Font = 4;
// Applies to each attempt, so a reading with a retry can wait up to twice this long.
constexpr uint32_t kResultTimeLimitMs = 10000;

// What a BMP file in memory says of itself: its length and its resolution.
struct BitmapFile {
    uint32_t length = 0;
    uint32_t dpi = 0;
};

// Low byte first, as BMP files store numbers, and byte by byte, so fields at unaligned offsets
// such as 2 and 38 can be read.
uint32_t Word32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// False for a bitmap that does not start like a BMP file with its two headers.
bool ReadBitmapFile(const void* bitmap, BitmapFile& file) {
    const auto* bytes = static_cast<const uint8_t*>(bitmap);
    if (!bytes || bytes[0] != 'B' || bytes[1] != 'M') return false;
    // The stated length must cover the 14-byte file header and the 40-byte information header
    // before the resolution at byte 38 is read.
    file.length = Word32(bytes + 2);
    if (file.length < 54) return false;
    // Pixels per metre to dots per inch: 7874 gives 200. The product is 64 bits wide so that a
    // large field does not wrap; a zero field gives 0 dpi, for which SpacesBefore writes no
    // spaces.
    file.dpi = static_cast<uint32_t>(uint64_t{Word32(bytes + 38)} * 100 / 3937);
    return true;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Copies `text` into the caller's buffer, cut to its size.
void CopyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // One byte is kept for the terminator: 12 characters into a buffer of 10 leave 9 and the zero.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The engine's code-line symbol of a front-end symbol; `known` false for a character that is
// not one of the font's.
char EngineSymbol(char symbol, int font, bool& known) {
    known = true;
    if (symbol >= '0' && symbol <= '9') return symbol;
    // The same character stands for different symbols in the two fonts: '.' becomes '<' in CMC-7
    // but ':' in E-13B. A font other than 4 is converted as E-13B, matching the font KetraGetMicr
    // sets in the document.
    if (font == kCmc7Font) {
        switch (symbol) {
            case ',': return '>';
            case '-': return ':';
            case '.': return '<';
            case '/': return ';';
            case '>': return '=';
            default: break;
        }
    } else {
        switch (symbol) {
            case ',': return '<';
            case '-': return '=';
            case '.': return ':';
            case '/': return ';';
            default: break;
        }
    }
    known = false;
    return symbol;
}

// The spaces written before a symbol whose right edge lies `gap` pixels after the previous one's.
int SpacesBefore(int gap, uint32_t dpi, int spaceMode) {
    const int pitch = static_cast<int>(dpi * 3175 / 25400);  // one eighth of an inch
    const int tenth = static_cast<int>(dpi * 2540 / 25400);
    // Both values are divisors below, and under 10 dpi at least one of them is 0.
    if (spaceMode == 0 || pitch <= 0 || tenth <= 0) return 0;
    const int q = gap / pitch;
    // A remainder of a tenth of an inch counts as one more pitch. At 200 dpi the pitch is 25 and
    // the tenth 20: a gap of 44 gives m = 1 and no space, 45 gives 2 and one space, 75 gives 3 and
    // two spaces, or one in mode 1. A negative gap gives none.
    const int r = std::max(0, gap - q * pitch);
    const int m = q + r / tenth;
    if (m <= 1) return 0;
    return spaceMode == 1 ? 1 : m - 1;
}

// Holds its own copy of the text, so a reading outlives its request and can be compared with the
// next one.
struct Attempt {
    std::string text;
    uint32_t symbols = 0;
    uint32_t rejects = 0;
    uint32_t average = 0;  // mean confidence
    uint32_t score = 0;
    // Rounded down: 3 rejects of 40 symbols are 7. An empty reading also gives 0, so callers must
    // test for it separately.
    uint32_t RejectPercent() const { return symbols ? rejects * 100 / symbols : 0; }
};

// The text of a front-end result: its symbols converted, spaced and their unsure ones rejected.
Attempt ReadResult(const RecognitionResult& result, int font, uint32_t dpi, int spaceMode, int minConfidence,
                   char reject) {
    Attempt a;
    a.score = result.codelineScore;
    const SymbolTable* table = result.symbolsPresent ? result.symbols : nullptr;
    if (!table || !table->entries) return a;
    // At most 100 entries are read, whatever count the table reports.
    const uint32_t count = std::min<uint32_t>(table->count, 100);
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const SymbolEntry& entry = table->entries[i];
        if (i > 0) {
            const int gap = static_cast<int>(entry.right - table->entries[i - 1].right);
            a.text.append(static_cast<size_t>(SpacesBefore(gap, dpi, spaceMode)), ' ');
        }
        bool known = false;
        const char symbol = EngineSymbol(entry.character ? *entry.character : '\0', font, known);
        // Confidence alone decides a reject; a character foreign to the font stays in the text
        // unchanged if it is sure enough.
        if (entry.confidence < minConfidence) {
            ++a.rejects;
            a.text.push_back(reject);
        } else {
            a.text.push_back(symbol);
        }
        // An unknown symbol adds 0 but is still counted, which lowers the mean: nine known ones at
        // 80 and one unknown give 720 / 10 = 72.
        sum += known ? entry.confidence : 0;
        ++a.symbols;
    }
    a.average = a.symbols ? static_cast<uint32_t>(std::max<int64_t>(0, sum / a.symbols)) : 0;
    return a;
}

int KetraGetMicr(OcrContext& context, const KetraEntries& ketra, const void* bitmap, char* buffer, int size,
                 int minConfidence, int font, int spaceMode, uint32_t* orientation, uint32_t minAverage,
                 uint32_t maxRejectPercent, uint32_t minSymbols) {
    if (buffer && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
    // Saved before the answer is cleared, as both use the same variable. `second` also implies a
    // non-null pointer, which the unguarded write after the comparison relies on.
    const bool second = orientation && *orientation;
    if (orientation) *orientation = 0;
    BitmapFile file;
    RecognitionDocument* document = context.inputDocument;
    if (!ReadBitmapFile(bitmap, file) || !document ||
        ketra.defineImageBmpMemory(document, bitmap, file.length) != kKetraOk) {
        OCRLogKetraLastError(context);
        return -1;
    }
    document->frontImage.resolution = file.dpi;
    document->reserved12 = 1;
    document->codelineRequest = 1;
    document->reserved340 = 2;
    document->ocrFont = font == kCmc7Font ? kKetraFontCmc7 : kKetraFontE13b;
    document->reserved880 = 2;
    document->reserved56 = 3;
    // Set on every call because the document belongs to the context and an earlier retry leaves it
    // at kKetraOrientationBoth.
    document->frontImage.orientation = kKetraOrientationNormal;

    Attempt first;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        KetraRC_Request request = nullptr;
        RecognitionResult result{};
        // A failure in the first attempt returns 0 with the buffer still cleared, unlike the -1
        // for a bitmap that could not be handed over.
        if (ketra.openRequest(context.channel, &request, document) != kKetraOk ||
            ketra.getResult(context.channel, &request, &result, kResultTimeLimitMs) != kKetraOk) {
            OCRLogKetraLastError(context);
            if (attempt == 2) {
                // The upside-down attempt failed: the first one's reading stands.
                CopyOut(first.text, buffer, size);
                return static_cast<int>(first.symbols);
            }
            return 0;
        }
        const Attempt a = ReadResult(result, font, file.dpi, spaceMode, minConfidence, context.rejectSymbol);
        CopyOut(a.text, buffer, size);
        if (ketra.closeRequest(context.channel, request) != kKetraOk) {
            OCRLogKetraLastError(context);
            return static_cast<int>(a.symbols);
        }
        if (!second) return static_cast<int>(a.symbols);
        // An empty reading has 0% rejects, so the test for 0 symbols keeps it from passing when
        // the limits are 0.
        const bool good = a.average >= minAverage && a.symbols >= minSymbols && a.symbols != 0 &&
                          a.RejectPercent() <= maxRejectPercent;
        if (good) {
            if (orientation) *orientation = attempt == 2 ? 1 : 0;
            return static_cast<int>(a.symbols);
        }
        if (attempt == 1) {
            first = a;
            document->frontImage.orientation = kKetraOrientationBoth;
            continue;
        }
        LOG_LINE(context.logSerial, LOG_MESS,
                 "-OCR-MICR+OCR: Attempts: Score %u, %u; Score %u, %u; Len %u, %u;  Rejects %u%%, %u%%", a.score,
                 first.score, a.average, first.average, a.symbols, first.symbols, a.RejectPercent(),
                 first.RejectPercent());
        // Whole-number ratio: 25 symbols after 10 give 2, 19 give 1. An empty first reading cannot
        // be the divisor, so the count itself is used.
        const uint32_t ratio = first.symbols ? a.symbols / first.symbols : a.symbols;
        // The second reading stands only with no lower score, no fewer symbols and under 100%
        // rejects, and with either a higher average or at least twice the symbols. At equal
        // scores, 19 symbols averaging 50 lose to 10 averaging 60, while 25 averaging 50 win.
        const bool firstWins = a.score < first.score || (a.average <= first.average && ratio < 2) ||
                               a.symbols < first.symbols || a.RejectPercent() >= 100;
        if (firstWins) {
            CopyOut(first.text, buffer, size);
            return static_cast<int>(first.symbols);
        }
        *orientation = 1;
        // The buffer already holds this reading, so nothing is copied.
        return static_cast<int>(a.symbols);
    }
    return 0;
}

int VarnekGetMicr(const OcrContext& context, const void* bitmap, char* buffer, int size, int font,
                  uint32_t* orientation, uint32_t minSymbols) {
    LOG_LINE(context.logSerial, LOG_CALL, "-OCR-MICR+OCR: OCRVarnekGetMicr()");
    const auto start = std::chrono::steady_clock::now();
    BitmapFile file;
    if (!bitmap || !buffer || size <= 0 || !ReadBitmapFile(bitmap, file)) return -1;
    const int slot = font == kE13bFont ? CVarnekModels::kE13b : font == kCmc7Font ? CVarnekModels::kCmc7 : 0;
    if (!slot) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-MICR+OCR: Invalid Font(%u)", static_cast<unsigned>(font));
        return -1;
    }
    const int session = OCRVarnekModels().Session(slot);
    if (session == -1) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-MICR+OCR: Invalid Session ID");
        return -1;
    }
    const int area = OCRVarnekModels().Area(slot, 1);
    const bool second = orientation && *orientation;
    if (orientation) *orientation = 0;
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(bitmap));
    std::string firstText;
    int firstLength = 0, firstRejects = 0, answer = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const int read = OCRVarnek().readFromBitmap(session, area, bytes, static_cast<int>(file.length), 0, 5,
                                                    attempt == 2 ? 1 : 0, buffer, size);
        if (read != 0) {
            LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-MICR+OCR: varnek_read_from_bitmap returned: %d", read);
            return -1;
        }
        // Bounded by `size`, so a text that fills the buffer without a terminator is not read past
        // its end.
        const int length = static_cast<int>(strnlen(buffer, static_cast<size_t>(size)));
        const int rejects = OCRCountRejects(buffer, length);
        // Without a requested retry the first reading stands whatever its quality. Otherwise it
        // needs `minSymbols` characters and at most two '?'; a retry that meets this stands
        // without a comparison.
        if (!second || (length >= static_cast<int>(minSymbols) && rejects <= 2)) {
            if (orientation) *orientation = attempt == 2 ? 1 : 0;
            answer = length;
            break;
        }
        if (attempt == 1) {
            // Copied now because the next attempt writes to the same buffer.
            firstText.assign(buffer, static_cast<size_t>(length));
            firstLength = length;
            firstRejects = rejects;
            continue;
        }
        const auto percent = [](int r, int n) { return n ? static_cast<unsigned>(r * 100 / n) : 0u; };
        LOG_LINE(context.logSerial, LOG_MESS, "-OCR-MICR+OCR: Attempts: Len %u, %u;  Rejects %u%%, %u%%",
                 static_cast<unsigned>(length), static_cast<unsigned>(firstLength), percent(rejects, length),
                 percent(firstRejects, firstLength));
        // Only fewer '?' let the retry win; equal counts keep the first reading, and length plays
        // no part.
        if (rejects < firstRejects) {
            *orientation = 1;
            answer = length;
        } else {
            CopyOut(firstText, buffer, size);
            answer = firstLength;
        }
    }
    LOG_LINE(context.logSerial, LOG_MESS, "-OCR-MICR+OCR: Retval %d (%.3f ms)", answer, MsSince(start));
    return answer;
}

}  // namespace

int OCRKetraGetMicr(OcrContext& context, const void* bitmap, char* buffer, int size, int minConfidence, int font,
                    int spaceMode, uint32_t* orientation, uint32_t minAverage, uint32_t maxRejectPercent,
                    uint32_t minSymbols) {
    LOG_LINE(context.logSerial, LOG_CALL, "-OCR-MICR+OCR: OCRKetraGetMicr()");
    if (OCRIsVarnekMicrFontReady(font)) {
        LOG_LINE(context.logSerial, LOG_MESS, "-OCR-MICR+OCR: Using VARNEK OCR");
        // The confidence, spacing, average and reject-percent arguments have no effect on this
        // path.
        return VarnekGetMicr(context, bitmap, buffer, size, font, orientation, minSymbols);
    }
    const KetraEntries* ketra = OCRKetra();
    if (!context.ready || !ketra) return -1;
    LOG_LINE(context.logSerial, LOG_MESS, "-OCR-MICR+OCR: Using Corvan OCR");
    return KetraGetMicr(context, *ketra, bitmap, buffer, size, minConfidence, font, spaceMode, orientation, minAverage,
                        maxRejectPercent, minSymbols);
}
