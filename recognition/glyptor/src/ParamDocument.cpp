// A bounded reader of the YAML form of OpenCV's file storage, for the nodes the parameter
// documents hold.
#include "glyptor/ParamDocument.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

namespace {

struct Line {
    std::string_view text;  // without its indentation and line end
    size_t indent = 0;
    size_t number = 0;  // from 1, for the error texts
};

std::string At(const Line& line) { return "line " + std::to_string(line.number) + ": "; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The document's lines that say something (blank lines and comments left out). A tab or a
// control character refuses the document: the writer puts neither.
bool SplitLines(const std::string& text, std::vector<Line>& lines, std::string& error) {
    size_t start = 0, number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                error = "line " + std::to_string(number) + ": a tab or control character";
                return false;
            }
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos || line[indent] == '#') continue;
        lines.push_back({Trim(line), indent, number});
    }
    return true;
}

bool ParseInteger(std::string_view text, int64_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

// A number as the writer spells it, not-a-number and the infinities included.
bool ParseReal(std::string_view text, double& value) {
    if (text == ".Nan" || text == ".NaN" || text == ".nan") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text == ".Inf" || text == ".inf") {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) return false;
    if (negative) value = -value;
    return true;
}

// "key: value" (or "key:" with nothing after it).
bool SplitKey(const Line& line, std::string_view& key, std::string_view& value, std::string& error) {
    const size_t colon = line.text.find(':');
    if (colon == std::string_view::npos || (colon + 1 < line.text.size() && line.text[colon + 1] != ' ')) {
        error = At(line) + "no \"key: value\"";
        return false;
    }
    key = Trim(line.text.substr(0, colon));
    value = Trim(line.text.substr(colon + 1));
    if (key.empty() || key.front() == '-' || key.front() == '"' || key.front() == '\'') {
        error = At(line) + "no key, or a key this reader does not take";
        return false;
    }
    return true;
}

int Depth(char type) {
    switch (type) {
        case 'u': return CV_8U;
        case 'c': return CV_8S;
        case 'w': return CV_16U;
        case 's': return CV_16S;
        case 'i': return CV_32S;
        case 'h': return CV_16F;
        case 'f': return CV_32F;
        case 'd': return CV_64F;
        default: return -1;
    }
}

// The element type "dt" names: an optional channel count of 1 to 4, then the depth letter (the
// writer quotes it when it has a count: "3f").
int ElementType(std::string_view dt) {
    if (dt.size() >= 2 && dt.front() == '"' && dt.back() == '"') dt = dt.substr(1, dt.size() - 2);
    int channels = 1;
    if (dt.size() == 2 && dt[0] >= '1' && dt[0] <= '4') {
        channels = dt[0] - '0';
        dt.remove_prefix(1);
    }
    if (dt.size() != 1 || Depth(dt[0]) < 0) return -1;
    return CV_MAKETYPE(Depth(dt[0]), channels);
}

// The values of "data: [ ... ]": `first` is the text after "data:", and the list goes on over
// the indented lines from `next` until its closing bracket; `next` moves past the lines taken.
bool ReadValues(std::string_view first, const Line& dataLine, const std::vector<Line>& lines, size_t& next,
                std::vector<double>& values, std::string& error) {
    if (first.empty() || first.front() != '[') {
        error = At(dataLine) + "matrix data is not a [ ] list";
        return false;
    }
    std::string list(first.substr(1));
    // Each line taken is searched alone for the closing bracket: a search of the whole list
    // after every line would take time in the square of the matrix's lines.
    size_t close = list.find(']');
    while (close == std::string::npos) {
        if (next >= lines.size() || lines[next].indent == 0) {
            error = At(dataLine) + "matrix data without its closing ]";
            return false;
        }
        const size_t from = list.size();
        list += ' ';
        list += lines[next++].text;
        close = list.find(']', from);
    }
    if (!Trim(std::string_view(list).substr(close + 1)).empty()) {
        error = At(dataLine) + "text after the end of matrix data";
        return false;
    }
    const std::string_view items = Trim(std::string_view(list).substr(0, close));
    for (size_t at = 0; !items.empty() && at <= items.size();) {
        const size_t comma = std::min(items.find(',', at), items.size());
        const std::string_view item = Trim(items.substr(at, comma - at));
        double value = 0;
        if (!ParseReal(item, value)) {
            error = At(dataLine) + "\"" + std::string(item.substr(0, 20)) + "\" in matrix data is not a number";
            return false;
        }
        values.push_back(value);
        at = comma + 1;
    }
    return true;
}

