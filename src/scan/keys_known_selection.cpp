/*
 * Selects each motif's best partners in one scan of a family's pairs, with the motif maxima
 * already known. SelectingSink is the PairSink that scanLists drives: start gives each thread its
 * own bounded selections, wants limits the scan to the motifs marked in Only, take offers each
 * region's smallest-key alignment, and finish merges the threads' selections into records.
 * selectMatches also fills a table of each motif pair's smallest key when distances are wanted.
 * selectAgain rewrites only the marked motifs' lists in an existing result.
 */
#include "scan/keys_known_selection.h"

#include <functional>
#include <limits>

#include "scan/scan_places.h"

namespace korvelan::scanning {
namespace {

using Selections = BoundedSelections<Kept>;

// Per region the alignment of smallest key (the earliest among equal keys) is offered to the ranked
// motif's bounded selection, for the motifs of `only`. With a table of smallest keys given, also the
// largest key and each pair's smallest key.
class SelectingSink : public PairSink {
 public:
  // The sink keeps references to family and maxima, so both must outlive it. A slot equal to
  // motifs_ means the ID names no motif. A null nearest turns off the pair table and the largest
  // key.
  SelectingSink(const Family& family, const std::vector<maxScores>& maxima, const SelectionWanted& wanted,
                std::vector<double>* nearest, Only only = Only{})
      : family_(family),
        maxima_(maxima),
        motifs_(maxima.size()),
        wanted_(wanted),
        nearest_(nearest),
        only_(only) {}

  // Each thread gets selections of its own, so take offers candidates without locks. The
  // other-file selections stay default-built unless they are wanted.
  void start(int threads) override {
    team_ = threads;
    threads_.resize(static_cast<std::size_t>(threads));
    for (PerThread& t : threads_) {
      t.best = Selections(motifs_, wanted_.numBestMatches);
      if (wanted_.otherFiles) t.otherFiles = Selections(motifs_, wanted_.numBestMatches);
    }
  }

  bool wants(std::uint32_t a, std::uint32_t b) const override {
    // When best is set, otherFiles is read too, so the two lists must be given together.
    if (only_.best == nullptr) return true;
    auto marked = [&](std::int64_t motifID) {
      const std::size_t slot = slotOf(motifID, motifs_);
      return slot != motifs_ && ((*only_.best)[slot] != 0 || (*only_.otherFiles)[slot] != 0);
    };
    // Motif B is checked only in a dataset family, the only case where it can be the ranked motif.
    return marked(family_.listA[a].motifID) || (family_.dataset && marked(family_.listB[b].motifID));
  }

  void take(int thread, const PairShifts& pair) override {
    PerThread& t = threads_[static_cast<std::size_t>(thread)];
    const MotifRef& A = family_.listA[pair.a];
    const MotifRef& B = family_.listB[pair.b];
    const bool otherFile = wanted_.otherFiles && A.datasetNum != B.datasetNum;
    double pairNearest = std::numeric_limits<double>::infinity();
    for (int direction = 0; direction < 2; ++direction) {
      forEachRegion(pair, direction, [&](const RegionShifts& region) {
        // In a dataset family, a region that lists B first is ranked for B. Otherwise A is the
        // ranked motif.
        const bool rankedIsB = family_.dataset && region.bFirst;
        const std::size_t slot = slotOf(rankedIsB ? B.motifID : A.motifID, motifs_);
        if (slot == motifs_) return;
        const bool forBest = only_.best == nullptr || (*only_.best)[slot] != 0;
        const bool forOther = otherFile && (only_.otherFiles == nullptr || (*only_.otherFiles)[slot] != 0);
        // A region is skipped only when nothing would use its keys: no wanted list and no distance
        // table.
        if (!forBest && !forOther && nearest_ == nullptr) return;
        const maxScores& e = maxima_[slot];
        const KeptShift* best = region.begin;
        // The best shift changes only on a strictly smaller key, so the earliest of equal keys is
        // kept. For keys 0.5, 0.3, 0.3 the second shift wins.
        double bestKey = keyOf(region.overlapOf(*best), best->score, e);
        for (const KeptShift* s = region.begin; s != region.end; ++s) {
          const double key = keyOf(region.overlapOf(*s), s->score, e);
          if (key < bestKey) bestKey = key, best = s;
          if (key > t.largestKey) t.largestKey = key;
        }
        const Candidate<Kept> candidate{bestKey, placeOf(direction == 1, pair.ordinal, *best),
                                        rankedIsB ? A.motifID : B.motifID, Kept{best->score, pair.a, pair.b}};
        if (forBest) t.best.offer(slot, candidate);
        if (forOther) t.otherFiles.offer(slot, candidate);
        // If no region of the pair is processed, the value stays infinite and recordNearest
        // ignores it.
        if (bestKey < pairNearest) pairNearest = bestKey;
      });
    }
    if (nearest_ != nullptr) recordNearest(A.motifID, B.motifID, pairNearest);
  }

