/*
 * Prints a motif's two matrices as text, each under its orientation's label and above its
 * consensus string, one row per line with every value in a 12-wide left-aligned field.
 */
#include "reports/matrix_printout.h"

#include <iomanip>

namespace korvelan {

void matrixPrintout(std::ostream& out, const motifMatrix& matrix) {
  for (const auto& row : matrix) {
    // fixed and precision 6 stay set on `out` after return, so later numbers on that stream, such
    // as a following block's similarity score, come out with six decimals.
    for (double value : row) out << std::setw(12) << std::setprecision(6) << std::left << std::fixed << value;
    out << '\n';
  }
}

void writeMotifMatrices(std::ostream& out, const data& motif, bool misspeltReverseLabel) {
  out << "Original motif\n";
  matrixPrintout(out, motif.matrix);
  out << "Consensus sequence: " << motif.consensus << '\n';
  out << '\n';
  out << (misspeltReverseLabel ? "Reserve complement motif" : "Reverse complement motif") << '\n';
  matrixPrintout(out, motif.revCompMatrix);
  out << "Consensus sequence: " << motif.revCompConsensus << '\n';
}

}  // namespace korvelan
