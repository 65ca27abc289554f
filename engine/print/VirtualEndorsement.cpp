// Virtual endorsement areas and their drawing into a packed DIB.
#include "print/VirtualEndorsement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/EventLogger.h"
#include "imaging/Dib.h"
#include "print/PrintBitmap.h"
#include "text/TextBox.h"
#include "text/TextFont.h"

namespace print {

namespace {

constexpr int32_t kMarginThousandths = 150;
constexpr int kGuiFontHeight = -11;  // the stand-in when an area's font can't be made

// A packed DIB whose header, palette and rows were checked against its size; pixels are read
// and written as 0x00BBGGRR, rows counted from the top.
class DibCanvas {
public:
    static std::optional<DibCanvas> Open(const uint8_t* dib, size_t size) {
        if (dib == nullptr || size < imaging::kDibHeaderSize) return std::nullopt;
        DibCanvas c;
        c.header_ = imaging::ReadDibHeader(dib);
        const imaging::BitmapInfoHeader& h = c.header_;
        const uint16_t bits = h.bitCount;
        if (h.size < imaging::kDibHeaderSize || h.size > size || h.width <= 0 || h.height == 0 ||
            h.height < -(1 << 30) || h.compression != 0 ||
            !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
            return std::nullopt;
        c.height_ = h.height < 0 ? -h.height : h.height;
        c.topDown_ = h.height < 0;
        c.colours_ = bits <= 8 ? (h.colorsUsed != 0 ? h.colorsUsed : size_t{1} << bits) : 0;
        if (c.colours_ > 256) return std::nullopt;
        c.palette_ = dib + h.size;
        const size_t offset = h.size + c.colours_ * 4;
        c.stride_ = (static_cast<size_t>(h.width) * bits + 31) / 32 * 4;
        if (offset > size || c.stride_ * static_cast<size_t>(c.height_) > size - offset) return std::nullopt;
        c.bits_ = const_cast<uint8_t*>(dib) + offset;
        return c;
    }

    int Width() const { return header_.width; }
    int Height() const { return height_; }
    int DpiX() const { return static_cast<int>(static_cast<int64_t>(header_.xPelsPerMeter) * 100 / 3937); }
    int DpiY() const { return static_cast<int>(static_cast<int64_t>(header_.yPelsPerMeter) * 100 / 3937); }
    bool Writable() const { return header_.bitCount >= 8; }

    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = Row(y);
        switch (header_.bitCount) {
            case 1: return PaletteColour(p[x / 8] >> (7 - x % 8) & 1);
            case 4: return PaletteColour(p[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0xF);
            case 8: return PaletteColour(p[x]);
            default: {
                const uint8_t* q = p + static_cast<size_t>(x) * (header_.bitCount / 8);
                return q[0] << 16 | q[1] << 8 | q[2];
            }
        }
    }

    // Grey images take the colour's luminance as their palette index.
    void SetPixel(int x, int y, uint32_t colour) {
        uint8_t* p = Row(y);
        const uint8_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
        if (header_.bitCount == 8) {
            p[x] = static_cast<uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
            return;
        }
        uint8_t* q = p + static_cast<size_t>(x) * (header_.bitCount / 8);
        q[0] = b;
        q[1] = g;
        q[2] = r;
    }

private:
    const uint8_t* Row(int y) const {
        return bits_ + (topDown_ ? static_cast<size_t>(y) : static_cast<size_t>(height_ - 1 - y)) * stride_;
    }
    uint8_t* Row(int y) { return const_cast<uint8_t*>(static_cast<const DibCanvas*>(this)->Row(y)); }
    uint32_t PaletteColour(size_t index) const {
        if (index >= colours_) return 0;
        const uint8_t* q = palette_ + index * 4;
        return q[0] << 16 | q[1] << 8 | q[2];
    }

    imaging::BitmapInfoHeader header_;
    int height_ = 0;
    bool topDown_ = false;
    size_t colours_ = 0;
    size_t stride_ = 0;
    const uint8_t* palette_ = nullptr;
    uint8_t* bits_ = nullptr;
};

// The area's placement in the canvas, clipped to it; null when nothing of it is left.
std::optional<EndorsementPlacement> PlaceIn(const DibCanvas& canvas, const VirtualEndorsementArea& a) {
    const int dpiX = canvas.DpiX(), dpiY = canvas.DpiY();
    const EndorsementRectangle dots{CVirtualEndorsement::UnitsToDots(a.rectangle.left, a.unit, dpiX),
                                    CVirtualEndorsement::UnitsToDots(a.rectangle.top, a.unit, dpiY),
                                    CVirtualEndorsement::UnitsToDots(a.rectangle.right, a.unit, dpiX),
                                    CVirtualEndorsement::UnitsToDots(a.rectangle.bottom, a.unit, dpiY)};
    const int margin = CVirtualEndorsement::UnitsToDots(kMarginThousandths, 1, dpiX);
    EndorsementPlacement p = CVirtualEndorsement::Place(dots, canvas.Width(), canvas.Height(), margin);
    p.x0 = std::max(p.x0, 0);
    p.y0 = std::max(p.y0, 0);
    p.x1 = std::min(p.x1, canvas.Width() - 1);
    p.y1 = std::min(p.y1, canvas.Height() - 1);
    if (p.x1 < p.x0 || p.y1 < p.y0) return std::nullopt;
    return p;
}

}  // namespace

LOGFONTA CVirtualEndorsement::DefaultFont() {
    LOGFONTA f{};
    f.lfHeight = 10;
    f.lfWeight = 600;
    std::strcpy(f.lfFaceName, "Arial");
    return f;
}

CVirtualEndorsement::CVirtualEndorsement(uint32_t logTag) : logTag_(logTag) {
    for (VirtualEndorsementArea& a : areas_) a.font = DefaultFont();
    areas_[0].rectangle = {0, 4250, -1500, 625};
    areas_[0].rotation = 3;
    areas_[1].rectangle = {3000, 2750, 1500, 625};
    areas_[2].rectangle = {-3000, 4250, 0, 625};
}

CVirtualEndorsement& CVirtualEndorsement::operator=(const CVirtualEndorsement& other) {
    if (this == &other) return *this;
    areas_ = other.areas_;
    slots_ = {};
    return *this;
}

bool CVirtualEndorsement::IsValidAreaProperty(uint32_t type, const void* value) {
    if (value == nullptr) return false;
    int32_t number = 0;
    if (type != kAreaRectangle && type != kAreaFont) std::memcpy(&number, value, sizeof number);
    switch (type) {
        case kAreaRectangle: {
            EndorsementRectangle r;
            std::memcpy(&r, value, sizeof r);
            if (r.top < r.bottom) return false;
            return r.right < 0 ? r.left == 0 : (r.left >= 0 || r.right == 0);
        }
        case kAreaUnit: return static_cast<uint32_t>(number) < 2;
        case kAreaFont: {
            LOGFONTA f;
            std::memcpy(&f, value, sizeof f);
            return f.lfHeight > 0 && f.lfEscapement == 0 && f.lfOrientation == 0 && f.lfFaceName[0] != '\0';
        }
        case kAreaColour: return true;
        case kAreaFlags: return static_cast<uint32_t>(number) <= 15;
        case kAreaRotation: return static_cast<uint32_t>(number) <= 3;
        default: return false;
    }
}

bool CVirtualEndorsement::SetAreaProperty(uint32_t area, uint32_t type, const void* value) {
    LOG_LINE(logTag_, LOG_CALL, "--VE SetAreaProperty(%u,%u,0x%08X)", area, type,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
    if (area >= kEndorsementAreas || !IsValidAreaProperty(type, value)) return false;
    VirtualEndorsementArea& a = areas_[area];
    switch (type) {
        case kAreaRectangle:
            std::memcpy(&a.rectangle, value, sizeof a.rectangle);
            LOG_LINE(logTag_, LOG_CALL, "--VE Area = (%d,%d,%d,%d)", a.rectangle.left, a.rectangle.right,
                     a.rectangle.top, a.rectangle.bottom);
            break;
        case kAreaUnit:
            std::memcpy(&a.unit, value, sizeof a.unit);
            LOG_LINE(logTag_, LOG_CALL, "--VE Unit = %u", static_cast<uint32_t>(a.unit));
            break;
        case kAreaFont:
            std::memcpy(&a.font, value, sizeof a.font);
            a.font.lfFaceName[LF_FACESIZE - 1] = '\0';
            LOG_LINE(logTag_, LOG_CALL, "--VE Font = (%s,%d,%d)", a.font.lfFaceName, a.font.lfHeight, a.font.lfWeight);
            break;
        case kAreaColour:
            std::memcpy(&a.colour, value, sizeof a.colour);
            LOG_LINE(logTag_, LOG_CALL, "--VE Clr = 0x%08X", a.colour);
            break;
        case kAreaFlags:
            std::memcpy(&a.flags, value, sizeof a.flags);
            LOG_LINE(logTag_, LOG_CALL, "--VE Flags = 0x%08X", static_cast<uint32_t>(a.flags));
            break;
        default:
            std::memcpy(&a.rotation, value, sizeof a.rotation);
            LOG_LINE(logTag_, LOG_CALL, "--VE Rotation = %u", static_cast<uint32_t>(a.rotation));
            break;
    }
    return true;
}

bool CVirtualEndorsement::GetAreaProperty(uint32_t area, uint32_t type, void* out) const {
    if (area >= kEndorsementAreas || type > kAreaRotation || out == nullptr) return false;
    const VirtualEndorsementArea& a = areas_[area];
    switch (type) {
        case kAreaRectangle: std::memcpy(out, &a.rectangle, sizeof a.rectangle); break;
        case kAreaUnit: std::memcpy(out, &a.unit, sizeof a.unit); break;
        case kAreaFont: std::memcpy(out, &a.font, sizeof a.font); break;
        case kAreaColour: std::memcpy(out, &a.colour, sizeof a.colour); break;
        case kAreaFlags: std::memcpy(out, &a.flags, sizeof a.flags); break;
        default: std::memcpy(out, &a.rotation, sizeof a.rotation); break;
    }
    return true;
}

bool CVirtualEndorsement::SetData(uint32_t area, const VirtualEndorsementData* data) {
    LOG_LINE(logTag_, LOG_CALL, "--VE SetData(%u,0x%08X)", area,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
    if (area >= kEndorsementAreas || data == nullptr || data->bitmapSource != 0) return false;
    Slot& slot = slots_[area];
    slot.documentId = data->documentId;
    slot.hasText = data->text != nullptr && data->text[0] != '\0';
    slot.text = slot.hasText ? data->text : "";
    slot.bitmapSource = data->bitmapSource;
    slot.hasBitmap = data->bitmap != nullptr && data->bitmap[0] != '\0';
    slot.bitmap = slot.hasBitmap ? data->bitmap : "";
    // The endorsement's words stay out of the log: only their length is written.
    if (slot.hasText) LOG_LINE(logTag_, LOG_CALL, "--VE Text (%zu characters)", slot.text.size());
    if (slot.hasBitmap) LOG_LINE(logTag_, LOG_CALL, "--VE Bmp %s", slot.bitmap.c_str());
    return true;
}

int CVirtualEndorsement::UnitsToDots(int32_t value, int32_t unit, int dpi) {
    if (unit == 1) return static_cast<int>(static_cast<int64_t>(value) * dpi / 1000);
    if (unit == 0) return static_cast<int>(value * dpi / 25.4);
    return 0;
}

EndorsementPlacement CVirtualEndorsement::Place(const EndorsementRectangle& d, int width, int height, int margin) {
    EndorsementPlacement p{};
    if (d.right < 0) {
        p.x0 = std::max(width + d.right - 2, 0);
        p.x1 = width - 1;
    } else if (d.left < 0) {
        p.x0 = margin - 1;
        p.x1 = std::min(-d.left - 1, width - 1);
    } else {
        p.x1 = std::max(width - d.right - 1, 0);
        p.x0 = std::min(p.x1, std::max(margin, d.left) - 1);
    }
    p.y0 = std::max(height - d.top - 1, 0);
    p.y1 = height - d.bottom - 1;
    if (p.y1 < 0) p.y1 = height - 1;
    return p;
}

bool CVirtualEndorsement::DrawAreaText(uint8_t* image, size_t size, uint32_t area) const {
    if (area >= kEndorsementAreas) return false;
    const Slot& slot = slots_[area];
    if (!slot.hasText) return true;
    std::optional<DibCanvas> canvas = DibCanvas::Open(image, size);
    if (!canvas || !canvas->Writable()) return false;
    const VirtualEndorsementArea& a = areas_[area];
    const std::optional<EndorsementPlacement> p = PlaceIn(*canvas, a);
    if (!p) return true;
    LOGFONTA font = a.font;
    font.lfHeight = canvas->DpiX() * 100 / 72 * a.font.lfHeight / 100;
    std::unique_ptr<text::TextFont> made = font.lfHeight > 0 ? text::TextFont::Create(font) : nullptr;
    if (made == nullptr) {
        LOGFONTA gui{};
        gui.lfHeight = kGuiFontHeight;
        made = text::TextFont::Create(gui);
        if (made == nullptr) return false;
    }
    // The box as the text sees it: turned back by the rotation.
    const int boxWidth = p->x1 - p->x0, boxHeight = p->y1 - p->y0;
    const bool sideways = a.rotation % 2 == 1;
    text::MonoSurface box(sideways ? boxHeight : boxWidth, sideways ? boxWidth : boxHeight);
    text::BoxFormat format;
    format.alignment = (a.flags & kEndorseLeft) != 0     ? text::Alignment::Left
                       : (a.flags & kEndorseCentre) != 0 ? text::Alignment::Centre
                       : (a.flags & kEndorseRight) != 0  ? text::Alignment::Right
                                                         : text::Alignment::Left;
    format.wordBreak = (a.flags & kEndorseWordWrap) != 0;
    text::DrawTextInBox(*made, box, slot.text, format);
    LOG_LINE(logTag_, LOG_CALL, "--VE AreaID: %u, Text of %zu characters", area, slot.text.size());
    const text::MonoSurface turned = box.Rotated(a.rotation);
    for (int v = 0; v < turned.Height(); ++v)
        for (int u = 0; u < turned.Width(); ++u)
            if (turned.Ink(u, v)) canvas->SetPixel(p->x0 + u, p->y0 + v, a.colour);
    return true;
}

bool CVirtualEndorsement::DrawAreaBitmap(uint8_t* image, size_t size, uint32_t area) const {
    if (area >= kEndorsementAreas) return false;
    const Slot& slot = slots_[area];
    if (!slot.hasBitmap) return false;
    std::optional<DibCanvas> canvas = DibCanvas::Open(image, size);
    if (!canvas || !canvas->Writable()) return false;
    const std::vector<uint8_t> file = ReadBmpFileDib(slot.bitmap);
    const std::optional<DibCanvas> source = DibCanvas::Open(file.data(), file.size());
    LOG_LINE(logTag_, LOG_CALL, "--VE AreaID: %u, Bmp(%s, 0x%08X, %u)", area, slot.bitmap.c_str(),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file.data())), static_cast<uint32_t>(errno));
    if (!source) return false;
    const std::optional<EndorsementPlacement> p = PlaceIn(*canvas, areas_[area]);
    if (!p) return false;
    const int imageDpiX = std::max(1, canvas->DpiX()), imageDpiY = std::max(1, canvas->DpiY());
    const int bitmapDpiX = source->DpiX() > 0 ? source->DpiX() : imageDpiX;
    const int bitmapDpiY = source->DpiY() > 0 ? source->DpiY() : imageDpiY;
    const double sx = static_cast<double>(imageDpiX) / bitmapDpiX, sy = static_cast<double>(imageDpiY) / bitmapDpiY;
    const int width = std::min(p->x1 - p->x0, static_cast<int>(source->Width() * sx - 1)) + 1;
    const int height = std::min(p->y1 - p->y0, static_cast<int>(source->Height() * sy - 1)) + 1;
    if (width <= 0 || height <= 0) return false;
    // Ink darkens, paper leaves the image as it was: each colour ANDed with the bitmap's.
    for (int dy = 0; dy < height; ++dy) {
        const int y = std::min(source->Height() - 1, static_cast<int>(dy / sy));
        for (int dx = 0; dx < width; ++dx) {
            const int x = std::min(source->Width() - 1, static_cast<int>(dx / sx));
            const int tx = p->x0 + dx, ty = p->y0 + dy;
            canvas->SetPixel(tx, ty, canvas->Pixel(tx, ty) & source->Pixel(x, y));
        }
    }
    return true;
}

}  // namespace print
