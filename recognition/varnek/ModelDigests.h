// The digests of the approved model files, generated at build time from the models that are
// shipped (recognition/varnek/models), by file key.
#pragma once

#include <string>

#include "HashTable.h"

namespace varnek {

// Null for a key that no shipped model file has.
const Digest* ApprovedModelDigest(const std::string& key);

}  // namespace varnek
