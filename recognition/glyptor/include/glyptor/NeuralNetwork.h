// Recognition method 0: a fully connected network with one hidden layer and no bias terms,
// s(x) = 1 / (1 + e^(-3x)) on both layers, one network per font. Its weights file is text:
//
//   nnlib network weights data file version 1.0
//   Size: <inputs> <hidden> <outputs>
//   Hidden layer weights:
//   <hidden x inputs numbers, neuron after neuron, each in input order>
//   Output layer weights:
//   <outputs x hidden numbers, output after output, each in hidden-neuron order>
#pragma once

#include <string>
#include <vector>

#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CNeuralNetwork {
public:
    static constexpr int kInputs = 256;  // a 16 x 16 character
    static constexpr int kHidden = 500;
    static constexpr int kMaxHidden = 8192;
    static constexpr int kMaxInputs = 65536;

    // Sizes 256 / 500 / the font's classes (14 E-13B, 15 CMC-7), weights 0.5 - r / 32767.
    Glyptor_Status Initialise(int font);
    // Initialises for the font, then reads the weights file's text: a layer whose size differs
    // from the current one is rebuilt at the file's size. Fails for a wrong first line or
    // section line, a size out of range (more outputs than symbols), a weight that is not a
    // finite number, and a count of weights other than the sizes say; `error` tells which.
    Glyptor_Status Load(int font, const std::string& text, std::string& error);
    // The forward pass over `count` inputs (the network's input count): the output with the
    // largest value (the lower class on ties) and that value. 1 when the sizes do not fit.
    Glyptor_Status Recognise(const float* inputs, int count, int* classIndex, float* confidence) const;

    int Inputs() const { return inputs_; }
    int Hidden() const { return hidden_; }
    int Outputs() const { return outputs_; }

private:
    int inputs_ = 0;
    int hidden_ = 0;
    int outputs_ = 0;
    std::vector<float> hiddenWeights_;  // hidden x inputs
    std::vector<float> outputWeights_;  // outputs x hidden
};
