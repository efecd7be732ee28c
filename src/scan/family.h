// A scan family (the input motifs with each other, against the collection, or the top global motifs
// against it): its two motif lists, what its selection keeps, and what both ways of selecting read
// and write: a pair's kept shifts region by region, the ranking key of an alignment against the
// maxima of the motif it is ranked for, and the records of the selected alignments.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/motifs.h"
#include "core/parallel.h"
#include "core/records.h"
#include "scan/bounded_selection.h"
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

// Slot of a motif ID among `count` entries, or `count` when the ID names none.
inline std::size_t slotOf(std::int64_t motifID, std::size_t count) {
  return isMotifID(motifID, count) ? static_cast<std::size_t>(motifID - 1) : count;
}

// Raises a motif's maxima to at least those of `by`.
inline void raiseTo(maxScores& e, const maxScores& by) {
  if (by.bestScore > e.bestScore) e.bestScore = by.bestScore;
  if (by.longestOverlap > e.longestOverlap) e.longestOverlap = by.longestOverlap;
}

// One region of a pair in one direction: which motif it lists first, the lengths of the motif listed
// first and second, and its kept shifts.
struct RegionShifts {
  bool bFirst;
  std::int64_t Lf, Ls;
  const KeptShift* begin;
  const KeptShift* end;
  std::int32_t overlapOf(const KeptShift& k) const {
    return static_cast<std::int32_t>(std::min(Lf, Ls - static_cast<std::int64_t>(k.shift)));
  }
};

// body(region) for the regions of one direction of a pair that kept a shift: A first, then B first.
template <class Body>
void forEachRegion(const PairShifts& pair, int direction, Body&& body) {
  if (pair.begin[direction] != pair.bFirst[direction])
    body(RegionShifts{false, pair.La, pair.Lb, pair.begin[direction], pair.bFirst[direction]});
  if (pair.bFirst[direction] != pair.end[direction])
    body(RegionShifts{true, pair.Lb, pair.La, pair.bFirst[direction], pair.end[direction]});
}

// The ranking fields of one alignment against the figures of the motif it is ranked for: its
// distances from the longest overlap and the best score, and its key, the mean of the two.
struct Ranking {
  std::int32_t overlapDiff;
  double scoreDiff;
  double key;
};

inline Ranking rankingOf(std::int32_t numOverlap, double rawScore, const maxScores& e) {
  const std::int32_t overlapDiff = std::abs(numOverlap - e.longestOverlap);
  const double scoreDiff = std::abs(rawScore - e.bestScore);
  return Ranking{overlapDiff, scoreDiff, (static_cast<double>(overlapDiff) + scoreDiff) * 0.5};
}

inline double keyOf(std::int32_t numOverlap, double rawScore, const maxScores& e) {
  return rankingOf(numOverlap, rawScore, e).key;
}

// What a selected candidate keeps of its alignment until it becomes its record.
struct Kept {
  double score = 0.0;
  std::uint32_t a = 0, b = 0;  // the pair, as indexes of the family's two lists
};

// The records of one motif's selected candidates, ranked against the motif's maxima.
void appendRecords(bestMatchList& out, const std::vector<Candidate<Kept>>& chosen, const Family& family,
                   const maxScores& maxima);

// body(slot) for every slot, split over a team of `threads`.
template <class Body>
void forEachSlot(std::size_t slots, int threads, Body&& body) {
  const auto count = static_cast<std::int64_t>(slots);
  RegionGuard guard;
#pragma omp parallel for schedule(static) num_threads(threads)
  for (std::int64_t j = 0; j < count; ++j) guard.run([&] { body(static_cast<std::size_t>(j)); });
  guard.rethrow();
}

// Sets a cell of a table of motif pairs to `value` when that is better. Each pair is scanned by one
// thread at a time, but motif IDs need not be distinct, so a cell is changed atomically.
template <class Better>
void improveCell(double& cell, double value, Better better) {
  std::atomic_ref<double> atomicCell(cell);
  double held = atomicCell.load(std::memory_order_relaxed);
  while (better(value, held) && !atomicCell.compare_exchange_weak(held, value, std::memory_order_relaxed)) {
  }
}

}  // namespace korvelan::scanning
