// The pair-parallel driver shared by the dataset, database and global database scans: every pair of
// two motif lists, both directions per pair, in tiles whose motifs stay in the core's cache; and the
// lists it scans, made from the motifs.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

#include "core/parallel.h"
#include "scan/packed_rows.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {
namespace {

// Every motif of a list in both layouts, one after the other; each layout starts on a cache line.
class PackedMotifs {
 public:
  explicit PackedMotifs(const std::vector<MotifRef>& motifs) {
    std::size_t total = 0;
    offsets_.reserve(motifs.size());
    lengths_.reserve(motifs.size());
    for (const MotifRef& ref : motifs) {
      const std::size_t length = ref.motif->matrix.size();
      detail::checkLength(length, "motif too long to scan");
      offsets_.push_back(total);
      lengths_.push_back(static_cast<std::int64_t>(length));
      total += 2 * aligned(detail::layoutSize(length));
    }
    values_.resize(total + kLine);
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(values_.data()) / sizeof(double) % kLine;
    base_ = values_.data() + (kLine - skew) % kLine;
    for (std::size_t j = 0; j < motifs.size(); ++j)
      for (int layout = 0; layout < 2; ++layout)
        detail::packLayout(layoutAt(j, layout), motifs[j].motif->matrix, motifs[j].motif->revCompMatrix,
                           layout);
  }

  std::int64_t length(std::size_t j) const { return lengths_[j]; }
  // layout 0: as motif A, 1: as motif B; at row 0 of column 0.
  const double* rows(std::size_t j, int layout) const { return detail::firstRow(layoutAt(j, layout)); }

 private:
  static constexpr std::size_t kLine = 8;  // doubles per cache line
  static std::size_t aligned(std::size_t values) { return (values + kLine - 1) / kLine * kLine; }
  double* layoutAt(std::size_t j, int layout) const {
    const auto length = static_cast<std::size_t>(lengths_[j]);
    return base_ + offsets_[j] + static_cast<std::size_t>(layout) * aligned(detail::layoutSize(length));
  }

  std::vector<double> values_;
  double* base_ = nullptr;
  std::vector<std::size_t> offsets_;
  std::vector<std::int64_t> lengths_;
};

// The usable motifs of a list (at least `least` rows) by ascending length, equal lengths in list
// order: tiles of this order hold few lengths a side, so that their pairs fall into large groups of
// equal lengths, which the kernel scores in lockstep.
std::vector<std::uint32_t> byLength(const PackedMotifs& packed, std::size_t count, std::size_t least) {
  std::vector<std::uint32_t> order;
  for (std::size_t j = 0; j < count; ++j)
    if (static_cast<std::size_t>(packed.length(j)) >= least) order.push_back(static_cast<std::uint32_t>(j));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return packed.length(x) < packed.length(y); });
  return order;
}

// A block of the pair loop in length order: positions a0 .. a1 - 1 of list A's order against
// b0 .. b1 - 1 of list B's.
struct Tile {
  std::size_t a0, a1, b0, b1;
};

// Tiles of `side` motifs a side, with side at most 64 and small enough for some hundreds of tiles,
// so that the team shares the work evenly. The cut depends on the list sizes alone.
std::vector<Tile> tilesOf(std::size_t nA, std::size_t nB, bool triangular) {
  auto count = [&](std::size_t side) {
    const std::size_t rows = (nA + side - 1) / side, columns = (nB + side - 1) / side;
    return triangular ? rows * (rows + 1) / 2 : rows * columns;
  };
  std::size_t side = 64;
  while (side > 8 && count(side) < 256) side /= 2;
  std::vector<std::vector<Tile>> rows;
  for (std::size_t a0 = 0; a0 < nA; a0 += side) {
    std::vector<Tile>& row = rows.emplace_back();
    for (std::size_t b0 = triangular ? a0 : 0; b0 < nB; b0 += side)
      row.push_back({a0, std::min(a0 + side, nA), b0, std::min(b0 + side, nB)});
  }
  // In the order of work: a tile from each row in turn, the rows of the longest motifs first. The
  // tiles the team works on at one time lie in different rows and columns, so their pairs seldom offer
  // alignments to the same motif at once (which waits on the motif's lock), and the longest motifs,
  // which take the longest, are not left to the end.
  std::size_t total = 0, widest = 0;
  for (const std::vector<Tile>& row : rows) total += row.size(), widest = std::max(widest, row.size());
  std::vector<Tile> tiles;
  tiles.reserve(total);
  for (std::size_t k = 0; k < widest; ++k)
    for (std::size_t r = rows.size(); r-- > 0;)
      if (k < rows[r].size()) tiles.push_back(rows[r][k]);
  return tiles;
}

// What every tile of one scan reads.
struct ListScan {
  const PackedMotifs& packedA;
  const PackedMotifs& packedB;
  const std::vector<std::uint32_t>& orderA;
  const std::vector<std::uint32_t>& orderB;
  std::size_t nB;
  bool triangular;
  const ScanSettings& settings;
  PairSink& sink;
};

