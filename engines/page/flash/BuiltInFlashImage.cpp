// The carried flash image of the engine whose row this is built into, made at build time
// (tools/MakePageFlashImage.cpp).
#include "flash/EmbeddedFile.h"
#include "page/flash/PageFlashImage.h"

SORVEL_EMBED_FILE(page_builtin_flash, ".rodata.page_builtin_flash", SORVEL_PAGE_FLASH_IMAGE)

namespace page {

std::span<const uint8_t> BuiltInFlashImage() {
    return {page_builtin_flash, static_cast<size_t>(page_builtin_flash_end - page_builtin_flash)};
}

}  // namespace page
