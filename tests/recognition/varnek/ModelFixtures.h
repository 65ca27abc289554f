// Model folders for the Varnek tests: a network small enough to compute by hand, written in
// the model files' text formats, with its digests registered in a network's table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Varnek.h"

namespace varnek::test {

using ModelTexts = std::map<std::string, std::string>;

// A kernel file: one in_layer section per block, one matrix section per text in it.
std::string Kernels(const std::vector<std::vector<std::string>>& blocks);
// A bias file with the values given one per line.
std::string Biases(const std::string& values);

// One 1 x 1 kernel doubling the input, then two maps: the first passes the pooled map, the
// second its negative plus 1; the dense layer weighs the flattened values (row 0, column 0,
// map 0) and (0, 10, 1) by 1 and (0, 10, 0) by 100 (for a 44 x 44 input), bias -1; one hidden
// unit; three classes scored h, 2 h and 0.5, plus `classBias` for the first class.
ModelTexts HandNetwork(double classBias = 0, int inputSize = CVarnek::kInputSize300);

// Registers the digests of the texts under the keys of `prefix` ("model_e13b\", "model_e13b\200\").
void Register(CVarnek& network, const ModelTexts& texts, const std::string& prefix);
// Forgets the digests of the shipped models: the first registration of a key is the one that
// counts, so a test's own files of a shipped font need it first.
void ForgetApproved(CVarnek& network);
// Writes the texts as files of `folder` (made when missing).
void WriteTexts(const ModelTexts& texts, const std::string& folder);

}  // namespace varnek::test
