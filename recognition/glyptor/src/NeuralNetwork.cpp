// The two-layer network of recognition method 0 and its weights file.
#include "glyptor/NeuralNetwork.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"

namespace {

constexpr const char* kFirstLine = "nnlib network weights data file version 1.0";

// The remainder runs from 0 to 32767, so weights lie between -0.5 and 0.5: 0 gives 0.5 and 32767
// gives -0.5.
void RandomWeights(std::vector<float>& weights, size_t count) {
    weights.resize(count);
    for (float& w : weights) w = 0.5f - static_cast<float>(std::rand() % 32768) / 32767.0f;
}

// A cursor over the file's text.
class TextReader {
public:
    // Keeps pointers into the text, so the string must outlive the reader and stay unchanged. The
    // terminating null of c_str() stops strtof and strtol at the end.
    explicit TextReader(const std::string& text) : at_(text.c_str()), end_(text.c_str() + text.size()) {}

    // The next line, at most `limit` characters (the rest of a longer line is skipped).
    std::string Line(size_t limit = 1024) {
        const char* stop = static_cast<const char*>(std::memchr(at_, '\n', static_cast<size_t>(end_ - at_)));
        if (!stop) stop = end_;
        std::string line(at_, std::min(static_cast<size_t>(stop - at_), limit));
        at_ = stop < end_ ? stop + 1 : end_;
        // Drops the carriage return of Windows line endings, so that headings compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    void SkipRestOfLine() { Line(); }
    // True when what is left of the line is blank; moves to the next line.
    bool RestOfLineBlank() {
        // An empty rest counts as blank, since all_of is true for an empty range.
        const std::string rest = Line();
        return std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isspace(c); });
    }
    // Reads white-space separated finite numbers; false at the first thing that is not one.
    bool Numbers(float* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // Newlines are skipped too, so a layer's weights may be spread over many lines.
            SkipSpace();
            if (at_ >= end_) return false;
            char* stop = nullptr;
            // strtof sets errno on a range error but never clears it, so an old value has to be
            // reset first.
            errno = 0;
            const float value = std::strtof(at_, &stop);
            // strtof accepts words such as "inf" and "nan"; isfinite refuses them. The cursor
            // moves only after a number passes, so it stays at the one that failed.
            if (stop == at_ || errno == ERANGE || !std::isfinite(value) || stop > end_) return false;
            out[i] = value;
            at_ = stop;
        }
        return true;
    }
    bool Word(std::string& word) {
        // Only spaces and tabs are skipped, so at the end of a line the word comes back empty and
        // the cursor stays there.
        SkipBlanks();
        const char* start = at_;
        while (at_ < end_ && !std::isspace(static_cast<unsigned char>(*at_))) ++at_;
        word.assign(start, at_);
        return !word.empty();
    }
    bool Integer(long& value) {
        SkipBlanks();
        char* stop = nullptr;
        errno = 0;
        value = std::strtol(at_, &stop, 10);
        if (stop == at_ || errno == ERANGE) return false;
        at_ = stop;
        return true;
    }
    bool OnlySpaceLeft() {
        SkipSpace();
        return at_ >= end_;
    }

private:
    void SkipSpace() {
        while (at_ < end_ && std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    }
    void SkipBlanks() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t')) ++at_;
    }
    const char* at_;
    const char* end_;
};

}  // namespace

// Sets the default sizes for the font and random weights. Load calls this first, then replaces
// both with what the file holds.
Glyptor_Status CNeuralNetwork::Initialise(int font) {
    inputs_ = kInputs;
    hidden_ = kHidden;
    outputs_ = font == kFontE13B ? kE13BClasses : kCMC7Classes;
    RandomWeights(hiddenWeights_, static_cast<size_t>(hidden_) * inputs_);
    RandomWeights(outputWeights_, static_cast<size_t>(outputs_) * hidden_);
    return Glyptor_SUCCESS;
}

