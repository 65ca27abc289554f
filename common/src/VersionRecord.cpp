// Finds the version record in an ELF file: the section named .sorvel_version, every offset
// and size checked against the file.
#include "common/VersionRecord.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <vector>

namespace {

bool ReadAt(std::ifstream& in, uint64_t fileSize, uint64_t offset, void* out, uint64_t size) {
    if (offset > fileSize || size > fileSize - offset) return false;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<uint64_t>(in.gcount()) == size;
}

}  // namespace

bool ReadVersionRecord(const std::string& path, VersionRecord& record) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
    Elf64_Ehdr header;
    if (!ReadAt(in, fileSize, 0, &header, sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(in, fileSize, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_size > (1u << 20)) return false;
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!ReadAt(in, fileSize, names.sh_offset, nameTable.data(), names.sh_size)) return false;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= names.sh_size) continue;
        if (std::strcmp(&nameTable[section.sh_name], kVersionSection) != 0) continue;
        if (section.sh_type == SHT_NOBITS || section.sh_size < sizeof(VersionRecord)) return false;
        if (!ReadAt(in, fileSize, section.sh_offset, &record, sizeof record)) return false;
        record.fileVersion[sizeof record.fileVersion - 1] = '\0';
        record.productName[sizeof record.productName - 1] = '\0';
        return std::memcmp(record.magic, VersionRecord::kMagic, sizeof record.magic) == 0;
    }
    return false;
}
