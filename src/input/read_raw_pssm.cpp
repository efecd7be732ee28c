#include "input/readers.h"

namespace korvelan {

// Raw PSSM blocks: a header line ">name" and rows of four plain numbers.
void readRawPSSMInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif(headerName(tokenAt(blockLine(block, 1), 1)), numericRows(block, origin, 2), fileIndex,
                origin);
}

}  // namespace korvelan
