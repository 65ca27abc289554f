// Line breaking and alignment of text in a box.
#include "text/TextBox.h"

namespace text {

namespace {

std::vector<std::string_view> SplitAtBreaks(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = i + 1;
    }
    return lines;
}

// Breaks one line at spaces; a word wider than the box stays whole on a line of its own.
void WrapLine(TextFont& font, std::string_view line, int width, std::vector<std::string>& out) {
    std::string current;
    size_t i = 0;
    while (i < line.size()) {
        size_t wordEnd = line.find(' ', i);
        if (wordEnd == std::string_view::npos) wordEnd = line.size();
        const std::string_view word = line.substr(i, wordEnd - i);
        std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (!current.empty() && font.Extent(candidate) > width) {
            out.push_back(current);
            current = std::string(word);
        } else {
            current = std::move(candidate);
        }
        i = wordEnd + 1;
    }
    out.push_back(current);
}

}  // namespace

std::vector<std::string> BreakLines(TextFont& font, std::string_view text, int width, bool wordBreak) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitAtBreaks(text)) {
        if (wordBreak) {
            WrapLine(font, line, width, lines);
        } else {
            lines.emplace_back(line);
        }
    }
    return lines;
}

void DrawTextInBox(TextFont& font, MonoSurface& box, std::string_view text, BoxFormat format) {
    const TextMetrics& metrics = font.Metrics();
    int top = 0;
    for (const std::string& line : BreakLines(font, text, box.Width(), format.wordBreak)) {
        if (top >= box.Height()) break;
        const int width = font.Extent(line);
        int x = 0;
        if (format.alignment == Alignment::Centre) x = (box.Width() - width) / 2;
        if (format.alignment == Alignment::Right) x = box.Width() - width;
        font.Draw(box, x, top + metrics.ascent, line);
        top += metrics.height;
    }
}

}  // namespace text
