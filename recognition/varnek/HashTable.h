// The table of the approved model files' SHA-256 digests, by file key ("model_e13b\w1k.txt",
// "model_e13b\200\w1k.txt"), and the check of a file's bytes against it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnek {

using Digest = std::array<uint8_t, 32>;

class HashTable {
public:
    HashTable() = default;
    virtual ~HashTable() = default;

    // Entries are kept in registration order; a lookup takes the first equal key.
    void Register(const std::string& key, const Digest& digest);
    const Digest* Find(const std::string& key) const;

    // True when `bytes` have the digest registered for `key`. A file whose key is not
    // registered is refused: only approved files are loaded.
    bool Check(std::string_view bytes, const std::string& key) const;

private:
    std::vector<std::string> keys_;
    std::vector<Digest> digests_;
};

// The SHA-256 digest (FIPS 180-4) of `bytes`; false when OpenSSL cannot compute it.
bool Sha256(std::string_view bytes, Digest& digest);

}  // namespace varnek
