// The layers of a character network over Armadillo matrices, in double precision: "same"
// convolution, bias, rectifier, 2 x 2 max pooling, flattening and softmax.
#pragma once

#include <armadillo>
#include <vector>

#include "ModelFiles.h"

// Builds of a function of its own for processors with AVX2 and FMA, chosen when the library is
// loaded; left out under ThreadSanitizer, whose runtime is not up when the choice is made.
#ifdef VARNEK_NO_CLONES
#define VARNEK_VECTOR_CLONES
#else
#define VARNEK_VECTOR_CLONES __attribute__((target_clones("avx2", "fma", "default")))
#endif

namespace varnek {

// The networks' products are small: BLAS threads would only cost. Keeps OpenBLAS, when it is
// the BLAS in use, to the calling thread; once per process.
void UseSingleBlasThread();

using Maps = std::vector<arma::mat>;

// The central part of the full two-dimensional convolution (the kernel turned half round),
// of the size of `input`, from row kernel.n_rows / 2 and column kernel.n_cols / 2 of the full
// result: Armadillo's conv2 with "same", computed directly.
arma::mat ConvolveSame(const arma::mat& input, const arma::mat& kernel);
// Output map o is the sum over the input maps j of input j convolved with matrix j of block
// o. False, with a report on standard output, when a block has another number of matrices
// than there are input maps.
bool ConvolveLayer(const Maps& input, const std::vector<KernelBlock>& blocks, Maps& output);
// Adds bias o to every value of map o; false, with a report, when the counts differ.
bool ApplyBias(Maps& maps, const std::vector<double>& biases);
// Values below zero become zero.
void Rectify(Maps& maps);
// Each R x K map becomes ceil(R / 2) x ceil(K / 2) maxima of 2 x 2 windows, cut at an odd edge.
Maps MaxPool(const Maps& maps);
// One row of M x R x K values: map m at row r, column k goes to (r K + k) M + m.
arma::rowvec Flatten(const Maps& maps);
// exp(z_i) / sum, shifted by the largest score first so that no exponential overflows; every
// probability is -10 when the sum is not positive (scores that are not numbers).
arma::rowvec Softmax(const arma::rowvec& scores);

}  // namespace varnek
