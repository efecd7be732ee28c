// One scan of a family in both directions, and the key step on what it held.
#include "scan/one_scan.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "scan/keys_known_selection.h"
#include "scan/scan_places.h"

namespace korvelan::scanning {
namespace {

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

// A cell of the table of closest alignments (FamilyScan::closest): a motif pair's closest alignment
// for one of its motifs (the one of longest overlap, then highest score) as the bits of its rank code,
// 0 for none. The key step turns each cell into its key where it lies: a second table of motifs x
// motifs cells for the keys would have to be made and first touched in the key step (at 6,000 random
// motifs with trees, 8 threads: a key step of 0.24 s against 0.09 s, and a peak of the scans and key
// step of 587 MB against 343 MB).
constexpr double kNoClosest = 0.0;  // the bits of rank code 0

double closestCell(const Extreme& e) {
  return std::bit_cast<double>(rankCode(e.overlap, e.score));
}

Extreme closestIn(double cell) {
  const auto code = std::bit_cast<std::uint64_t>(cell);
  return Extreme{overlapOfCode(code), scoreOfCode(code)};
}

// Whether cell x holds a closer alignment than cell y: their rank codes compared.
bool closer(double x, double y) {
  return std::bit_cast<std::uint64_t>(x) > std::bit_cast<std::uint64_t>(y);
}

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
    if (scan_.wanted.distances) scan_.closest.assign(motifs_ * motifs_, kNoClosest);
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
    if (closest[0].overlap > 0)
      improveCell(scan_.closest[slotA * motifs_ + slotB], closestCell(closest[0]), closer);
    if (closest[1].overlap > 0)
      improveCell(scan_.closest[slotB * motifs_ + slotA], closestCell(closest[1]), closer);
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
                                         int threads, std::vector<char>& again) {
  const std::size_t motifs = maxima.size();
  std::vector<bestMatchList> out(motifs);
  again.assign(motifs, 0);
  forEachSlot(motifs, threads, [&](std::size_t slot) {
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

}  // namespace

FamilyScan scanFamily(const Family& family, std::size_t motifs, const SelectionWanted& wanted,
                      const ScanSettings& settings, bool hold) {
  FamilyScan scan;
  scan.dataset = family.dataset;
  scan.wanted = wanted;
  scan.settings = settings;
  scan.keysLater = hold && keysCanWait(family, wanted, settings);
  ScanSink sink(family, scan, motifs);
  scan.totals = scanLists(family.listA, family.listB, family.dataset, settings, sink);
  sink.finish();
  return scan;
}

selectedMatches selectFromScan(FamilyScan& scan, const Family& family, const std::vector<maxScores>& maxima,
                               int threads, KeyStepReport& report) {
  ScanSettings settings = scan.settings;
  settings.threads = threads;
  report = KeyStepReport{};
  if (!scan.keysLater || !covers(scan, maxima)) {
    report.scannedAll = true;
    return selectMatches(family, maxima, scan.wanted, settings);
  }
  const std::size_t motifs = maxima.size();
  const SelectionWanted& wanted = scan.wanted;
  selectedMatches out;
  std::vector<char> againBest, againOther(motifs, 0);
  out.bestMatches = listsFromScan(scan, scan.best, family, maxima, settings.threads, againBest);
  if (wanted.otherFiles)
    out.otherFileMatches = listsFromScan(scan, scan.otherFiles, family, maxima, settings.threads, againOther);
  for (std::size_t k = 0; k < motifs; ++k)
    report.motifsScannedAgain += againBest[k] != 0 || againOther[k] != 0 ? 1 : 0;
  if (report.motifsScannedAgain > 0)
    selectAgain(family, maxima, wanted, settings, {&againBest, &againOther}, out);
  if (!wanted.distances) return out;
  for (const std::vector<Extreme>& shortest : scan.shortest)
    for (std::size_t k = 0; k < motifs; ++k)
      if (shortest[k].overlap > 0)
        out.largestKey = std::max(out.largestKey, keyOf(shortest[k].overlap, shortest[k].score, maxima[k]));
  // Each cell of the upper triangle becomes the smaller key of its two motifs' closest alignments,
  // and the table the table of smallest keys (a scan without pairs had no cells to set).
  std::vector<double>& table = scan.closest;
  if (table.size() != motifs * motifs) table.assign(motifs * motifs, kNoClosest);
  forEachSlot(motifs, settings.threads, [&](std::size_t i) {
    auto keyAt = [&](std::size_t ranked, std::size_t partner) {
      const Extreme e = closestIn(table[ranked * motifs + partner]);
      if (e.overlap == 0) return std::numeric_limits<double>::infinity();
      return keyOf(e.overlap, e.score, maxima[ranked]);
    };
    for (std::size_t j = i + 1; j < motifs; ++j) {
      const double key = std::min(keyAt(i, j), keyAt(j, i));
      table[j * motifs + i] = std::numeric_limits<double>::infinity();
      table[i * motifs + j] = key;
    }
    table[i * motifs + i] = std::numeric_limits<double>::infinity();
  });
  out.nearestKeys = std::move(table);
  return out;
}

}  // namespace korvelan::scanning
