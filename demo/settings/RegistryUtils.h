// The snippet resolutions of a scanner family, kept in the user's registry under
// "SOFTWARE\Corvan\SorvelAPI\<engine>\Dravex": what the snippet settings show and store.
#pragma once

#include <cstdint>

namespace demo {

class CRegistryUtils {
public:
    // Side 0 front, 1 rear; `deviceType` as the device reports it, `kind` the document kind
    // (Quirn cards, kind 1, have values of their own). The resolution is 200 unless 100, 200,
    // 300 or 600 was read; 1 when such a value was read, else 0 (logged).
    int GetSnippetResolution(int side, uint32_t deviceType, int kind, uint32_t* resolution) const;
    // Writes the value unchanged into the family's key, which must exist; 1 written, 0 not.
    int SetSnippetResolution(int side, uint32_t deviceType, int kind, uint32_t resolution) const;
};

}  // namespace demo
