// Masking of code lines for the log.
#include "recognition/CodelineMask.h"

std::string MaskCodeline(std::string_view line, bool showWhole) {
    std::string text(line);
    if (!showWhole)
        for (size_t i = 1; i + 1 < text.size(); ++i) text[i] = '*';
    return text;
}
