// Model-file digests through OpenSSL.
#include "HashTable.h"

#include <openssl/evp.h>

#include <algorithm>

namespace varnek {

void HashTable::Register(const std::string& key, const Digest& digest) {
    keys_.push_back(key);
    digests_.push_back(digest);
}

const Digest* HashTable::Find(const std::string& key) const {
    const auto at = std::find(keys_.begin(), keys_.end(), key);
    return at == keys_.end() ? nullptr : &digests_[static_cast<size_t>(at - keys_.begin())];
}

bool HashTable::Check(std::string_view bytes, const std::string& key) const {
    const Digest* expected = Find(key);
    Digest actual{};
    return expected && Sha256(bytes, actual) && actual == *expected;
}

bool Sha256(std::string_view bytes, Digest& digest) {
    unsigned int length = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
           length == digest.size();
}

}  // namespace varnek
