#include "input/readers.h"

namespace korvelan {

// JASPAR blocks: a header ">ID name" and the A, C, G and T lines; the motif takes the ID as its name.
void readJasparInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif(headerName(tokenAt(blockLine(block, 1), 1)), jasparRows(block, origin, true), fileIndex, origin);
}

}  // namespace korvelan