  // The merged selections as records, one list per motif (those not wanted left as they are).
  void finish(selectedMatches& out) const {
    // Call this only after scanLists returns, since it reads every thread's state.
    lists(&PerThread::best, only_.best, out.bestMatches);
    if (wanted_.otherFiles) lists(&PerThread::otherFiles, only_.otherFiles, out.otherFileMatches);
    if (nearest_ == nullptr) return;
    // out.largestKey is only ever raised, so its incoming value acts as a floor.
    for (const PerThread& t : threads_)
      if (t.largestKey > out.largestKey) out.largestKey = t.largestKey;
  }

 private:
  // A cache line of its own per thread: the largest key changes with every kept shift.
  struct alignas(64) PerThread {
    Selections best;
    Selections otherFiles;
    double largestKey = 0.0;
  };

  // The smallest key of a motif pair, in the cell of the lower ID's row.
  void recordNearest(std::int64_t idA, std::int64_t idB, double key) {
    const std::size_t i = slotOf(idA, motifs_), j = slotOf(idB, motifs_);
    // For IDs 5 and 2 (slots 4 and 1), the key goes to cell 1*motifs_+4. That is the upper
    // triangle; the other cells keep infinity.
    if (i == motifs_ || j == motifs_ || i == j || key == std::numeric_limits<double>::infinity()) return;
    // The same cell can be reached from different pairs on other threads, so it is lowered
    // atomically to the smaller key.
    improveCell((*nearest_)[std::min(i, j) * motifs_ + std::max(i, j)], key, std::less<double>());
  }

  void lists(Selections PerThread::*which, const std::vector<char>* only,
             std::vector<bestMatchList>& out) const {
    std::vector<const Selections*> selections;
    for (const PerThread& t : threads_) selections.push_back(&(t.*which));
    out.resize(motifs_);
    forEachSlot(motifs_, team_, [&](std::size_t slot) {
      // Unmarked slots keep their existing lists, which is what lets selectAgain update only some
      // motifs.
      if (only != nullptr && (*only)[slot] == 0) return;
      out[slot].clear();
      // The per-thread selections are merged down to numBestMatches per slot. Records are then
      // ranked against that slot's maxima.
      appendRecords(out[slot], mergeSelections(selections, slot, wanted_.numBestMatches), family_,
                    maxima_[slot]);
    });
  }

  const Family& family_;
  const std::vector<maxScores>& maxima_;
  std::size_t motifs_;
  SelectionWanted wanted_;
  std::vector<double>* nearest_;
  Only only_;
  int team_ = 1;  // team size of the merge of the selections: the scan's
  std::vector<PerThread> threads_;
};

}  // namespace

selectedMatches selectMatches(const Family& family, const std::vector<maxScores>& maxima,
                              const SelectionWanted& wanted, const ScanSettings& settings) {
  selectedMatches out;
  std::vector<double>* nearest = nullptr;
  if (wanted.distances) {
    // Every cell starts at infinity, so any key that is recorded lowers it.
    out.nearestKeys.assign(maxima.size() * maxima.size(), std::numeric_limits<double>::infinity());
    nearest = &out.nearestKeys;
  }
  SelectingSink sink(family, maxima, wanted, nearest);
  scanLists(family.listA, family.listB, family.dataset, settings, sink);
  sink.finish(out);
  return out;
}

void selectAgain(const Family& family, const std::vector<maxScores>& maxima, const SelectionWanted& wanted,
                 const ScanSettings& settings, Only only, selectedMatches& out) {
  // With no table given, out's nearestKeys and largestKey stay as they are.
  SelectingSink sink(family, maxima, wanted, nullptr, only);
  scanLists(family.listA, family.listB, family.dataset, settings, sink);
  sink.finish(out);
}

}  // namespace korvelan::scanning
