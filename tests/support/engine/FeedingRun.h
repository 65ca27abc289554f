// How a feeding host runs a deck, whichever way it reaches the engine (its entries directly, or
// the API library): the documents, the settings of the run and the pocket chosen for each.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/settings/SettingsTestSupport.h"

#include "platform/wintypes.h"

namespace sorvel::test {

// A cheque of placeholder bytes: quick to feed.
inline constexpr const char* kPlaceholderCheque = "cheque lines=64 micr=640";

// `count` deck rows of `row`.
inline std::string Cheques(int count, const std::string& row = kPlaceholderCheque) {
    std::string deck;
    for (int i = 0; i < count; ++i) deck += row + "\n";
    return deck;
}

struct FeedingRun {
    uint8_t feedingMode = 0;         // 0 hopper, 1 hand drop
    bool hostChoosesPockets = true;  // false: one pocket in use, the scanner sorts by itself
    bool onePocket = false;          // one pocket in use, the host still asked for each
    uint32_t micrEnable = 1;
    DWORD frontFormat = 0;       // the front image's format (6 colour, 7-9 and 15 dropouts); 0 as set up
    bool noImages = false;       // no image of either side (a scanner that sends none on its bus)
    DWORD resolution = 0;        // every image's resolution in dpi; 0 as set up
    int documentsPerMinute = 0;  // the speed the host sets (request 115); 0 as below
    // Engine settings of the run, written before the device starts: very long documents
    // (EnableVLD, whose sides go in packets), and cards taken in true colour (JPEG of both
    // sides) with their sides in packets.
    bool veryLongDocuments = false;
    bool trueColourCards = false;
    // A second front image like the first, franked: each cheque passes the image sensors twice
    // (the franked front taken in the second pass), the host franking it at its downstream
    // options.
    bool frankedFront = false;
    // The front's one image franked: no front is taken before the franking (the host franks as
    // above).
    bool frankedFrontOnly = false;
    uint32_t frankingPosition = 20;                  // where the host franks (mm from the leading edge); 0 it does not
    static constexpr DWORD kFrankedImage = 0x10000;  // the format word's franked flag

    // The registry keys of the engine (its key `engineKey`) such a run adds to the placeholder
    // documents' setting.
    std::vector<RegKey> EngineSettings(const std::string& engineKey = kEngineKey) const {
        std::vector<RegValue> extended{{"IgnoreCropError", 1u}};
        if (veryLongDocuments) extended.push_back({"EnableVLD", 1u});
        std::vector<RegKey> keys{{engineKey + "\\Overrides\\Extended", extended}};
        if (trueColourCards) keys.push_back({engineKey + "\\Dravex", {{"PacketTransfer", 1u}}});
        return keys;
    }
    bool HasEngineSettings() const { return veryLongDocuments || trueColourCards; }
    // The card's processing parameters the run sets once the record is set (entry, value; in
    // this order): a JPEG of each side in true colour at 300 dpi, no second images.
    std::vector<std::pair<uint32_t, DWORD>> CardEntries() const {
        if (!trueColourCards) return {};
        constexpr uint32_t kFront1 = 7, kFront2 = 12, kRear1 = 17, kRear2 = 22;  // format; resolution +2, quality +4
        return {{kFront2, 0},      {kRear2, 0},      {kFront1 + 2, 300}, {kRear1 + 2, 300},
                {kFront1 + 4, 75}, {kRear1 + 4, 75}, {kFront1, 11},      {kRear1, 11}};
    }

    // The pockets in use: two unless the run keeps to one.
    uint32_t Pockets() const { return hostChoosesPockets && !onePocket ? 2 : 1; }
    // The run's speed: the one asked for, else, when the scanner sorts by itself, a speed above
    // the one that needs the host's decision (250): the fastest that the one byte of request 115
    // carries; 0 to leave the speed as set up.
    int MaxDocumentsPerMinute() const {
        if (documentsPerMinute) return documentsPerMinute;
        return hostChoosesPockets ? 0 : 255;
    }

    // The run's settings in the device's parameter record (the engine's or the API's, which
    // share their layout and names).
    template <typename Parameters>
    void Apply(Parameters& record) const {
        record.FeedingMode = feedingMode;
        record.MicrEnable = micrEnable;
        if (frontFormat) {
            record.ImgF1.Format = frontFormat;
            // The dropouts are bilevel G4 (with their threshold), colour is JPEG (its quality).
            record.ImgF1.Comp = frontFormat == 6 ? 75 : 4;
            // A second image of each side could not be made from every acquisition.
            record.ImgF2.Format = record.ImgR2.Format = 0;
        }
        if (frankedFront) {
            record.ImgF2 = record.ImgF1;
            record.ImgF2.Format |= kFrankedImage;
        }
        if (frankedFrontOnly) {
            record.ImgF1.Format |= kFrankedImage;
            record.ImgF2.Format = 0;
        }
        if (noImages)
            for (auto* image : {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2}) image->Format = 0;
        if (resolution)
            for (auto* image : {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2})
                image->Resolution = resolution;
    }
};

// The pocket the host chooses for `document` with `pockets` in use: pocket 1 for odd documents
// and 2 for even ones (with two pockets in use).
inline unsigned char PocketFor(uint32_t document, uint32_t pockets) {
    return static_cast<unsigned char>(pockets == 1 || document % 2 ? 1 : 2);
}

}  // namespace sorvel::test
