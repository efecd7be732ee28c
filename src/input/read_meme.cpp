#include <string>
#include <utility>

#include "core/globals.h"
#include "input/readers.h"

namespace korvelan {

// MEME letter-probability matrices: the motif is named after its own ID, whatever the file calls it.
// Its rows start on line 5, below the "letter-probability" line.
void readMEMEInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif("Motif " + std::to_string(matrixIDNum), numericRows(block, origin, 5), fileIndex, origin);
}

// MEME's motif format (minimal or full output): named by the word after "MOTIF", the first
// letter-probability matrix read; the lines around it are passed over.
void readMEMEMotifInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif(tokenAt(blockLine(block, 1), 2), memeMotifRows(block, origin), fileIndex, origin);
}

// HOMER's motifs: named by the header's second tab field, each blank in it made "_" (its names hold
// blanks); one row of four values per position.
void readHomerInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  std::string name;
  if (!origin.texts.empty()) {
    const std::string& header = origin.texts[0];
    const std::size_t tab = header.find('\t');
    if (tab != std::string::npos) {
      const std::size_t end = header.find('\t', tab + 1);
      name = header.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
    }
  }
  if (name.empty()) name = tokenAt(blockLine(block, 1), 2);
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  completeMotif(std::move(name), numericRows(block, origin, 2), fileIndex, origin);
}

// ENCODE's motifs: named by the header's first field, each row an IUPAC letter and four values.
void readEncodeInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin) {
  completeMotif(headerName(tokenAt(blockLine(block, 1), 1)), encodeRows(block, origin), fileIndex, origin);
}

}  // namespace korvelan