Glyptor_Status CNeuralNetwork::Load(int font, const std::string& text, std::string& error) {
    if (Initialise(font) != Glyptor_SUCCESS) {
        error = "initialization failure ";
        return Glyptor_FAILURE;
    }
    TextReader reader(text);
    // The expected line has 43 characters, so a cut at 50 still leaves a longer line unequal.
    if (reader.Line(50) != kFirstLine) {
        error = "not a network weights file";
        return Glyptor_FAILURE;
    }
    std::string word;
    long inputs = 0, hidden = 0, outputs = 0;
    reader.Word(word);
    // A different word is only logged; it has been consumed, and the three sizes must follow it in
    // the order inputs, hidden, outputs.
    if (word != "Size:") LOG_LINE(0, LOG_WARN, "no 'size:' line");
    if (!reader.Integer(inputs) || !reader.Integer(hidden) || !reader.Integer(outputs)) {
        error = "no sizes";
        return Glyptor_FAILURE;
    }
    if (inputs < 1 || inputs > kMaxInputs || hidden < 1 || hidden > kMaxHidden || outputs < 1 ||
        outputs > kCMC7Classes) {
        error = "sizes out of range";
        return Glyptor_FAILURE;
    }
    // Weights are a digit at least, apart: sizes that need more than the text holds are refused
    // before their room is reserved.
    if ((hidden * inputs + outputs * hidden) * 2 - 1 > static_cast<long>(text.size())) {
        // Example: 10 inputs, 4 hidden and 2 outputs need 40 + 8 = 48 weights, at least 48 digits
        // and 47 separators, so 95 characters.
        error = "sizes need more weights than the file holds";
        return Glyptor_FAILURE;
    }
    if (hidden != hidden_ || outputs != outputs_ || inputs != inputs_)
        LOG_LINE(0, LOG_MESS, "Resizing neural network.");
    // The file's sizes win over the defaults, so Recognise must be given as many inputs as the
    // file states.
    inputs_ = static_cast<int>(inputs);
    hidden_ = static_cast<int>(hidden);
    outputs_ = static_cast<int>(outputs);
    // Weights are stored row by row: the one from input i to hidden unit j is at j * inputs_ + i.
    // The output layer follows the same scheme with hidden units as its inputs.
    hiddenWeights_.assign(static_cast<size_t>(hidden_) * inputs_, 0);
    outputWeights_.assign(static_cast<size_t>(outputs_) * hidden_, 0);
    // Integer stops right after the last size, so the rest of that line must go before the heading
    // can be read.
    reader.SkipRestOfLine();
    if (reader.Line() != "Hidden layer weights:") {
        error = "no hidden layer line";
        return Glyptor_FAILURE;
    }
    // The order matters: Numbers stops behind the last weight, RestOfLineBlank finishes that line,
    // and Line then reads the heading. A surplus weight fails the blank check or the heading
    // comparison; a missing one makes Numbers fail on the heading's letters.
    if (!reader.Numbers(hiddenWeights_.data(), hiddenWeights_.size()) || !reader.RestOfLineBlank() ||
        reader.Line() != "Output layer weights:") {
        error = "hidden layer weights do not match the sizes";
        return Glyptor_FAILURE;
    }
    // Trailing white space is allowed, but any further text means the weights and sizes disagree.
    if (!reader.Numbers(outputWeights_.data(), outputWeights_.size()) || !reader.OnlySpaceLeft()) {
        error = "output layer weights do not match the sizes";
        return Glyptor_FAILURE;
    }
    return Glyptor_SUCCESS;
}

// One forward pass: each unit takes the weighted sum of the layer before, with no bias term, and
// passes it through Sigmoid. Members are only read.
Glyptor_Status CNeuralNetwork::Recognise(const float* inputs, int count, int* classIndex, float* confidence) const {
    if (!inputs || !classIndex || !confidence || count != inputs_ || inputs_ == 0 || hidden_ == 0 || outputs_ == 0)
        return Glyptor_FAILURE;
    std::vector<float> hidden(static_cast<size_t>(hidden_));
    for (int j = 0; j < hidden_; ++j) {
        const float* w = &hiddenWeights_[static_cast<size_t>(j) * inputs_];
        float sum = 0;
        for (int i = 0; i < inputs_; ++i) sum += inputs[i] * w[i];
        CGlyptorUtilities::Sigmoid(sum, &hidden[static_cast<size_t>(j)]);
    }
    // Starting from 0 with a strict comparison, equal outputs go to the lower class, and class 0
    // with confidence 0 results when no output exceeds 0. Confidence is the winning output itself,
    // not scaled against the other classes.
    float best = 0;
    int bestClass = 0;
    for (int k = 0; k < outputs_; ++k) {
        const float* v = &outputWeights_[static_cast<size_t>(k) * hidden_];
        float sum = 0;
        for (int j = 0; j < hidden_; ++j) sum += hidden[static_cast<size_t>(j)] * v[j];
        float output = 0;
        CGlyptorUtilities::Sigmoid(sum, &output);
        if (output > best) {
            best = output;
            bestClass = k;
        }
    }
    *classIndex = bestClass;
    *confidence = best;
    return Glyptor_SUCCESS;
}
