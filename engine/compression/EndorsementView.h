// The compression thread's view of one virtual-endorsement entry of a family's printer: it
// draws the entry's areas into the image it is given, sized from the image's own header, and
// keeps the entry while it draws.
#pragma once

#include <memory>
#include <utility>

#include "compression/DocumentWaits.h"
#include "imaging/Dib.h"

namespace compression {

template <typename Entry>
class EndorsementView final : public IVirtualEndorsement {
public:
    explicit EndorsementView(std::shared_ptr<const Entry> entry) : entry_(std::move(entry)) {}
    void DrawAreaBitmap(int area, BYTE* dib) override {
        entry_->DrawAreaBitmap(dib, imaging::PackedDibSize(dib), static_cast<uint32_t>(area));
    }
    void DrawAreaText(int area, BYTE* dib) override {
        entry_->DrawAreaText(dib, imaging::PackedDibSize(dib), static_cast<uint32_t>(area));
    }
    const Entry* Get() const { return entry_.get(); }

private:
    std::shared_ptr<const Entry> entry_;
};

}  // namespace compression
