// The documents waiting for their PDF.
#include "model/PdfCollector.h"

#include <cstdio>

#include "model/ImageFormats.h"

namespace demo {

// The member pointer chooses front or rear, so both share this code. A refused image returns
// before entries_ is touched and so creates no entry; a second image for the same side replaces
// the first.
bool CPdfCollector::AddImage(std::optional<Image> Entry::*side, uint32_t documentId, const uint8_t* buffer,
                             uint32_t size, uint32_t format) {
    const int kind = PdfImageKind(format);
    if (kind < 0 || !buffer || size == 0) return false;
    Image image;
    image.bytes.assign(buffer, buffer + size);
    // The added byte counts in the size Write passes on: an image of 1000 bytes is handed over as
    // 1001.
    image.bytes.push_back(0);
    image.kind = kind;
    entries_[documentId].*side = std::move(image);
    return true;
}

bool CPdfCollector::AddFront(uint32_t documentId, const uint8_t* buffer, uint32_t size, uint32_t format,
                             const Parts& parts) {
    return parts.front && AddImage(&Entry::front, documentId, buffer, size, format);
}

bool CPdfCollector::AddRear(uint32_t documentId, const uint8_t* buffer, uint32_t size, uint32_t format,
                            const Parts& parts) {
    return parts.rear && AddImage(&Entry::rear, documentId, buffer, size, format);
}

bool CPdfCollector::AddCodeline(uint32_t documentId, const std::string& codeline, const Parts& parts) {
    if (!parts.codeline) return false;
    // An empty code line also counts as present, because the optional then holds a value.
    entries_[documentId].codeline = codeline;
    return true;
}

bool CPdfCollector::Write(DeviceApi& api, uint32_t documentId, const Parts& parts, const std::string& folder) {
    // The flags add up as 0 or 1: front and code line wanted gives 2. A stored part that is not
    // wanted does not count towards `present`.
    const int expected = parts.front + parts.rear + parts.codeline;
    auto found = entries_.find(documentId);
    if (expected == 0 || found == entries_.end()) return false;
    Entry& e = found->second;
    const int present = (parts.front && e.front) + (parts.rear && e.rear) + (parts.codeline && e.codeline);
    if (present < expected) return false;

    unsigned char* pdf = nullptr;
    int pdfSize = 0;
    std::string codeline = e.codeline.value_or(std::string());
    const bool made =
        api.PdfFunGetPdf(e.front ? e.front->bytes.data() : nullptr,
                         e.front ? static_cast<int>(e.front->bytes.size()) : 0, e.front ? e.front->kind : -1,
                         e.rear ? e.rear->bytes.data() : nullptr, e.rear ? static_cast<int>(e.rear->bytes.size()) : 0,
                         e.rear ? e.rear->kind : -1, e.codeline ? codeline.data() : nullptr,
                         static_cast<int>(codeline.size()), &pdf, &pdfSize) != 0;
    // Erased only after the call, which reads the entry's buffers; `e` and `found` are invalid
    // from here on. A later failure to write the file does not bring the document back.
    entries_.erase(found);
    if (!made || !pdf || pdfSize <= 0 || folder.empty()) return false;
    char name[32];
    std::snprintf(name, sizeof name, "/Doc%06u.pdf", documentId);
    FILE* file = std::fopen((folder + name).c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(pdf, 1, static_cast<size_t>(pdfSize), file) == static_cast<size_t>(pdfSize);
    // Buffered data may reach the disk only in fclose, so its result counts too. It stands first
    // so that the file is closed even after a short write.
    return std::fclose(file) == 0 && whole;
}

}  // namespace demo
