#include "scan/match_passes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "core/motifs.h"
#include "core/parallel.h"
#include "scan/bounded_selection.h"
#include "scan/contender_selection.h"
#include "scan/packed_pair_records.h"

namespace korvelan::scanning {
namespace {

// Slot of a motif ID among `count` entries, or `count` when the ID names none.
std::size_t slotOf(std::int64_t motifID, std::size_t count) {
  return isMotifID(motifID, count) ? static_cast<std::size_t>(motifID - 1) : count;
}

// Where a kept shift lies in the scans' order, as a Place. Major: the direction (backward after
// forward) above the pair's ordinal. Minor: the region (motif B listed first after motif A listed
// first), then the shift, and below them, where no two places differ, the winning orientation pair.
constexpr int kBackwardBit = 63;  // of major
constexpr int kBFirstBit = 34;    // of minor; the shift takes the 32 bits below it
constexpr int kShiftBit = 2;      // of minor; the orientation pair takes the 2 bits below it
constexpr std::uint64_t kOrientationMask = 3;

Place placeOf(bool backward, std::uint64_t ordinal, const KeptShift& k) {
  const std::uint64_t bFirst = (k.code & kBFirst) != 0 ? 1 : 0;
  return Place{(backward ? std::uint64_t{1} << kBackwardBit : 0) | ordinal,
               (bFirst << kBFirstBit) | (std::uint64_t{k.shift} << kShiftBit) | (k.code & kOrientationMask)};
}

KeptShift keptAt(const Place& place, double score) {
  const bool bFirst = ((place.minor >> kBFirstBit) & 1) != 0;
  return KeptShift{score, static_cast<std::uint32_t>(place.minor >> kShiftBit),
                   static_cast<std::uint8_t>((place.minor & kOrientationMask) | (bFirst ? kBFirst : 0))};
}

bool backwardAt(const Place& place) {
  return (place.major >> kBackwardBit) != 0;
}

// The ranking fields of one alignment against the figures of the motif it is ranked for: its
// distances from the longest overlap and the best score, and its key, the mean of the two.
struct Ranking {
  std::int32_t overlapDiff;
  double scoreDiff;
  double key;
};

Ranking rankingOf(std::int32_t numOverlap, double rawScore, const maxScores& e) {
  const std::int32_t overlapDiff = std::abs(numOverlap - e.longestOverlap);
  const double scoreDiff = std::abs(rawScore - e.bestScore);
  return Ranking{overlapDiff, scoreDiff, (static_cast<double>(overlapDiff) + scoreDiff) * 0.5};
}

double keyOf(std::int32_t numOverlap, double rawScore, const maxScores& e) {
  return rankingOf(numOverlap, rawScore, e).key;
}

// What a selected candidate needs to become its record again.
struct Kept {
  double score = 0.0;
  std::uint32_t a = 0, b = 0;
};

using Selections = BoundedSelections<Kept>;

// The records of one motif's selected candidates, ranked against the motif's maxima.
void appendRecords(bestMatchList& out, const std::vector<Candidate<Kept>>& chosen, const Family& family,
                   const maxScores& maxima) {
  for (const Candidate<Kept>& c : chosen) {
    const MotifRef& A = family.listA[c.payload.a];
    const MotifRef& B = family.listB[c.payload.b];
    dataCombinedScore& r = out.emplace_back();
    buildRecord(r, keptAt(c.place, c.payload.score), A, static_cast<std::int64_t>(A.motif->matrix.size()), B,
                static_cast<std::int64_t>(B.motif->matrix.size()), backwardAt(c.place));
    const Ranking ranking = rankingOf(r.numOverlap, r.rawScore, maxima);
    r.overlapDiff = ranking.overlapDiff;
    r.scoreDiff = ranking.scoreDiff;
    r.similarityScore = ranking.key;
  }
}

// body(slot) for every slot, split over a team of `threads`.
template <class Body>
void forEachSlot(std::size_t slots, int threads, Body&& body) {
  const auto count = static_cast<std::int64_t>(slots);
  RegionGuard guard;
#pragma omp parallel for schedule(static) num_threads(threads)
  for (std::int64_t j = 0; j < count; ++j) guard.run([&] { body(static_cast<std::size_t>(j)); });
  guard.rethrow();
}

// Raises a motif's maxima to at least those of `by`.
void raiseTo(maxScores& e, const maxScores& by) {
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

// Sets a cell of a table of motif pairs to `value` when that is better. Each pair is scanned by one
// thread at a time, but motif IDs need not be distinct, so a cell is changed atomically.
template <class Better>
void improveCell(double& cell, double value, Better better) {
  std::atomic_ref<double> atomicCell(cell);
  double held = atomicCell.load(std::memory_order_relaxed);
  while (better(value, held) && !atomicCell.compare_exchange_weak(held, value, std::memory_order_relaxed)) {
  }
}

// The motifs a selection with the keys known is made for; all of them when none is given.
struct Only {
  const std::vector<char>* best = nullptr;        // motifs whose best matches are wanted
  const std::vector<char>* otherFiles = nullptr;  // motifs whose other-file matches are wanted
};

// The selection with the keys known: per region the alignment of smallest key (the earliest among
// equal keys) is offered to the ranked motif's bounded selection, for the motifs of `only`. With a
// table of smallest keys given, also the largest key and each pair's smallest key.
class SelectingSink : public PairSink {
 public:
  SelectingSink(const Family& family, const std::vector<maxScores>& maxima, const SelectionWanted& wanted,
                std::vector<double>* nearest, Only only = Only{})
      : family_(family),
        maxima_(maxima),
        motifs_(maxima.size()),
        wanted_(wanted),
        nearest_(nearest),
        only_(only) {}

  void start(int threads) override {
    team_ = threads;
    threads_.resize(static_cast<std::size_t>(threads));
    for (PerThread& t : threads_) {
      t.best = Selections(motifs_, wanted_.numBestMatches);
      if (wanted_.otherFiles) t.otherFiles = Selections(motifs_, wanted_.numBestMatches);
    }
  }

  bool wants(std::uint32_t a, std::uint32_t b) const override {
    if (only_.best == nullptr) return true;
    auto marked = [&](std::int64_t motifID) {
      const std::size_t slot = slotOf(motifID, motifs_);
      return slot != motifs_ && ((*only_.best)[slot] != 0 || (*only_.otherFiles)[slot] != 0);
    };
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
        const bool rankedIsB = family_.dataset && region.bFirst;
        const std::size_t slot = slotOf(rankedIsB ? B.motifID : A.motifID, motifs_);
        if (slot == motifs_) return;
        const bool forBest = only_.best == nullptr || (*only_.best)[slot] != 0;
        const bool forOther = otherFile && (only_.otherFiles == nullptr || (*only_.otherFiles)[slot] != 0);
        if (!forBest && !forOther && nearest_ == nullptr) return;
        const maxScores& e = maxima_[slot];
        const KeptShift* best = region.begin;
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
        if (bestKey < pairNearest) pairNearest = bestKey;
      });
    }
    if (nearest_ != nullptr) recordNearest(A.motifID, B.motifID, pairNearest);
  }

