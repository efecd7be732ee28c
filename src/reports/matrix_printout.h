// The text-report form of a motif matrix, and of a motif's two matrices.
#pragma once

#include <ostream>

#include "core/records.h"

namespace korvelan {

// One line per position: the four values, each left-adjusted in 12 characters in fixed notation with
// six decimals, then a flushed line end. Fixed notation, precision 6 and left adjustment stay set on
// the stream, so every later number of that report prints the same way. No rows: writes nothing and
// leaves the stream as it was.
void matrixPrintout(std::ostream& out, const motifMatrix& matrix);

// A motif's two matrices in a text report: "Original motif" over the printout of its matrix and the
// line "Consensus sequence: " + its consensus, an empty line, then "Reverse complement motif" (or,
// misspelt, "Reserve complement motif", as some parts have it) over the same for its reverse
// complement.
void writeMotifMatrices(std::ostream& out, const data& motif, bool misspeltReverseLabel = false);

}  // namespace korvelan
