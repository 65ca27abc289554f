// The documents a simulated scanner holds: what the acquired-data reads of each one return.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/DocumentScan.h"
#include "platform/wintypes.h"

namespace sim {

// What goes wrong with a document on its way, and where.
struct DeckFault {
    enum class Kind {
        None,
        Jam,
        DoubleFeed,
        FeedFailure,
        FullUpFeeder,
        FullPocket,
        CoverOpen,
        LostSide,
        NoMicr,
        RearIdZero
    };
    enum class Place { Feed, Fed, Length, Micr, Images, Pocket, Front, Rear };
    Kind kind = Kind::None;
    Place place = Place::Feed;
    // FeedFailure: the feed attempts that fail; RearIdZero: the reads of its rear image's
    // document that answer 0.
    uint32_t times = 1;
    // Jam: the error code its scanner reports for it, 2 to 6 or 8 to 10 (0: the scanner's own).
    uint8_t jamError = 0;
};

struct Document {
    enum class Kind { Cheque, Card };
    Kind kind = Kind::Cheque;
    std::vector<uint8_t> front;  // the front side's scan lines, as the scanner sends them
    std::vector<uint8_t> rear;
    std::vector<uint8_t> micr;  // 16-bit little-endian magnetic samples around 32768
    // A realistic document: what it shows, the settings its sides and samples were made with
    // and the geometry each side reports; its bytes stay empty until it is scanned. Null for a
    // document of placeholder bytes.
    std::shared_ptr<const documents::DocumentDescription> description;
    documents::ScanSettings scanned;
    documents::NativeGeometry frontGeometry;
    documents::NativeGeometry rearGeometry;
    DeckFault fault;
    // A realistic document whose sides are placeholder bytes: only its magnetic samples follow
    // its description (quick runs about code lines).
    bool plainSides = false;
    // A document of placeholder bytes: the image lines of each side it was made with and the
    // seed of its noise. Scanned with settings, its sides are that noise in the settings' line
    // width, their columns whole colour cycles.
    uint32_t placeholderLines = 0;
    uint32_t placeholderSeed = 0;
};

// A deck is a list of documents, made from a seed or from a small text: one document per line,
// blank lines and lines starting with '#' skipped. A line names the kind, "cheque", "card",
// "page" (a full page of print) or "blank" (a blank page), then optional settings (a scanner
// takes cards from its card feeder, LoadFeeders):
//   font=e13b|cmc7        the cheque's code-line font (E-13B unless given)
//   codeline="<text>"     the code line as printed, in the font's symbols and spaces
//   tilt=<degrees>        turned counter-clockwise as the front is looked at, -10 to 10
//   offset=<lead>,<lift>[,<trail>]  millimetres of track before the document, under its
//                         lowest point and after it
//   paper=<r>,<g>,<b>     both faces' paper of one even colour: its reflectances of red,
//                         green and blue light, 0 to 1
//   upsidedown            fed turned half round
//   plain                 the sides are placeholder bytes; the magnetic samples as described
//   damage=<n>[,<n>...]   the magnetic ink of these code-line characters (0 the first) smeared,
//                         so that the recogniser rejects them
//   lines=<n> micr=<n>    a document of placeholder bytes instead: n image lines per side of
//                         1280 bytes and n magnetic samples
//   fault=<what>          jam@feed|fed|length|micr|images|pocket[:code] (the jam's error code,
//                         2-6 or 8-10), doublefeed, feedfailure[:n]
//                         (n attempts fail), fullupfeeder (the feeder is overfilled: no
//                         retry), fullpocket (its pocket is full once it arrives), coveropen
//                         (opened when its length is measured, until the operator closes it),
//                         lost@front|rear (the side's image read fails), nomicr (the magnetic
//                         signal never comes), rearzero[:n] (its rear image's document reads
//                         as 0, n times, 5 unless given)
//   size=, frame=, fade=, exposure=, noise=, blur=, streak=, corner=, notch=, carbon=,
//   rearshort=, specks=, piggyback=   what spoils the document's images (ParseDefectSetting
//                         in documents/ImageDefects.h)
// Everything not given is drawn from the seed, so that a deck reads back the same every time.
// A realistic document is scanned when it becomes the current one, with the deck's settings.
class SORVEL_EXPORT DocumentDeck {
public:
    static constexpr uint32_t kLineBytes = 1280;

    // Realistic cheques, E-13B and CMC-7 (every third), each with its own seed.
    static DocumentDeck FromSeed(uint32_t count, uint32_t seed);
    // Null with `error` set on a line it does not understand.
    static std::optional<DocumentDeck> Parse(const std::string& text, uint32_t seed, std::string* error);

    size_t Size() const { return documents_.size(); }
    // The document in the track (the first one), a realistic one scanned with the deck's
    // settings; null when the deck is empty.
    Document* Current();
    // The same as it was last scanned.
    const Document* Current() const { return documents_.empty() ? nullptr : &documents_.front(); }
    // The document `index` places behind the current one, as it was last scanned (a realistic
    // document not yet current has only its description); index below Size().
    const Document& At(size_t index) const { return documents_.at(index); }
    void Add(Document document) { documents_.push_back(std::move(document)); }
    // Takes the cards out of the deck, in their order, as a deck of their own.
    DocumentDeck TakeCards();
    // Takes the current document out of the deck (into the track), scanned with the deck's
    // settings; the deck must not be empty.
    Document TakeCurrent();

    // The acquisition the scanner was set to: realistic documents are scanned with it from the
    // next Current() on (both sides 200 dpi grey until set).
    void SetScanSettings(const documents::ScanSettings& settings) { settings_ = settings; }
    const documents::ScanSettings& Settings() const { return settings_; }

private:
    std::deque<Document> documents_;
    documents::ScanSettings settings_;
};

// Splits a deck between a scanner's feeders: cards into `cards`, the rest into `cheques`, each
// in the deck's order.
SORVEL_EXPORT void LoadFeeders(DocumentDeck deck, DocumentDeck& cheques, DocumentDeck& cards);

// A document of the given kind and sizes, its contents drawn from `seed`.
SORVEL_EXPORT Document MakeDocument(Document::Kind kind, uint32_t lines, uint32_t micrSamples, uint32_t seed);
// A realistic document scanned with `settings`; throws std::invalid_argument for settings the
// scanner does not have.
SORVEL_EXPORT Document MakeDocument(const documents::DocumentDescription& description,
                                    const documents::ScanSettings& settings = {});
// Scans a realistic document's sides and samples when it has none yet or was scanned with other
// settings, and a placeholder document's sides when its settings differ; a document of given
// bytes stays as it is. Throws as MakeDocument does.
SORVEL_EXPORT void Rescan(Document& document, const documents::ScanSettings& settings);

}  // namespace sim
