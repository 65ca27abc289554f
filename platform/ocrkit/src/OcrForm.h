// A form of the OCR kit: its fields in their order of creation, its resolution, and the reading
// of all its enabled fields from one bitmap. One call at a time on a form and its fields.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OcrField.h"

namespace ocrkit {

class OcrForm {
public:
    std::mutex& Mutex() { return mutex_; }

    // Null when no reader can be made.
    OcrField* AddField();
    // False when `field` is not one of the form's.
    bool RemoveField(OcrField* field);
    bool HasField(const OcrField* field) const;
    void Clear() { fields_.clear(); }
    bool SetResolution(int dpi);

    // The texts of the enabled fields read from the bitmap (null-terminated list), or null when
    // the bitmap cannot be read.
    const char* const* Read(const uint8_t* info, const uint8_t* pixels);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<OcrField>> fields_;
    int dpi_ = 0;
    std::vector<std::string> texts_;
    std::vector<const char*> list_;
};

}  // namespace ocrkit
