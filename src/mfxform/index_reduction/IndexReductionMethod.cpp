/*
 * Unpacks the host's configuration word into options by shifting and masking, and owns the single
 * instance that holds the word.
 */
#include "mfxform/index_reduction/IndexReductionMethod.hpp"

namespace mf::core {
namespace {

unsigned bits(unsigned word, unsigned first, unsigned count = 1)
{
    return (word >> first) & ((1u << count) - 1);
}

} // namespace

IndexReductionMethod* IndexReductionMethod::getInstance()
{
    static IndexReductionMethod instance;
    return &instance;
}

// The default word 5, binary 101, gives method 1 (Fundamental) with dummyDerivatives set and all
// the rest zero or false.
IndexReductionOptions::IndexReductionOptions(unsigned word)
    : method(static_cast<Algorithm>(bits(word, 0, 2))),
      dummyDerivatives(bits(word, 2)),
      eliminateAgain(bits(word, 3)),
      reportLevel(bits(word, 4, 2)),
      reorderEquations(bits(word, 6))
{
}

} // namespace mf::core