// The indented lines of an "!!opencv-matrix" after `key`'s line, from `next` on.
bool ReadMatrix(std::string_view key, const Line& keyLine, const std::vector<Line>& lines, size_t& next,
                cv::Mat& matrix, std::string& error) {
    int64_t rows = -1, cols = -1;
    int type = -1;
    bool haveData = false;
    std::vector<double> values;
    while (next < lines.size() && lines[next].indent > 0) {
        const Line& line = lines[next++];
        std::string_view name, value;
        if (!SplitKey(line, name, value, error)) return false;
        if (name == "rows" || name == "cols") {
            int64_t& size = name == "rows" ? rows : cols;
            if (size >= 0 || !ParseInteger(value, size) || size < 0 || size > std::numeric_limits<int>::max()) {
                error = At(line) + "matrix " + std::string(name) + " given twice or not a size";
                return false;
            }
        } else if (name == "dt") {
            if (type >= 0 || (type = ElementType(value)) < 0) {
                error = At(line) + "matrix type given twice or not one this reader takes";
                return false;
            }
        } else if (name == "data") {
            if (haveData) {
                error = At(line) + "matrix data given twice";
                return false;
            }
            haveData = true;
            if (!ReadValues(value, line, lines, next, values, error)) return false;
        } else {
            error = At(line) + "\"" + std::string(name.substr(0, 20)) + "\" in a matrix";
            return false;
        }
    }
    if (rows < 0 || cols < 0 || type < 0 || !haveData) {
        error = At(keyLine) + "matrix " + std::string(key) + " lacks rows, cols, dt or data";
        return false;
    }
    const uint64_t count = values.size(), channels = static_cast<uint64_t>(CV_MAT_CN(type));
    const uint64_t r = static_cast<uint64_t>(rows), c = static_cast<uint64_t>(cols);
    if ((c != 0 && r > count / c) || r * c * channels != count) {
        error = At(keyLine) + "matrix " + std::string(key) + " names " + std::to_string(rows) + " x " +
                std::to_string(cols) + " but holds " + std::to_string(count) + " values";
        return false;
    }
    matrix.release();
    if (count == 0) return true;
    cv::Mat(1, static_cast<int>(count), CV_64F, values.data())
        .reshape(static_cast<int>(channels), static_cast<int>(rows))
        .convertTo(matrix, CV_MAT_DEPTH(type));
    return true;
}

}  // namespace

bool CParamDocument::Parse(const std::string& text, std::string& error) {
    nodes_.clear();
    std::vector<Line> lines;
    if (!SplitLines(text, lines, error)) return false;
    if (lines.empty() || lines[0].indent != 0 || lines[0].text.substr(0, 5) != "%YAML" || lines.size() < 2 ||
        lines[1].text != "---" || lines[1].indent != 0) {
        error = "no \"%YAML\" header and \"---\"";
        return false;
    }
    size_t next = 2;
    while (next < lines.size() && lines[next].text != "...") {
        const Line& line = lines[next++];
        std::string_view key, value;
        if (line.indent != 0) {
            error = At(line) + "indented where a key was expected";
        } else if (SplitKey(line, key, value, error)) {
            Node node;
            int64_t integer = 0;
            bool read = true;
            if (value == "!!opencv-matrix") {
                cv::Mat matrix;
                read = ReadMatrix(key, line, lines, next, matrix, error);
                node = std::move(matrix);
            } else if (value.empty() || value.front() == '!' || value.front() == '[' || value.front() == '{') {
                error = At(line) + "a node of a kind this reader does not take";
                read = false;
            } else if (ParseInteger(value, integer)) {
                node = integer;
            }
            if (read && nodes_.emplace(std::string(key), std::move(node)).second) continue;
            if (read) error = At(line) + "\"" + std::string(key.substr(0, 40)) + "\" given twice";
        }
        nodes_.clear();
        return false;
    }
    return true;
}

bool CParamDocument::Int(const std::string& name, int& value) const {
    const auto found = nodes_.find(name);
    if (found == nodes_.end() || !std::holds_alternative<int64_t>(found->second)) return false;
    const int64_t integer = std::get<int64_t>(found->second);
    if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(integer);
    return true;
}

cv::Mat CParamDocument::Matrix(const std::string& name) const {
    const auto found = nodes_.find(name);
    if (found == nodes_.end() || !std::holds_alternative<cv::Mat>(found->second)) return {};
    return std::get<cv::Mat>(found->second);
}
