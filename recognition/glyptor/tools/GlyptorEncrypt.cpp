// Enciphers a plain text file into the code-line reader's parameter-file format:
//   glyptor_encrypt <plain file> <parameter file>
// The key comes from the password setting, as the reader's does.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glyptor/ParamFileReader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <plain file> <parameter file>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParamFileReader cipher;
    std::vector<uint8_t> file;
    if (!cipher.writeEncryptedText(plain, file)) {
        std::fprintf(stderr, "cannot encipher %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
