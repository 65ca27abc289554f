// Session table.
#include "OcrMng.h"

#include <new>

#include "ClassLabels.h"
#include "OcrB.h"
#include "OcrCMC7.h"
#include "OcrE13B.h"

namespace varnek {

namespace {

std::unique_ptr<COcr> ReaderFor(int font) {
    switch (font) {
        case kFontE13B: return std::make_unique<COcrE13B>();
        case kFontCMC7: return std::make_unique<COcrCMC7>();
        case kFontOcrBAlpha: return std::make_unique<COcrBAlpha>();
        case kFontOcrBNumeric: return std::make_unique<COcrBNumeric>();
        default: return nullptr;
    }
}

}  // namespace

int COcrMng::Open(int font) {
    for (const auto& session : sessions_)
        if (session && session->type == font) {
            ++session->references;
            return session->id;
        }
    std::unique_ptr<COcr> reader;
    try {
        reader = ReaderFor(font);
    } catch (const std::bad_alloc&) {
        // The session is made without a reader.
    }
    try {
        auto session = std::make_unique<COcrEngine>(std::move(reader), font, next_handle_);
        const int handle = next_handle_++;
        for (auto& slot : sessions_)
            if (!slot) {
                slot = std::move(session);
                return handle;
            }
        sessions_.push_back(std::move(session));
        return handle;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void COcrMng::Close(int handle) {
    for (auto& slot : sessions_)
        if (slot && slot->id == handle) {
            if (slot->references > 0) {
                --slot->references;
            } else {
                slot.reset();
            }
            return;
        }
}

COcrEngine* COcrMng::Find(int handle) const {
    for (const auto& slot : sessions_)
        if (slot && slot->id == handle) return slot.get();
    return nullptr;
}

COcr* COcrMng::Reader(int handle) const {
    const COcrEngine* session = Find(handle);
    return session ? session->recogniser.get() : nullptr;
}

}  // namespace varnek
