// Decks of simulated documents, from a seed or from a small text.
#include "sim/DocumentDeck.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

#include "documents/DocumentMaker.h"
#include "documents/ImageDefects.h"
#include "sim/RenderCache.h"

namespace sim {

namespace {

constexpr uint32_t kDefaultLines = 600;
constexpr uint32_t kDefaultMicrSamples = 6000;
constexpr uint32_t kMaxLines = 5000;
constexpr uint32_t kMaxMicrSamples = 20000;
constexpr double kMaxTiltDegrees = 10;
constexpr double kMaxLeadMm = 50;
constexpr double kMaxLiftMm = 40;
constexpr uint32_t kMaxCodelinePosition = 200;

struct KindWord {
    const char* word;
    documents::DocumentKind kind;
};
constexpr KindWord kKinds[] = {{"cheque", documents::DocumentKind::Cheque},
                               {"card", documents::DocumentKind::Card},
                               {"page", documents::DocumentKind::FullPage},
                               {"blank", documents::DocumentKind::BlankPage}};

bool ParseCount(const std::string& text, uint32_t max, uint32_t* value) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = static_cast<uint32_t>(std::stoul(text));
    return *value <= max;
}

bool ParseNumber(const std::string& text, double min, double max, double* value) {
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value) && *value >= min && *value <= max;
}

// jam@<place>[:code], doublefeed, feedfailure[:n], fullupfeeder, fullpocket, coveropen,
// lost@front|rear, nomicr, rearzero[:n].
bool ParseFault(const std::string& text, DeckFault* fault) {
    using K = DeckFault::Kind;
    using P = DeckFault::Place;
    static const std::pair<const char*, P> kPlaces[] = {{"feed", P::Feed},     {"fed", P::Fed},
                                                        {"length", P::Length}, {"micr", P::Micr},
                                                        {"images", P::Images}, {"pocket", P::Pocket}};
    if (text.rfind("jam@", 0) == 0) {
        const size_t colon = text.find(':');
        uint32_t code = 0;
        // Codes 1 and 7 are a failed and a double feed, faults of their own.
        if (colon != std::string::npos && (!ParseCount(text.substr(colon + 1), 10, &code) || code < 2 || code == 7))
            return false;
        const std::string where = text.substr(4, colon == std::string::npos ? std::string::npos : colon - 4);
        for (const auto& [name, place] : kPlaces)
            if (where == name) {
                *fault = {K::Jam, place, 1};
                fault->jamError = static_cast<uint8_t>(code);
                return true;
            }
        return false;
    }
    if (text.rfind("feedfailure", 0) == 0) {
        uint32_t times = 1;
        if (text.size() > 11 && (text[11] != ':' || !ParseCount(text.substr(12), 10, &times))) return false;
        *fault = {K::FeedFailure, P::Feed, times};
        return true;
    }
    if (text.rfind("rearzero", 0) == 0) {
        uint32_t times = 5;
        if (text.size() > 8 && (text[8] != ':' || !ParseCount(text.substr(9), 10, &times))) return false;
        *fault = {K::RearIdZero, P::Rear, times};
        return true;
    }
    if (text == "lost@front") *fault = {K::LostSide, P::Front, 1};
    else if (text == "fullupfeeder") *fault = {K::FullUpFeeder, P::Feed, 1};
    else if (text == "lost@rear") *fault = {K::LostSide, P::Rear, 1};
    else if (text == "nomicr") *fault = {K::NoMicr, P::Micr, 1};
    else if (text == "doublefeed") *fault = {K::DoubleFeed, P::Feed, 1};
    else if (text == "fullpocket") *fault = {K::FullPocket, P::Pocket, 1};
    else if (text == "coveropen") *fault = {K::CoverOpen, P::Length, 1};
    else return false;
    return true;
}

