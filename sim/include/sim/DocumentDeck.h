// The documents a simulated scanner holds: what the acquired-data reads of each one return.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace sim {

struct Document {
    enum class Kind { Cheque, Card };
    Kind kind = Kind::Cheque;
    std::vector<uint8_t> front;  // native 8-bit lines of the front side
    std::vector<uint8_t> rear;
    std::vector<uint8_t> micr;  // 16-bit little-endian magnetic samples around 32768
};

// A deck is a list of documents, made from a seed or from a small text: one document per line,
// "cheque" or "card" followed by optional "lines=<n>" (image lines per side, 1280 bytes each)
// and "micr=<n>" (magnetic samples); blank lines and lines starting with '#' are skipped.
// The contents are filled from the seed, so that a deck reads back the same every time.
class SORVEL_EXPORT DocumentDeck {
public:
    static constexpr uint32_t kLineBytes = 1280;

    static DocumentDeck FromSeed(uint32_t count, uint32_t seed);
    // Null with `error` set on a line it does not understand.
    static std::optional<DocumentDeck> Parse(const std::string& text, uint32_t seed, std::string* error);

    size_t Size() const { return documents_.size(); }
    // The document in the track (the first one); null when the deck is empty.
    const Document* Current() const { return documents_.empty() ? nullptr : &documents_.front(); }
    void Add(Document document) { documents_.push_back(std::move(document)); }

private:
    std::deque<Document> documents_;
};

// A document of the given kind and sizes, its contents drawn from `seed`.
SORVEL_EXPORT Document MakeDocument(Document::Kind kind, uint32_t lines, uint32_t micrSamples, uint32_t seed);

}  // namespace sim