  // The merged selections as records, one list per motif (those not wanted left as they are).
  void finish(selectedMatches& out) const {
    lists(&PerThread::best, only_.best, out.bestMatches);
    if (wanted_.otherFiles) lists(&PerThread::otherFiles, only_.otherFiles, out.otherFileMatches);
    if (nearest_ == nullptr) return;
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
    if (i == motifs_ || j == motifs_ || i == j || key == std::numeric_limits<double>::infinity()) return;
    improveCell((*nearest_)[std::min(i, j) * motifs_ + std::max(i, j)], key, std::less<double>());
  }

  void lists(Selections PerThread::*which, const std::vector<char>* only,
             std::vector<bestMatchList>& out) const {
    std::vector<const Selections*> selections;
    for (const PerThread& t : threads_) selections.push_back(&(t.*which));
    out.resize(motifs_);
    forEachSlot(motifs_, team_, [&](std::size_t slot) {
      if (only != nullptr && (*only)[slot] == 0) return;
      out[slot].clear();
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

// What the maxima and the held alignments read of a region: its longest overlap (its first kept
// shifts, up to longestEnd), their best score, and the best score of all its kept shifts.
struct RegionSummary {
  std::int32_t longest;
  const KeptShift* longestEnd;
  double top;
  double best;
  explicit RegionSummary(const RegionShifts& region) {
    const KeptShift* k = region.begin;
    longest = region.overlapOf(*k);
    top = k->score;
    for (++k; k != region.end && region.overlapOf(*k) == longest; ++k) top = std::max(top, k->score);
    longestEnd = k;
    best = top;
    for (; k != region.end; ++k) best = std::max(best, k->score);
  }
};

// The overlap and score of one alignment, as far as the keys of one motif go.
struct Extreme {
  std::int32_t overlap = 0;  // 0: none
  double score = 0.0;
};

// A motif pair's closest alignment for one of its motifs (the one of longest overlap, then highest
// score) in one cell of the table of smallest keys, until the key step turns it into the key: its
// rank code (below 2^62), whose bits read as a double order as the code does; 0 is none.
double packedCell(const Extreme& e) {
  return std::bit_cast<double>(rankCode(e.overlap, e.score));
}

Extreme unpackedCell(double cell) {
  const auto code = std::bit_cast<std::uint64_t>(cell);
  return Extreme{overlapOfCode(code), scoreOfCode(code)};
}

}  // namespace

// One scan of a family: per direction the counts and the maxima; with the keys left to the key step,
// the held alignments of each motif, per thread the least overlapping of its alignments (for the
// largest key) and, per motif pair and motif, its closest alignment (for the smallest key).
struct FamilyScan {
  std::uint64_t contents = 0;  // of the motifs scanned, to tell a later call on other motifs
  bool dataset = false;
  SelectionWanted wanted;
  ScanSettings settings;
  DirectionTotals totals;
  std::vector<maxScores> maxima[2];
  bool keysLater = false;  // held alignments decide the selection (see contender_selection.h)
  ContenderSelections best, otherFiles;
  std::vector<std::vector<Extreme>> shortest;  // distances, per thread: per motif, lowest overlap, then
                                               // lowest score
  std::vector<double> nearest;                 // distances: packed cells, row of the ranked motif
};

namespace {

// One scan in both directions: the maxima, and, when the key step is to select from it, the held
// alignments. Per region the alignments offered are those its other alignments do not certainly rank
// before: of the longest overlap, each scoring above all earlier ones and within kNearTie of the
// best (usually just the first of the best).
class ScanSink : public PairSink {
 public:
  ScanSink(const Family& family, FamilyScan& scan, std::size_t motifs)
      : family_(family), scan_(scan), motifs_(motifs) {}

  void start(int threads) override {
    perThread_.assign(static_cast<std::size_t>(threads), {});
    for (auto& maxima : perThread_) maxima.assign(2 * motifs_, maxScores{});
    if (!scan_.keysLater) return;
    if (scan_.wanted.distances) scan_.nearest.assign(motifs_ * motifs_, 0.0);
    const SelectionWanted& wanted = scan_.wanted;
    scan_.best = ContenderSelections(motifs_, wanted.numBestMatches, wanted.spare);
    if (wanted.otherFiles)
      scan_.otherFiles = ContenderSelections(motifs_, wanted.numBestMatches, wanted.spare);
    if (wanted.distances)
      scan_.shortest.assign(static_cast<std::size_t>(threads), std::vector<Extreme>(motifs_));
  }

  void take(int thread, const PairShifts& pair) override {
    const MotifRef& A = family_.listA[pair.a];
    const MotifRef& B = family_.listB[pair.b];
    const std::size_t slotA = slotOf(A.motifID, motifs_);
    const std::size_t slotB = family_.dataset ? slotOf(B.motifID, motifs_) : motifs_;
    std::vector<maxScores>& maxima = perThread_[static_cast<std::size_t>(thread)];
    Extreme closest[2];  // per listing: the ranked motif's closest alignment of the pair
    for (int direction = 0; direction < 2; ++direction) {
      maxScores raised;
      forEachRegion(pair, direction, [&](const RegionShifts& region) {
        const RegionSummary summary(region);
        raised.longestOverlap = std::max(raised.longestOverlap, summary.longest);
        raised.bestScore = std::max(raised.bestScore, summary.best);
        if (scan_.keysLater) offer(thread, pair, direction, region, summary, closest[region.bFirst ? 1 : 0]);
      });
      for (const std::size_t slot : {slotA, slotB}) {
        if (slot == motifs_) continue;
        raiseTo(maxima[static_cast<std::size_t>(direction) * motifs_ + slot], raised);
      }
    }
    if (!scan_.keysLater || !scan_.wanted.distances || slotA == motifs_ || slotB == motifs_ || slotA == slotB)
      return;
    const std::greater<double> closer;  // of two packed cells the larger ranks before
    if (closest[0].overlap > 0)
      improveCell(scan_.nearest[slotA * motifs_ + slotB], packedCell(closest[0]), closer);
    if (closest[1].overlap > 0)
      improveCell(scan_.nearest[slotB * motifs_ + slotA], packedCell(closest[1]), closer);
  }

  // The threads' maxima into the scan's, per direction.
  void finish() {
    for (int direction = 0; direction < 2; ++direction) {
      std::vector<maxScores>& into = scan_.maxima[direction];
      into.assign(motifs_, maxScores{});
      for (const std::vector<maxScores>& local : perThread_)
        for (std::size_t k = 0; k < motifs_; ++k)
          raiseTo(into[k], local[static_cast<std::size_t>(direction) * motifs_ + k]);
    }
  }

 private:
  void offer(int thread, const PairShifts& pair, int direction, const RegionShifts& region,
             const RegionSummary& summary, Extreme& closest) {
    const MotifRef& A = family_.listA[pair.a];
    const MotifRef& B = family_.listB[pair.b];
    const bool rankedIsB = family_.dataset && region.bFirst;
    const std::size_t slot = slotOf(rankedIsB ? B.motifID : A.motifID, motifs_);
    if (slot == motifs_) return;
    const std::int32_t longest = summary.longest;
    const double top = summary.top;
    const bool otherFile = scan_.wanted.otherFiles && A.datasetNum != B.datasetNum;
    double prefix = -1.0;
    for (const KeptShift* k = region.begin; k != summary.longestEnd; ++k) {
      if (k->score <= prefix) continue;
      prefix = k->score;
      if (top - k->score > kNearTie) continue;
      const Contender c{k->score,
                        placeOf(direction == 1, pair.ordinal, *k),
                        rankedIsB ? A.motifID : B.motifID,
                        pair.a,
                        pair.b,
                        longest,
                        false};
      scan_.best.offer(slot, c);
      if (otherFile) scan_.otherFiles.offer(slot, c);
    }
    if (!scan_.wanted.distances) return;
    if (longest > closest.overlap || (longest == closest.overlap && top > closest.score))
      closest = Extreme{longest, top};
    const KeptShift* last = region.end - 1;
    const std::int32_t shortest = region.overlapOf(*last);
    double low = last->score;
    for (const KeptShift* k = last; k != region.begin && region.overlapOf(*(k - 1)) == shortest;)
      low = std::min(low, (--k)->score);
    Extreme& e = scan_.shortest[static_cast<std::size_t>(thread)][slot];
    if (e.overlap == 0 || shortest < e.overlap || (shortest == e.overlap && low < e.score))
      e = Extreme{shortest, low};
  }

  const Family& family_;
  FamilyScan& scan_;
  std::size_t motifs_;
  std::vector<std::vector<maxScores>> perThread_;  // per direction, one entry per motif
};

// Whether the key step may select from what one scan held: every kept score in [0.5, 1] and every
// motif shorter than kMaxLength; distances for the dataset family only.
bool keysCanWait(const Family& family, const SelectionWanted& wanted, const ScanSettings& settings) {
  if (settings.cellMax != 1.0 || !(settings.cutoff >= 0.5) || (wanted.distances && !family.dataset))
    return false;
  for (const auto* list : {&family.listA, &family.listB})
    for (const MotifRef& ref : *list)
      if (static_cast<std::int64_t>(ref.motif->matrix.size()) >= kMaxLength) return false;
  return true;
}

// A hash of everything of the family's motifs that a scan reads or a record names: a scan is taken up
// by a later call only on the same motifs, wherever in memory they are and whatever happened between.
std::uint64_t contentsOf(const Family& family) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a over 64-bit words
  auto mix = [&](std::uint64_t word) { hash = (hash ^ word) * 1099511628211u; };
  for (const auto* list : {&family.listA, &family.listB}) {
    mix(list->size());
    for (const MotifRef& ref : *list) {
      mix(static_cast<std::uint64_t>(ref.motifID));
      mix(static_cast<std::uint64_t>(ref.datasetNum));
      mix(static_cast<std::uint64_t>(ref.motifNumInFile));
      for (const char c : ref.name.view()) mix(static_cast<unsigned char>(c));
      for (const motifMatrix* matrix : {&ref.motif->matrix, &ref.motif->revCompMatrix}) {
        mix(matrix->size());
        for (const std::vector<double>& row : *matrix) {
          mix(row.size());
          for (const double value : row) mix(std::bit_cast<std::uint64_t>(value));
        }
      }
    }
  }
  return hash;
}

FamilyScan scanFamily(const Family& family, std::size_t motifs, const SelectionWanted& wanted,
                      const ScanSettings& settings) {
  FamilyScan scan;
  scan.contents = contentsOf(family);
  scan.dataset = family.dataset;
  scan.wanted = wanted;
  scan.settings = settings;
  scan.keysLater = keysCanWait(family, wanted, settings);
  ScanSink sink(family, scan, motifs);
  scan.totals = scanLists(family.listA, family.listB, family.dataset, settings, sink);
  sink.finish();
  return scan;
}

// Whether `maxima` hold what the held alignments were chosen for: for each motif at least the best
// score and longest overlap the scan found, a best score of at most 1 and an overlap below kMaxLength.
bool covers(const FamilyScan& scan, const std::vector<maxScores>& maxima) {
  const std::size_t motifs = scan.maxima[0].size();
  if (maxima.size() != motifs) return false;
  for (std::size_t k = 0; k < motifs; ++k) {
    const double best = std::max(scan.maxima[0][k].bestScore, scan.maxima[1][k].bestScore);
    const std::int32_t longest = std::max(scan.maxima[0][k].longestOverlap, scan.maxima[1][k].longestOverlap);
    if (longest == 0) continue;
    const maxScores& e = maxima[k];
    if (e.bestScore < best || e.bestScore > 1.0 || e.longestOverlap < longest ||
        e.longestOverlap >= kMaxLength)
      return false;
  }
  return true;
}

// Per motif of one kind: the held alignments with their keys, and the best of them. Motifs whose
// alignments overflowed are marked in `again` and left empty. A scan without pairs held nothing.
std::vector<bestMatchList> listsFromScan(const FamilyScan& scan, const ContenderSelections& held,
                                         const Family& family, const std::vector<maxScores>& maxima,
                                         std::vector<char>& again) {
  const std::size_t motifs = maxima.size();
  std::vector<bestMatchList> out(motifs);
  again.assign(motifs, 0);
  forEachSlot(motifs, scan.settings.threads, [&](std::size_t slot) {
    if (slot >= held.slots()) return;
    if (held.overflowed(slot)) {
      again[slot] = 1;
      return;
    }
    std::vector<Candidate<Kept>> all;
    for (const Contender* c = held.begin(slot); c != held.end(slot); ++c)
      all.push_back(
          {keyOf(c->overlap, c->score, maxima[slot]), c->place, c->partner, Kept{c->score, c->a, c->b}});
    appendRecords(out[slot], pickBest(std::move(all), scan.wanted.numBestMatches), family, maxima[slot]);
  });
  return out;
}

selectedMatches selectFromScan(FamilyScan& scan, const Family& family, const std::vector<maxScores>& maxima,
                               KeyStepReport& report) {
  report = KeyStepReport{};
  if (!scan.keysLater || !covers(scan, maxima)) {
    report.scannedAll = true;
    return selectMatches(family, maxima, scan.wanted, scan.settings);
  }
  const std::size_t motifs = maxima.size();
  const SelectionWanted& wanted = scan.wanted;
  selectedMatches out;
  std::vector<char> againBest, againOther(motifs, 0);
  out.bestMatches = listsFromScan(scan, scan.best, family, maxima, againBest);
  if (wanted.otherFiles)
    out.otherFileMatches = listsFromScan(scan, scan.otherFiles, family, maxima, againOther);
  for (std::size_t k = 0; k < motifs; ++k)
    report.motifsScannedAgain += againBest[k] != 0 || againOther[k] != 0 ? 1 : 0;
  if (report.motifsScannedAgain > 0) {
    SelectingSink sink(family, maxima, wanted, nullptr, {&againBest, &againOther});
    scanLists(family.listA, family.listB, family.dataset, scan.settings, sink);
    sink.finish(out);
  }
  if (!wanted.distances) return out;
  for (const std::vector<Extreme>& shortest : scan.shortest)
    for (std::size_t k = 0; k < motifs; ++k)
      if (shortest[k].overlap > 0)
        out.largestKey = std::max(out.largestKey, keyOf(shortest[k].overlap, shortest[k].score, maxima[k]));
  // Each cell of the upper triangle becomes the smaller key of its two motifs' closest alignments
  // (a scan without pairs had no cells to set).
  if (scan.nearest.size() != motifs * motifs) scan.nearest.assign(motifs * motifs, 0.0);
  forEachSlot(motifs, scan.settings.threads, [&](std::size_t i) {
    auto keyAt = [&](std::size_t ranked, std::size_t partner) {
      const double cell = scan.nearest[ranked * motifs + partner];
      if (cell == 0.0) return std::numeric_limits<double>::infinity();
      const Extreme e = unpackedCell(cell);
      return keyOf(e.overlap, e.score, maxima[ranked]);
    };
    for (std::size_t j = i + 1; j < motifs; ++j) {
      const double key = std::min(keyAt(i, j), keyAt(j, i));
      scan.nearest[j * motifs + i] = std::numeric_limits<double>::infinity();
      scan.nearest[i * motifs + j] = key;
    }
    scan.nearest[i * motifs + i] = std::numeric_limits<double>::infinity();
  });
  out.nearestKeys = std::move(scan.nearest);
  return out;
}

}  // namespace

std::vector<MotifRef> queryMotifs(const std::vector<bestMatchList>& topGlobal,
                                  const std::vector<data>& inputs) {
  std::vector<MotifRef> queries;
  queries.reserve(topGlobal.size());
  for (const bestMatchList& group : topGlobal) {
    if (group.empty()) continue;
    const dataCombinedScore& head = group.front();
    const data* top = findMotif(inputs, head.firstMotifID);
    if (top == nullptr) continue;
    queries.push_back(
        MotifRef{top, head.firstMotifID, head.firstMotifName, top->datasetNum, head.firstMotifNumInFile});
  }
  return queries;
}

selectedMatches selectMatches(const Family& family, const std::vector<maxScores>& maxima,
                              const SelectionWanted& wanted, const ScanSettings& settings) {
  selectedMatches out;
  std::vector<double>* nearest = nullptr;
  if (wanted.distances) {
    out.nearestKeys.assign(maxima.size() * maxima.size(), std::numeric_limits<double>::infinity());
    nearest = &out.nearestKeys;
  }
  SelectingSink sink(family, maxima, wanted, nearest);
  scanLists(family.listA, family.listB, family.dataset, settings, sink);
  sink.finish(out);
  return out;
}

struct FamilyPasses::Held {
  FamilyScan scan;
  bool taken[2] = {false, false};
};

FamilyPasses::FamilyPasses() = default;
FamilyPasses::~FamilyPasses() = default;

bool FamilyPasses::holds(const Family& family, const SelectionWanted& wanted,
                         const ScanSettings& settings) const {
  if (!held_) return false;
  const FamilyScan& s = held_->scan;
  return s.dataset == family.dataset && s.wanted == wanted && s.settings.cutoff == settings.cutoff &&
         s.settings.minOverlap == settings.minOverlap && s.settings.cellMax == settings.cellMax &&
         s.contents == contentsOf(family);
}

ScanTotals FamilyPasses::scan(const Family& family, bool backward, const SelectionWanted& wanted,
                              const ScanSettings& settings, std::vector<maxScores>& maxima) {
  if (!holds(family, wanted, settings) || held_->taken[backward ? 1 : 0] ||
      held_->scan.maxima[0].size() != maxima.size()) {
    held_.reset();
    held_ = std::make_unique<Held>();
    held_->scan = scanFamily(family, maxima.size(), wanted, settings);
  }
  held_->taken[backward ? 1 : 0] = true;
  held_->scan.settings.threads = settings.threads;
  const std::vector<maxScores>& found = held_->scan.maxima[backward ? 1 : 0];
  for (std::size_t k = 0; k < maxima.size(); ++k) raiseTo(maxima[k], found[k]);
  return backward ? held_->scan.totals.backward : held_->scan.totals.forward;
}

selectedMatches FamilyPasses::select(const Family& family, const SelectionWanted& wanted,
                                     const ScanSettings& settings, const std::vector<maxScores>& maxima) {
  if (!holds(family, wanted, settings) || !held_->taken[0] || !held_->taken[1]) {
    held_.reset();
    report_ = KeyStepReport{.scannedAll = true};
    return selectMatches(family, maxima, wanted, settings);
  }
  held_->scan.settings.threads = settings.threads;
  selectedMatches out = selectFromScan(held_->scan, family, maxima, report_);
  held_.reset();
  return out;
}

}  // namespace korvelan::scanning
