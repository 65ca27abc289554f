// Virtual endorsement: up to eight areas of a document's rear image, each with its rectangle,
// unit, font, colour, alignment and rotation, and per document a text or a bitmap file for each,
// drawn into the image in place of ink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/font.h"

namespace print {

inline constexpr uint32_t kEndorsementAreas = 8;

// Area property types.
enum EndorsementProperty : uint32_t {
    kAreaRectangle = 0,
    kAreaUnit = 1,
    kAreaFont = 2,
    kAreaColour = 3,
    kAreaFlags = 4,
    kAreaRotation = 5,
};

// Flags: 1 left, 2 centre, 4 right, 8 word wrap.
inline constexpr int32_t kEndorseLeft = 1;
inline constexpr int32_t kEndorseCentre = 2;
inline constexpr int32_t kEndorseRight = 4;
inline constexpr int32_t kEndorseWordWrap = 8;

struct EndorsementRectangle {
    int32_t left, top, right, bottom;
};

// The rectangle: left and right are distances from the image's left and right edges, top and
// bottom heights above its bottom edge. A negative right: the area starts that far from the
// right edge and runs to it; a negative left: the area runs from the margin to that distance from
// the left edge.
struct VirtualEndorsementArea {
    EndorsementRectangle rectangle{};
    int32_t unit = 1;     // 0 millimetres, 1 thousandths of an inch
    LOGFONTA font{};      // height in points
    uint32_t colour = 0;  // 0x00BBGGRR
    int32_t flags = kEndorseCentre;
    int32_t rotation = 0;  // quarter turns, counter-clockwise
};

// A document's data for one area, as the host gives it.
struct VirtualEndorsementData {
    uint32_t documentId = 0;
    uint32_t reserved = 0;
    const char* text = nullptr;
    uint32_t bitmapSource = 0;  // 0: `bitmap` names a BMP file
    const char* bitmap = nullptr;
};

// Where an area lies in an image, in pixels, rows from the top: columns x0..x1, rows y0..y1.
struct EndorsementPlacement {
    int x0, y0, x1, y1;
};

class CVirtualEndorsement {
public:
    explicit CVirtualEndorsement(uint32_t logTag);
    virtual ~CVirtualEndorsement() = default;
    // Takes the other's areas; the data slots start empty.
    CVirtualEndorsement& operator=(const CVirtualEndorsement& other);
    CVirtualEndorsement(const CVirtualEndorsement&) = delete;

    static LOGFONTA DefaultFont();

    // `value` holds the property's record (four int32 for the rectangle, a font record, or one
    // 32-bit value). False for an area above 7, a type above 5 or an invalid value, which leaves
    // the previous one.
    bool SetAreaProperty(uint32_t area, uint32_t type, const void* value);
    bool GetAreaProperty(uint32_t area, uint32_t type, void* out) const;
    static bool IsValidAreaProperty(uint32_t type, const void* value);
    const VirtualEndorsementArea& Area(uint32_t area) const { return areas_[area % kEndorsementAreas]; }

    // False for an area above 7, no data, or a bitmap source other than a file.
    bool SetData(uint32_t area, const VirtualEndorsementData* data);
    uint32_t DocumentId(uint32_t area) const { return slots_[area % kEndorsementAreas].documentId; }

    // Lengths of the area's unit to pixels at `dpi`.
    static int UnitsToDots(int32_t value, int32_t unit, int dpi);
    static EndorsementPlacement Place(const EndorsementRectangle& dots, int width, int height, int margin);

    // Draw into a packed DIB of `size` bytes (8, 24 or 32 bits; the header, palette and bits must
    // lie within the size). DrawAreaText: true also when the area has no text. DrawAreaBitmap:
    // true when a bitmap was drawn.
    bool DrawAreaText(uint8_t* image, size_t size, uint32_t area) const;
    bool DrawAreaBitmap(uint8_t* image, size_t size, uint32_t area) const;

private:
    struct Slot {
        uint32_t documentId = 0;
        std::string text;
        bool hasText = false;
        uint32_t bitmapSource = 0;
        std::string bitmap;
        bool hasBitmap = false;
    };
    uint32_t logTag_;
    std::array<VirtualEndorsementArea, kEndorsementAreas> areas_;
    std::array<Slot, kEndorsementAreas> slots_;
};

}  // namespace print