// The pair's place in the loop a ascending, then b ascending (from a + 1 when triangular).
std::uint64_t ordinalOf(std::size_t a, std::size_t b, std::size_t nB, bool triangular) {
  if (!triangular) return a * nB + b;
  return a * (nB - 1) - a * (a - 1) / 2 + (b - a - 1);
}

void addCounts(ScanTotals& t, std::int64_t shifts, std::int64_t positions, std::size_t kept) {
  ++t.pairs;
  t.shifts += shifts;
  t.positions += positions;
  t.kept += static_cast<std::int64_t>(kept);
}

// Pairs of equal lengths gathered for one call of the kernel, and the room for their shifts; one per
// thread, reused from tile to tile.
struct PairGroup {
  std::int64_t La = 0, Lb = 0;
  int count = 0;
  std::uint32_t a[detail::kSideBySide], b[detail::kSideBySide];
  std::vector<KeptShift> kept;
  std::vector<double> sums;
  int untimed = 0;  // groups to go before the next timed one
};

// Scores the group's pairs, all four regions of each (forward A first, B first, then backward),
// counts them and hands those with a kept shift to the sink; empties the group. One group in
// kTimedEvery is timed, for all (ScanTimes).
void flush(const ListScan& scan, PairGroup& group, int thread, DirectionTotals& totals, ScanTimes& times) {
  using Clock = std::chrono::steady_clock;
  const bool timed = group.untimed == 0;
  group.untimed = timed ? kTimedEvery - 1 : group.untimed - 1;
  double epilogue = 0.0;
  const auto started = timed ? Clock::now() : Clock::time_point{};
  const std::int64_t La = group.La, Lb = group.Lb, minOverlap = scan.settings.minOverlap;
  const std::int64_t shiftsA = Lb - minOverlap + 1, shiftsB = La - minOverlap + 1;
  const auto room = static_cast<std::size_t>(2 * (shiftsA + shiftsB) + 1);
  if (group.kept.size() < room * detail::kSideBySide) group.kept.resize(room * detail::kSideBySide);
  const std::size_t sums = detail::sumsRoom(std::max(shiftsA, shiftsB));
  if (group.sums.size() < sums) group.sums.resize(sums);
  KeptShift* cursor[detail::kSideBySide];
  detail::RegionRun runs[4];
  for (int backward = 0; backward < 2; ++backward) {
    double* timing = timed ? &epilogue : nullptr;
    runs[2 * backward] = {La,          Lb, 0,  shiftsA, backward == 1,     0,
                          group.count, {}, {}, cursor,  group.sums.data(), timing};
    runs[2 * backward + 1] = {Lb,          La, 0,  shiftsB, backward == 1,     kBFirst,
                              group.count, {}, {}, cursor,  group.sums.data(), timing};
  }
  for (int g = 0; g < group.count; ++g) {
    const double* asA = scan.packedA.rows(group.a[g], 0);
    const double* asB = scan.packedB.rows(group.b[g], 1);
    for (int backward = 0; backward < 2; ++backward) {
      runs[2 * backward].F[g] = asA, runs[2 * backward].S[g] = asB;
      runs[2 * backward + 1].F[g] = asB, runs[2 * backward + 1].S[g] = asA;
    }
  }
  // Each pair's regions one after the other in its own room; the starts of its regions are kept.
  KeptShift* starts[5][detail::kSideBySide];
  for (int g = 0; g < group.count; ++g) cursor[g] = group.kept.data() + static_cast<std::size_t>(g) * room;
  for (int r = 0; r < 4; ++r) {
    std::copy(cursor, cursor + group.count, starts[r]);
    detail::scoreRuns(runs + r, 1, scan.settings);
  }
  std::copy(cursor, cursor + group.count, starts[4]);
  const auto scored = timed ? Clock::now() : Clock::time_point{};
  const std::int64_t positions =
      detail::positionsOf(La, Lb, 0, shiftsA) + detail::positionsOf(Lb, La, 0, shiftsB);
  for (int g = 0; g < group.count; ++g) {
    PairShifts pair{group.a[g], group.b[g], ordinalOf(group.a[g], group.b[g], scan.nB, scan.triangular),
                    La,         Lb,         {},
                    {},         {}};
    for (int direction = 0; direction < 2; ++direction) {
      pair.begin[direction] = starts[2 * direction][g];
      pair.bFirst[direction] = starts[2 * direction + 1][g];
      pair.end[direction] = starts[2 * direction + 2][g];
      addCounts(direction == 1 ? totals.backward : totals.forward, shiftsA + shiftsB, positions,
                static_cast<std::size_t>(pair.end[direction] - pair.begin[direction]));
    }
    if (pair.end[1] != pair.begin[0]) scan.sink.take(thread, pair);
  }
  group.count = 0;
  if (!timed) return;
  const double kernel = std::chrono::duration<double>(scored - started).count();
  times.cells += kTimedEvery * (kernel - epilogue);
  times.epilogue += kTimedEvery * epilogue;
  times.sink += kTimedEvery * std::chrono::duration<double>(Clock::now() - scored).count();
}

