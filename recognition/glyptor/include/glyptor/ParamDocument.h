// The reader's deciphered parameter documents: OpenCV file storage in its YAML form, as the
// trainer writes it (the "%YAML" header and "---", then one key per line with an integer, a
// real or an "!!opencv-matrix" of rows, cols, dt and data). They are read here rather than by
// OpenCV's own parser, which on damaged text can throw outside cv::Exception or never return.
// A matrix's values are counted before room is reserved for them, so its sizes must agree with
// the values the document holds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include <opencv2/core.hpp>

class CParamDocument {
public:
    // Reads `text`; on false `error` says what is wrong and where, and the document is empty.
    bool Parse(const std::string& text, std::string& error);

    // The integer node `name`, when there is one and it fits an int.
    bool Int(const std::string& name, int& value) const;
    // The matrix node `name` in its stored element type; empty when there is none.
    cv::Mat Matrix(const std::string& name) const;

private:
    // A scalar other than an integer (a real, a text) is kept only by its key: no loader reads one.
    using Node = std::variant<std::monostate, int64_t, cv::Mat>;
    std::map<std::string, Node> nodes_;
};
