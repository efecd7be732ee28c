#include <string>

#include "core/globals.h"
#include "input/readers.h"

namespace korvelan {

// MEME letter-probability matrices: the motif is named after its own ID, whatever the file calls it.
// Its rows start on line 5, below the "letter-probability" line.
void readMEMEInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif("Motif " + std::to_string(matrixIDNum), numericRows(block, origin, 5), fileIndex, origin);
}

}  // namespace korvelan
