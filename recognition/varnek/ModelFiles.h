// The three text formats of a network's model files. Kernel and bias files hold sections
// opened by a line that contains "<name>_start" and closed by one that contains
// "<name>_stop"; matrix files are Armadillo text matrices (header "ARMA_MAT_TXT_...") or plain
// rows of numbers.
//
//   bias file:    bias_start / one number per line / bias_stop
//   kernel file:  per output map an in_layer section holding one matrix section (rows of
//                 numbers) per input map, all inside a kernel section
//
// A section that is missing or that the file ends inside is refused, as is a matrix that does
// not parse: nothing is read past what the file holds.
#pragma once

#include <armadillo>
#include <string>
#include <string_view>
#include <vector>

namespace varnek {

// The kernels that make one output map: one matrix per input map.
using KernelBlock = std::vector<arma::mat>;

// Reads a whole file of at most `limit` bytes; false when it cannot be read or is larger.
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t limit);

bool ReadBiasFile(std::string_view text, std::vector<double>& biases);
bool ReadKernelFile(std::string_view text, std::vector<KernelBlock>& blocks);
bool ReadMatrixFile(std::string_view text, arma::mat& matrix);

}  // namespace varnek
