// The recogniser's enciphered parameter files. A file is a sequence of records, each a signed
// 32-bit little-endian length and that many bytes of one AES-256-CBC message (PKCS padding),
// every record enciphered on its own from the same key and IV; the plain texts of the records,
// in order, form the file's text. The key and IV come from EVP_BytesToKey (SHA-1, 10
// iterations) over the configured password with a salt built into the library.
//
// The password is the registry value "ParamsPassword" under Software\Corvan\SorvelApi\Glyptor
// (machine hive, then user hive), with the value the files were first made with as default.
// Deciphered text stays in memory: it is never written to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "platform/wintypes.h"

class SORVEL_EXPORT ParamFileReader {
public:
    static constexpr int32_t kMaxRecordLength = 8191;

    // Reads parameter files relative to `folders`, the first one that holds the file; by
    // default the library's own folder, then the common application-data folder.
    ParamFileReader();
    explicit ParamFileReader(std::vector<std::string> folders);
    virtual ~ParamFileReader();
    ParamFileReader(const ParamFileReader&) = delete;
    ParamFileReader& operator=(const ParamFileReader&) = delete;

    // Deciphers the parameter file `name` (a relative path) into `plain`. False, with a log
    // line that names the file, when the name is null, the file cannot be read, a record's
    // length is negative or runs past the end of the file, or a record fails to decipher. A
    // record longer than kMaxRecordLength ends the text.
    bool readEncryptedFile(const char* name, std::string& plain);

    // True when one of the folders holds the file `name`.
    bool hasFile(const char* name) const;

    // Enciphers `plain` into the records of a parameter file.
    bool writeEncryptedText(const std::string& plain, std::vector<uint8_t>& file);

    // The password setting's value.
    static std::string ConfiguredPassword();

private:
    bool Ready() const { return decrypt_ && encrypt_; }
    // The deciphered record, up to its first NUL; false when it does not decipher.
    bool DecipherRecord(const uint8_t* cipher, int length, std::string& plain);

    std::vector<std::string> folders_;
    EVP_CIPHER_CTX* decrypt_ = nullptr;
    EVP_CIPHER_CTX* encrypt_ = nullptr;
    unsigned char key_[32] = {};
    unsigned char iv_[16] = {};
};
