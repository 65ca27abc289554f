// Decks of simulated documents, from a seed or from a small text.
#include "sim/DocumentDeck.h"

#include <random>
#include <sstream>

namespace sim {

namespace {

constexpr uint32_t kDefaultLines = 600;
constexpr uint32_t kDefaultMicrSamples = 6000;
constexpr uint32_t kMaxLines = 5000;
constexpr uint32_t kMaxMicrSamples = 20000;

bool ParseCount(const std::string& text, uint32_t max, uint32_t* value) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = static_cast<uint32_t>(std::stoul(text));
    return *value <= max;
}

}  // namespace

Document MakeDocument(Document::Kind kind, uint32_t lines, uint32_t micrSamples, uint32_t seed) {
    std::mt19937 random(seed);
    Document d;
    d.kind = kind;
    d.front.resize(static_cast<size_t>(lines) * DocumentDeck::kLineBytes);
    d.rear.resize(d.front.size());
    for (uint8_t& b : d.front) b = static_cast<uint8_t>(random());
    for (uint8_t& b : d.rear) b = static_cast<uint8_t>(random());
    d.micr.resize(static_cast<size_t>(micrSamples) * 2);
    for (size_t i = 0; i < d.micr.size(); i += 2) {
        const uint16_t sample = static_cast<uint16_t>(32768 + static_cast<int>(random() % 2001) - 1000);
        d.micr[i] = static_cast<uint8_t>(sample);
        d.micr[i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    return d;
}

DocumentDeck DocumentDeck::FromSeed(uint32_t count, uint32_t seed) {
    DocumentDeck deck;
    for (uint32_t i = 0; i < count; ++i)
        deck.Add(MakeDocument(Document::Kind::Cheque, kDefaultLines, kDefaultMicrSamples, seed + i));
    return deck;
}

std::optional<DocumentDeck> DocumentDeck::Parse(const std::string& text, uint32_t seed, std::string* error) {
    DocumentDeck deck;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string kindWord;
        if (!(words >> kindWord) || kindWord[0] == '#') continue;
        const auto fail = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        Document::Kind kind;
        if (kindWord == "cheque")
            kind = Document::Kind::Cheque;
        else if (kindWord == "card")
            kind = Document::Kind::Card;
        else
            return fail("unknown document kind \"" + kindWord + "\"");
        uint32_t imageLines = kDefaultLines;
        uint32_t samples = kDefaultMicrSamples;
        for (std::string word; words >> word;) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
            if (key == "lines" && ParseCount(value, kMaxLines, &imageLines)) continue;
            if (key == "micr" && ParseCount(value, kMaxMicrSamples, &samples)) continue;
            return fail("bad setting \"" + word + "\"");
        }
        deck.Add(MakeDocument(kind, imageLines, samples, seed + static_cast<uint32_t>(deck.Size())));
    }
    return deck;
}

}  // namespace sim
