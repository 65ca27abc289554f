// The simulator's deck reader on any text: it gives a deck or an error, and the first document
// of a deck it gives is made and scanned as the scanner would take it.
#include <string>

#include "sim/DocumentDeck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<sim::DocumentDeck> deck = sim::DocumentDeck::Parse(text, 7, &error);
    if (deck && deck->Size() > 0) deck->Current();
    return 0;
}
