// A folder of a fuzz target's own, for parsers that read files: made once under /dev/shm (or the
// system's temporary folder) and removed when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class ScratchFolder {
public:
    // The folder (made on first use).
    static const std::string& Path();
    // Writes `size` bytes into the file `name` of the folder (folders on its way made) and
    // gives the file's full path.
    static std::string Write(const std::string& name, const uint8_t* data, size_t size);
};

}  // namespace fuzz