// The pairs of one tile that the sink wants scored, in both directions, both regions, and with a kept
// shift handed to the sink. Runs of equal lengths a side meet in blocks of at most two pairs of
// lengths (the triangle lists the motif of lower index as A): each is gathered and scored in groups.
void scanTile(const ListScan& scan, const Tile& tile, int thread, PairGroup (&groups)[2],
              DirectionTotals& totals, ScanTimes& times) {
  auto lengthA = [&](std::size_t i) { return scan.packedA.length(scan.orderA[i]); };
  auto lengthB = [&](std::size_t j) { return scan.packedB.length(scan.orderB[j]); };
  for (std::size_t i0 = tile.a0, i1; i0 < tile.a1; i0 = i1) {
    for (i1 = i0 + 1; i1 < tile.a1 && lengthA(i1) == lengthA(i0);) ++i1;
    for (std::size_t j0 = tile.b0, j1; j0 < tile.b1; j0 = j1) {
      for (j1 = j0 + 1; j1 < tile.b1 && lengthB(j1) == lengthB(j0);) ++j1;
      const std::int64_t Li = lengthA(i0), Lj = lengthB(j0);
      groups[0].La = Li, groups[0].Lb = Lj;
      groups[1].La = Lj, groups[1].Lb = Li;
      for (std::size_t i = i0; i < i1; ++i) {
        for (std::size_t j = scan.triangular ? std::max(j0, i + 1) : j0; j < j1; ++j) {
          std::uint32_t a = scan.orderA[i], b = scan.orderB[j];
          const bool swapped = scan.triangular && a > b;
          if (swapped) std::swap(a, b);
          if (!scan.sink.wants(a, b)) continue;
          PairGroup& group = groups[swapped && Li != Lj ? 1 : 0];
          group.a[group.count] = a, group.b[group.count] = b;
          if (++group.count == detail::kSideBySide) flush(scan, group, thread, totals, times);
        }
      }
      for (PairGroup& group : groups)
        if (group.count > 0) flush(scan, group, thread, totals, times);
    }
  }
}

void addTotals(ScanTotals& sum, const ScanTotals& part) {
  sum.pairs += part.pairs;
  sum.shifts += part.shifts;
  sum.positions += part.positions;
  sum.kept += part.kept;
}

}  // namespace

MotifRef refOf(const data& motif) {
  return MotifRef{&motif, motif.motifID, TextRef(motif.motifName), motif.datasetNum, motif.motifNumInFile};
}

std::vector<MotifRef> refsOf(const std::vector<data>& motifs) {
  std::vector<MotifRef> refs;
  refs.reserve(motifs.size());
  for (const data& motif : motifs) refs.push_back(refOf(motif));
  return refs;
}

DirectionTotals scanLists(const std::vector<MotifRef>& listA, const std::vector<MotifRef>& listB,
                          bool triangular, const ScanSettings& settings, PairSink& sink) {
  detail::checkMinOverlap(settings);
  detail::checkLength(listA.size(), "too many motifs to scan");
  detail::checkLength(listB.size(), "too many motifs to scan");
  if (listA.empty() || listB.empty()) return DirectionTotals{};

  const auto started = std::chrono::steady_clock::now();
  const PackedMotifs packedA(listA);
  std::optional<PackedMotifs> ownB;
  if (!triangular) ownB.emplace(listB);
  const PackedMotifs& packedB = triangular ? packedA : *ownB;
  const auto least = static_cast<std::size_t>(settings.minOverlap);
  const std::vector<std::uint32_t> orderA = byLength(packedA, listA.size(), least);
  const std::vector<std::uint32_t> orderB = triangular ? orderA : byLength(packedB, listB.size(), least);
  const std::vector<Tile> tiles = tilesOf(orderA.size(), orderB.size(), triangular);
  const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int threads = std::max(settings.threads, 1);

  const ListScan scan{packedA, packedB, orderA, orderB, listB.size(), triangular, settings, sink};
  // Counted per thread and added once: a cache line of its own each.
  struct alignas(64) Counts {
    DirectionTotals totals;
    ScanTimes times;
  };
  std::vector<Counts> counts(static_cast<std::size_t>(threads));
  RegionGuard guard;
#pragma omp parallel num_threads(threads)
  {
    // The sink sets up inside the region: what it allocates, however large, comes after the thread
    // team exists, so that running out of memory there is a failed allocation like any other.
#pragma omp single
    guard.run([&] { sink.start(threads); });
    const int thread = omp_get_thread_num();
    PairGroup groups[2];
#pragma omp for schedule(dynamic, 1)
    for (std::size_t t = 0; t < tiles.size(); ++t)
      guard.run([&] {
        Counts& own = counts[static_cast<std::size_t>(thread)];
        scanTile(scan, tiles[t], thread, groups, own.totals, own.times);
      });
  }
  guard.rethrow();

  DirectionTotals totals;
  ScanTimes& times = totals.forward.times;
  times.build = build;
  for (const Counts& c : counts) {
    addTotals(totals.forward, c.totals.forward);
    addTotals(totals.backward, c.totals.backward);
    times.cells += c.times.cells;
    times.epilogue += c.times.epilogue;
    times.sink += c.times.sink;
  }
  return totals;
}

}  // namespace korvelan::scanning
