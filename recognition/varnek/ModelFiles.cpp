// Model-file readers.
#include "ModelFiles.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace varnek {

namespace {

// The state of one section as the lines go by. A line with the start mark starts it (the
// start test comes first), one with the stop mark stops it; any other line turns a started
// section into one inside and a stopped section into one outside.
class Section {
public:
    enum State { Outside, Started, Inside, Stopped };

    explicit Section(std::string_view name)
        : start_(std::string(name) + "_start"), stop_(std::string(name) + "_stop") {}

    State Follow(std::string_view line) {
        if (line.find(start_) != std::string_view::npos) state_ = Started;
        else if (line.find(stop_) != std::string_view::npos) state_ = Stopped;
        else if (state_ == Started) state_ = Inside;
        else if (state_ == Stopped) state_ = Outside;
        return state_;
    }
    // The file ended inside the section.
    bool Open() const { return state_ == Started || state_ == Inside; }

private:
    std::string start_, stop_;
    State state_ = Outside;
};

// Calls `line` for every line of the text, without its line break.
template <typename Each>
void ForEachLine(std::string_view text, Each line) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        if (!line(current)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

constexpr std::string_view kArmaTextHeader = "ARMA_MAT_TXT_";

bool ParsePlainMatrix(const std::string& text, arma::mat& matrix) {
    std::istringstream stream(text);
    return matrix.load(stream, arma::raw_ascii) && !matrix.is_empty();
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, size_t limit) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    if (size < 0 || static_cast<unsigned long>(size) > limit || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    bytes.resize(static_cast<size_t>(size));
    return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool ReadBiasFile(std::string_view text, std::vector<double>& biases) {
    Section bias("bias");
    bool seen = false, stopped = false;
    biases.clear();
    ForEachLine(text, [&](std::string_view line) {
        switch (bias.Follow(line)) {
            case Section::Started:
                seen = true;
                biases.clear();
                break;
            case Section::Inside: {
                // The number at the start of the line; a line without one counts as 0.
                const std::string copy(line);
                biases.push_back(std::strtod(copy.c_str(), nullptr));
                break;
            }
            case Section::Stopped: stopped = true; return false;
            case Section::Outside: break;
        }
        return true;
    });
    return seen && stopped;
}

bool ReadKernelFile(std::string_view text, std::vector<KernelBlock>& blocks) {
    Section kernel("kernel"), inLayer("in_layer"), matrix("matrix");
    blocks.clear();
    KernelBlock block;
    std::string collected;
    bool parsed = true;
    ForEachLine(text, [&](std::string_view line) {
        kernel.Follow(line);
        const Section::State layerState = inLayer.Follow(line);
        switch (matrix.Follow(line)) {
            case Section::Started: collected.clear(); break;
            case Section::Inside: collected.append(line).push_back('\n'); break;
            case Section::Stopped: {
                arma::mat kernelMatrix;
                if (!ParsePlainMatrix(collected, kernelMatrix)) {
                    parsed = false;
                    return false;
                }
                block.push_back(std::move(kernelMatrix));
                break;
            }
            case Section::Outside: break;
        }
        if (layerState == Section::Started) block.clear();
        if (layerState == Section::Stopped) blocks.push_back(std::move(block));
        return true;
    });
    return parsed && !blocks.empty() && !kernel.Open() && !inLayer.Open() && !matrix.Open();
}

bool ReadMatrixFile(std::string_view text, arma::mat& matrix) {
    std::istringstream stream{std::string(text)};
    if (text.substr(0, kArmaTextHeader.size()) != kArmaTextHeader)
        return matrix.load(stream, arma::raw_ascii) && !matrix.is_empty();
    // The header's sizes are reserved, and walked, before a value is read: they must be plain
    // decimal counts (a stream reads "-8" as a count near 2^64), neither zero, naming no more
    // values than the text has characters.
    std::string header, rowsText, columnsText;
    if (!(stream >> header >> rowsText >> columnsText)) return false;
    const auto count = [&](const std::string& digits) -> unsigned long long {
        if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoull(digits);
    };
    const unsigned long long rows = count(rowsText), columns = count(columnsText);
    if (rows == 0 || columns == 0 || rows > text.size() / columns) return false;
    stream.seekg(0);
    return matrix.load(stream, arma::arma_ascii) && !matrix.is_empty();
}

}  // namespace varnek
