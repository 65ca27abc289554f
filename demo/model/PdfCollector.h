// A device page's documents that wait for their PDF: the front image, the rear image and the
// code line of each, as the events bring them, until every part the page asks for is there.
// Keyed by document id and kept per page, so that two scanners (both numbering from 1) never
// share an entry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/DeviceApi.h"

namespace demo {

class CPdfCollector {
public:
    // Which parts a PDF holds (the cheque block's "Add to PDF" flags).
    struct Parts {
        bool front = false;
        bool rear = false;
        bool codeline = false;
    };

    // Each returns true when it took the part: the part is wanted and, for an image, its format
    // can go into a PDF.
    bool AddFront(uint32_t documentId, const uint8_t* buffer, uint32_t size, uint32_t format, const Parts& parts);
    bool AddRear(uint32_t documentId, const uint8_t* buffer, uint32_t size, uint32_t format, const Parts& parts);
    bool AddCodeline(uint32_t documentId, const std::string& codeline, const Parts& parts);
    // When every wanted part of the document is there: makes the PDF, writes it to
    // <folder>/Doc%06d.pdf and forgets the document (also when the PDF cannot be made).
    // True when a PDF file was written.
    bool Write(DeviceApi& api, uint32_t documentId, const Parts& parts, const std::string& folder);
    // Forgets a document (it completed without every part) or every document.
    void Forget(uint32_t documentId) { entries_.erase(documentId); }
    void Clear() { entries_.clear(); }
    size_t Size() const { return entries_.size(); }

private:
    struct Image {
        std::vector<uint8_t> bytes;  // the image and one zero byte after it
        int kind = -1;
    };
    struct Entry {
        std::optional<Image> front;
        std::optional<Image> rear;
        std::optional<std::string> codeline;
    };
    bool AddImage(std::optional<Image> Entry::*side, uint32_t documentId, const uint8_t* buffer, uint32_t size,
                  uint32_t format);

    std::map<uint32_t, Entry> entries_;
};

}  // namespace demo
