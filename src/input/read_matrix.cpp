#include <utility>

#include "input/readers.h"

namespace korvelan {

std::optional<motifMatrix> byRowRows(const inputBlock& block, const BlockOrigin& origin) {
  const auto& aLine = blockLine(block, 1);
  motifMatrix rows;
  for (std::size_t k = 1; k <= aLine.size(); ++k) {
    std::string token[4];
    ReadValue v[4];
    for (std::size_t b = 0; b < 4; ++b) {
      token[b] = tokenAt(blockLine(block, b + 1), k);
      const std::optional<double> value = notedValue(token[b], origin, b + 1);
      if (!value) return std::nullopt;
      v[b] = {*value, token[b], b + 1};
    }
    rows.push_back(notedRow(v[0], v[1], v[2], v[3], origin));
  }
  return rows;
}

std::optional<motifMatrix> byColumnRows(const inputBlock& block, const BlockOrigin& origin) {
  motifMatrix rows;
  for (std::size_t k = 1; k <= block.size(); ++k) {
    std::optional<std::vector<double>> position = positionOfFour(block[k - 1], origin, k);
    if (!position) return std::nullopt;
    rows.push_back(std::move(*position));
  }
  return rows;
}

// A matrix written by row: lines 1 to 4 hold the A, C, G and T values, one column per position.
void readMatrixHInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif("NA", byRowRows(block, origin), fileIndex, origin);
}

// A matrix written by column: every line of exactly four tokens is one position.
void readMatrixVInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif("NA", byColumnRows(block, origin), fileIndex, origin);
}

}  // namespace korvelan
