// A file of the build placed in a library's read-only data between a start and an end symbol
// of its own, both hidden: SORVEL_EMBED_FILE(symbol, section, path) declares `symbol` and
// `symbol##_end` (const uint8_t[]); `section` and `path` are string literals.
#pragma once

#include <cstdint>

#define SORVEL_EMBED_FILE(symbol, section, path)                             \
    __asm__(".section " section                                              \
            ",\"a\",@progbits\n"                                             \
            ".balign 64\n"                                                   \
            ".globl " #symbol                                                \
            "\n"                                                             \
            ".hidden " #symbol "\n" #symbol                                  \
            ":\n"                                                            \
            ".incbin \"" path                                                \
            "\"\n"                                                           \
            ".globl " #symbol                                                \
            "_end\n"                                                         \
            ".hidden " #symbol "_end\n" #symbol                              \
            "_end:\n"                                                        \
            ".previous\n");                                                  \
    extern "C" __attribute__((visibility("hidden"))) const uint8_t symbol[]; \
    extern "C" __attribute__((visibility("hidden"))) const uint8_t symbol##_end[];
