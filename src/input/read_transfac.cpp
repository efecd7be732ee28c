#include <utility>

#include "input/readers.h"

namespace korvelan {

// TRANSFAC and TRANSFAC-like blocks: the name is the second token of the first line.
void readTransfacInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  std::string name = tokenAt(blockLine(block, 1), 2);
  std::optional<motifMatrix> rows = transfacRows(block, origin);
  if (rows) noteTransfacRecords(block, origin, name, rows->size());
  completeMotif(std::move(name), std::move(rows), fileIndex, origin);
}

}  // namespace korvelan
