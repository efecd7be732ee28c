#include "input/readers.h"

namespace korvelan {

// A matrix written by row: lines 1 to 4 hold the A, C, G and T values, one column per position.
void readMatrixHInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  const auto& aLine = blockLine(block, 1);
  motifMatrix rows;
  for (std::size_t k = 1; k <= aLine.size(); ++k) {
    std::string token[4];
    double v[4];
    for (std::size_t b = 0; b < 4; ++b) {
      token[b] = tokenAt(blockLine(block, b + 1), k);
      v[b] = notedValue(token[b], origin, b + 1);
    }
    rows.push_back(
        notedRow({v[0], token[0], 1}, {v[1], token[1], 2}, {v[2], token[2], 3}, {v[3], token[3], 4}, origin));
  }
  completeMotif("NA", rows, fileIndex, origin);
}

// A matrix written by column: every line of exactly four tokens is one position.
void readMatrixVInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  motifMatrix rows;
  for (std::size_t k = 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    if (line.size() != 4) {
      origin.notes.lineNotFour(origin.line(k), line.size());
      continue;
    }
    double v[4];
    for (std::size_t b = 0; b < 4; ++b) v[b] = notedValue(line[b], origin, k);
    rows.push_back(
        notedRow({v[0], line[0], k}, {v[1], line[1], k}, {v[2], line[2], k}, {v[3], line[3], k}, origin));
  }
  completeMotif("NA", rows, fileIndex, origin);
}

}  // namespace korvelan
