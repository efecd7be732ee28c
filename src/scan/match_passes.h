// A scan family's passes over its pairs, which stand in for a list of every kept alignment. One scan
// of both directions finds each motif's best score and longest overlap and holds the alignments that
// can still make a motif's best matches; the key step then gives the held alignments their keys and
// selects exactly what ranking every alignment would. Where one scan cannot decide (a cutoff below
// 0.5, a cell maximum other than 1, motifs of kMaxLength positions or more), or for the few motifs
// whose held alignments outgrow their room, the key step scans again with the keys known.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/records.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

// One scan family: the two motif lists and whom an alignment counts for.
struct Family {
  const std::vector<MotifRef>& listA;
  const std::vector<MotifRef>& listB;
  // Input motifs with each other: one list, pairs b > a; an alignment counts for both motifs in the
  // maxima and is ranked for the motif it lists first. Otherwise motif A (the input or query motif)
  // is the only one an alignment counts and is ranked for, and motif B is its partner.
  bool dataset = false;
};

// The query motifs of the global database scans: one per group of the top global groups (the run's
// topGlobalMatchingResults), in group order, made from the group's first record, whose first motif is
// the top motif: the identity fields from the record, the dataset number and the matrices from that
// motif in `inputs` (by ID). A group that is empty or names no motif of `inputs` gives no query motif.
std::vector<MotifRef> queryMotifs(const std::vector<bestMatchList>& topGlobal,
                                  const std::vector<data>& inputs);

// What the selection keeps besides the best matches.
struct SelectionWanted {
  std::int32_t numBestMatches = 1;  // partners per motif (at least 1)
  bool otherFiles = false;          // also the best matches among partners of other input files
  bool distances = false;           // the largest key and the smallest key of each motif pair
  int spare = 8;                    // alignments held per motif in the one scan beyond 2 x numBestMatches
  bool operator==(const SelectionWanted&) const = default;
};

// Per motif the best record per partner among the best numBestMatches partners, each alignment
// ranked against `maxima` (of the motif it is ranked for), ordered by (key, place in the scans'
// order): exactly the first record of each partner in the motif's records stably sorted by key. By a
// scan of its own, with the keys known.
selectedMatches selectMatches(const Family& family, const std::vector<maxScores>& maxima,
                              const SelectionWanted& wanted, const ScanSettings& settings);

// What a key step did besides giving the held alignments their keys.
struct KeyStepReport {
  bool scannedAll = false;             // it scanned every pair again (one scan could not decide)
  std::size_t motifsScannedAgain = 0;  // otherwise: motifs whose held alignments overflowed
};

// A family as a run takes it, in one scan: the call of its forward scan scans both directions,
// raises `maxima` by the forward alignments and returns the forward counts; the call of its backward
// scan raises them by the backward ones; the key step then makes selectMatches' selection from the
// alignments that scan held. Calls out of this order, or on other motifs or settings, scan afresh, so
// each call does what it would do on its own.
class FamilyPasses {
 public:
  FamilyPasses();
  ~FamilyPasses();
  ScanTotals scan(const Family& family, bool backward, const SelectionWanted& wanted,
                  const ScanSettings& settings, std::vector<maxScores>& maxima);
  selectedMatches select(const Family& family, const SelectionWanted& wanted, const ScanSettings& settings,
                         const std::vector<maxScores>& maxima);
  const KeyStepReport& lastKeyStep() const { return report_; }

 private:
  struct Held;
  bool holds(const Family& family, const SelectionWanted& wanted, const ScanSettings& settings) const;
  std::unique_ptr<Held> held_;
  KeyStepReport report_;
};

}  // namespace korvelan::scanning