// The comma-separated parts of a setting's value.
std::vector<std::string> CommaParts(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// "<lead>,<lift>" or "<lead>,<lift>,<trail>", in millimetres.
bool ParseOffset(const std::string& text, documents::TrackOffset* offset) {
    const std::vector<std::string> parts = CommaParts(text);
    if (parts.size() < 2 || parts.size() > 3) return false;
    *offset = documents::TrackOffset{};
    return ParseNumber(parts[0], 0, kMaxLeadMm, &offset->leadMm) &&
           ParseNumber(parts[1], 0, kMaxLiftMm, &offset->liftMm) &&
           (parts.size() == 2 || ParseNumber(parts[2], 0, kMaxLeadMm, &offset->trailMm));
}

// "<red>,<green>,<blue>": reflectances 0 to 1.
bool ParseColour(const std::string& text, documents::Colour* colour) {
    const std::vector<std::string> parts = CommaParts(text);
    if (parts.size() != colour->size()) return false;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!ParseNumber(parts[i], 0, 1, &(*colour)[i])) return false;
    return true;
}

// "<position>[,<position>...]": characters of the code line whose magnetic ink is smeared.
bool ParseDamage(const std::string& text, std::vector<codeline::Damage>* damage) {
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        uint32_t position = 0;
        if (!ParseCount(text.substr(start, comma - start), kMaxCodelinePosition, &position)) return false;
        damage->push_back({position, 0.35, 0.5, 1});
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Splits a deck line at blanks; a double-quoted part stays in its word, without its quotes.
// False for a quote that is not closed.
bool SplitWords(const std::string& line, std::vector<std::string>* words) {
    std::string word;
    bool quoted = false, any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words->push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words->push_back(word);
    return !quoted;
}

// A realistic document not scanned yet.
Document Describe(const documents::DocumentDescription& description) {
    Document d;
    d.kind = description.kind == documents::DocumentKind::Card ? Document::Kind::Card : Document::Kind::Cheque;
    d.description = std::make_shared<const documents::DocumentDescription>(description);
    return d;
}

constexpr uint32_t kPlainSideLines = 64;
// A placeholder side's columns: whole cycles of every colour mode (two, three and four lines)
// in whole groups of eight pixels.
constexpr uint32_t kPlaceholderColumnStep = 24;

// Noise of `lines` lines of `width` samples.
std::vector<uint8_t> Noise(size_t lines, uint32_t width, std::mt19937& random) {
    std::vector<uint8_t> bytes(lines * width);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// A placeholder's sides in the settings' line width: noise of whole colour cycles and the eight
// lines a side sends past its image.
// What the scanner reports of a side's lines: it counts them at its line rate along the track
// (300 lines per inch for 100 and 200 dpi in the slow working modes, 200 for 100 dpi in the
// fast one) and sends them at the resolution, so the count is the lines sent times the line
// rate over the resolution.
documents::NativeGeometry Reported(documents::NativeGeometry geometry, const documents::SideSettings& side) {
    if (side.linesPerInch && side.dpi && side.linesPerInch != side.dpi)
        geometry.lines = static_cast<uint16_t>(uint32_t{geometry.lines} * side.linesPerInch / side.dpi);
    return geometry;
}

// The sides are taken at the resolution along the track too.
documents::ScanSettings AtResolution(documents::ScanSettings settings) {
    settings.front.linesPerInch = settings.rear.linesPerInch = 0;
    return settings;
}

void ScanPlaceholder(Document& document, const documents::ScanSettings& settings) {
    std::mt19937 random(document.placeholderSeed);
    const uint32_t columns =
        (document.placeholderLines + kPlaceholderColumnStep - 1) / kPlaceholderColumnStep * kPlaceholderColumnStep;
    for (const bool front : {true, false}) {
        const documents::SideSettings& side = front ? settings.front : settings.rear;
        const uint32_t width = documents::LineWidth(side.dpi);
        if (width == 0 || !documents::IsColourMode(side.colourMode))
            throw std::invalid_argument("the scanner has no such acquisition");
        const uint32_t lines = columns + documents::kTrailingLines;
        (front ? document.front : document.rear) = Noise(lines, width, random);
        (front ? document.frontGeometry : document.rearGeometry) =
            Reported(documents::NativeGeometry{static_cast<uint16_t>(width), static_cast<uint16_t>(lines),
                                               static_cast<uint16_t>(width), static_cast<uint16_t>(side.colourMode)},
                     side);
    }
    document.scanned.front = settings.front;
    document.scanned.rear = settings.rear;
}

void Scan(Document& document, const documents::ScanSettings& settings) {
    if (document.plainSides) {
        const Document sides = MakeDocument(document.kind, kPlainSideLines, 0, document.description->seed);
        document.front = sides.front;
        document.rear = sides.rear;
        document.micr = documents::MagneticSamples(*document.description, settings.micr);
        document.frontGeometry =
            document.rearGeometry = {DocumentDeck::kLineBytes, kPlainSideLines, DocumentDeck::kLineBytes, 1};
        document.scanned = settings;
        return;
    }
    const RenderCache::Render scan = RenderCache::Instance().Scan(document.description, AtResolution(settings));
    document.front = scan->front.lines;
    document.rear = scan->rear.lines;
    document.micr = scan->micr;
    document.frontGeometry = Reported(scan->front.geometry, settings.front);
    document.rearGeometry = Reported(scan->rear.geometry, settings.rear);
    document.scanned = settings;
}

}  // namespace

Document MakeDocument(Document::Kind kind, uint32_t lines, uint32_t micrSamples, uint32_t seed) {
    std::mt19937 random(seed);
    Document d;
    d.kind = kind;
    d.placeholderLines = lines;
    d.placeholderSeed = seed;
    d.front = Noise(lines, DocumentDeck::kLineBytes, random);
    d.rear = Noise(lines, DocumentDeck::kLineBytes, random);
    d.frontGeometry =
        d.rearGeometry = {DocumentDeck::kLineBytes, static_cast<uint16_t>(lines), DocumentDeck::kLineBytes, 1};
    d.scanned.front.dpi = d.scanned.rear.dpi = 300;
    d.micr.resize(static_cast<size_t>(micrSamples) * 2);
    for (size_t i = 0; i < d.micr.size(); i += 2) {
        const uint16_t sample = static_cast<uint16_t>(32768 + static_cast<int>(random() % 2001) - 1000);
        d.micr[i] = static_cast<uint8_t>(sample);
        d.micr[i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    return d;
}

Document MakeDocument(const documents::DocumentDescription& description, const documents::ScanSettings& settings) {
    Document d = Describe(description);
    Scan(d, settings);
    return d;
}

void Rescan(Document& document, const documents::ScanSettings& settings) {
    if (document.description) {
        if (document.front.empty() || !(document.scanned == settings)) Scan(document, settings);
    } else if (document.placeholderLines &&
               !(document.scanned.front == settings.front && document.scanned.rear == settings.rear)) {
        ScanPlaceholder(document, settings);
    }
}

Document* DocumentDeck::Current() {
    if (documents_.empty()) return nullptr;
    if (documents_.front().description) Rescan(documents_.front(), settings_);
    return &documents_.front();
}

DocumentDeck DocumentDeck::FromSeed(uint32_t count, uint32_t seed) {
    DocumentDeck deck;
    for (uint32_t i = 0; i < count; ++i) {
        const codeline::Font font = (seed + i) % 3 == 2 ? codeline::Font::CMC7 : codeline::Font::E13B;
        deck.Add(Describe(documents::MakeCheque(font, seed + i)));
    }
    return deck;
}

DocumentDeck DocumentDeck::TakeCards() {
    DocumentDeck cards;
    cards.settings_ = settings_;
    std::deque<Document> rest;
    for (Document& d : documents_) (d.kind == Document::Kind::Card ? cards.documents_ : rest).push_back(std::move(d));
    documents_ = std::move(rest);
    return cards;
}

void LoadFeeders(DocumentDeck deck, DocumentDeck& cheques, DocumentDeck& cards) {
    cards = deck.TakeCards();
    cheques = std::move(deck);
}

Document DocumentDeck::TakeCurrent() {
    Rescan(documents_.front(), settings_);
    Document document = std::move(documents_.front());
    documents_.pop_front();
    // The next one is rendered while this one runs.
    if (!documents_.empty() && documents_.front().description && !documents_.front().plainSides)
        RenderCache::Instance().RenderAhead(documents_.front().description, AtResolution(settings_));
    return document;
}

std::optional<DocumentDeck> DocumentDeck::Parse(const std::string& text, uint32_t seed, std::string* error) {
    DocumentDeck deck;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const auto fail = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        std::vector<std::string> words;
        if (!SplitWords(line, &words)) return fail("unclosed quote");
        if (words.empty() || words[0][0] == '#') continue;
        const KindWord* kind = nullptr;
        for (const KindWord& k : kKinds)
            if (words[0] == k.word) kind = &k;
        if (!kind) return fail("unknown document kind \"" + words[0] + "\"");

        const uint32_t documentSeed = seed + static_cast<uint32_t>(deck.Size());
        std::optional<uint32_t> imageLines, samples;
        std::optional<codeline::Font> font;
        std::optional<std::string> codelineText;
        std::optional<double> tilt;
        std::optional<documents::TrackOffset> offset;
        std::optional<documents::Colour> paper;
        std::vector<codeline::Damage> damage;
        bool upsideDown = false;
        bool plain = false;
        DeckFault fault;
        documents::DefectRequest defects;
        bool anyDefect = false;
        std::string why;
        for (size_t w = 1; w < words.size(); ++w) {
            const std::string& word = words[w];
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
            uint32_t count = 0;
            double number = 0;
            documents::TrackOffset parsedOffset;
            documents::Colour parsedColour{};
            if (key == "lines" && ParseCount(value, kMaxLines, &count)) {
                imageLines = count;
            } else if (key == "micr" && ParseCount(value, kMaxMicrSamples, &count)) {
                samples = count;
            } else if (key == "font" && (value == "e13b" || value == "cmc7")) {
                font = value == "e13b" ? codeline::Font::E13B : codeline::Font::CMC7;
            } else if (key == "codeline" && eq != std::string::npos) {
                codelineText = value;
            } else if (key == "tilt" && ParseNumber(value, -kMaxTiltDegrees, kMaxTiltDegrees, &number)) {
                tilt = number;
            } else if (key == "offset" && ParseOffset(value, &parsedOffset)) {
                offset = parsedOffset;
            } else if (key == "paper" && ParseColour(value, &parsedColour)) {
                paper = parsedColour;
            } else if (key == "fault" && ParseFault(value, &fault)) {
            } else if (key == "damage" && ParseDamage(value, &damage)) {
            } else if (eq != std::string::npos && documents::ParseDefectSetting(key, value, &defects, &why)) {
                if (!why.empty()) return fail(why);
                anyDefect = true;
            } else if (word == "upsidedown") {
                upsideDown = true;
            } else if (word == "plain") {
                plain = true;
            } else {
                return fail("bad setting \"" + word + "\"");
            }
        }

        const Document::Kind placeholderKind =
            kind->kind == documents::DocumentKind::Card ? Document::Kind::Card : Document::Kind::Cheque;
        if (imageLines || samples) {
            if (font || codelineText || tilt || offset || paper || upsideDown || plain || !damage.empty() || anyDefect)
                return fail("lines= and micr= make a document of placeholder bytes, without other settings");
            Document placeholder = MakeDocument(placeholderKind, imageLines.value_or(kDefaultLines),
                                                samples.value_or(kDefaultMicrSamples), documentSeed);
            placeholder.fault = fault;
            deck.Add(std::move(placeholder));
            continue;
        }
        documents::DocumentDescription description =
            documents::DescribeDocument(kind->kind, font.value_or(codeline::Font::E13B), documentSeed);
        if (font) description.font = *font;
        if (codelineText) {
            description.codeline = *codelineText;
            for (const char c : description.codeline)
                if (c != ' ' && !codeline::HasGlyph(description.font, c))
                    return fail(std::string("the code-line font has no symbol '") + c + "'");
            if (!documents::CodelineFits(description)) return fail("the code line is longer than the document");
        }
        for (const codeline::Damage& d : damage)
            if (d.position >= description.codeline.size()) return fail("damage beyond the code line");
        description.micrDamage = damage;
        if (tilt) description.tiltDegrees = *tilt;
        if (offset) description.offset = *offset;
        if (paper)
            for (documents::Face* face : {&description.front, &description.rear})
                face->background = documents::Background{.paper = *paper, .gradientTo = *paper};
        description.upsideDown = upsideDown;
        if (!documents::ApplyImageDefects(defects, &description, &why)) return fail(why);
        Document described = Describe(description);
        described.fault = fault;
        described.plainSides = plain;
        deck.Add(std::move(described));
    }
    return deck;
}

}  // namespace sim
