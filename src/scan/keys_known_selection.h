// The selection with the keys known: one scan of a family's pairs against maxima already complete.
// Per region the alignment of smallest key (the earliest among equal keys) is offered to the ranked
// motif's bounded selection, so it keeps exactly what ranking every alignment would. The one scan's
// key step falls back on it where the alignments it held cannot decide.
#pragma once

#include <vector>

#include "core/records.h"
#include "scan/family.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

// Per motif the best record per partner among the best numBestMatches partners, each alignment
// ranked against `maxima` (of the motif it is ranked for), ordered by (key, place in the scans'
// order): exactly the first record of each partner in the motif's records stably sorted by key. By a
// scan of its own, with the keys known.
selectedMatches selectMatches(const Family& family, const std::vector<maxScores>& maxima,
                              const SelectionWanted& wanted, const ScanSettings& settings);

// The motifs a selection with the keys known is made for, one flag per slot: both lists given, or
// neither (all motifs).
struct Only {
  const std::vector<char>* best = nullptr;        // motifs whose best matches are wanted
  const std::vector<char>* otherFiles = nullptr;  // motifs whose other-file matches are wanted
};

// selectMatches' best-match lists of the motifs of `only.best` and other-file lists of those of
// `only.otherFiles`, into `out`, which keeps its other lists and figures; by a scan of the pairs of
// those motifs alone.
void selectAgain(const Family& family, const std::vector<maxScores>& maxima, const SelectionWanted& wanted,
                 const ScanSettings& settings, Only only, selectedMatches& out);

}  // namespace korvelan::scanning
