// One scan of a family's pairs in both directions, and its key step. The scan finds each motif's best
// score and longest overlap and holds the alignments that can still make a motif's best matches
// (contender_selection.h); the key step then gives the held alignments their keys and selects exactly
// what ranking every alignment would. Where one scan cannot decide (a cutoff below 0.5, a cell
// maximum other than 1, motifs of kMaxLength positions or more), or for the few motifs whose held
// alignments outgrow their room, the key step selects with the keys known (keys_known_selection.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "scan/contender_selection.h"
#include "scan/family.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

// The overlap and score of one alignment, as far as the keys of one motif go.
struct Extreme {
  std::int32_t overlap = 0;  // 0: none
  double score = 0.0;
};

// One scan of a family: per direction the counts and the maxima; with the keys left to the key step,
// the held alignments of each motif, per thread the least overlapping of its alignments (for the
// largest key) and, per motif pair and motif, its closest alignment (for the smallest key).
struct FamilyScan {
  bool dataset = false;
  SelectionWanted wanted;
  ScanSettings settings;
  DirectionTotals totals;
  std::vector<maxScores> maxima[2];
  bool keysLater = false;  // held alignments decide the selection (see contender_selection.h)
  ContenderSelections best, otherFiles;
  // Distances: per thread and motif its alignment of lowest overlap, then lowest score; per ranked
  // motif (row) and partner the closest alignment, a cell as one_scan.cpp packs it (closestCell).
  std::vector<std::vector<Extreme>> shortest;
  std::vector<double> closest;
};

// Scans `family` once in both directions for `motifs` slots (one per motif ID). With `hold`, and
// where one scan can decide, the scan holds the alignments the key step selects from; otherwise it
// finds the maxima alone.
FamilyScan scanFamily(const Family& family, std::size_t motifs, const SelectionWanted& wanted,
                      const ScanSettings& settings, bool hold);

// What a key step did besides giving the held alignments their keys.
struct KeyStepReport {
  bool scannedAll = false;             // it scanned every pair again (one scan could not decide)
  std::size_t motifsScannedAgain = 0;  // otherwise: motifs whose held alignments overflowed
};

// The key step on `scan`, made of `family` with the selection and settings the scan holds, ranked
// against `maxima`: selectMatches' selection, on `threads` threads. The scan's table of closest
// alignments becomes the selection's table of smallest keys.
selectedMatches selectFromScan(FamilyScan& scan, const Family& family, const std::vector<maxScores>& maxima,
                               int threads, KeyStepReport& report);

}  // namespace korvelan::scanning
