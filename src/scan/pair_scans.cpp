// The pair-parallel driver shared by the dataset, database and global database scans: every pair of
// two motif lists, both directions per pair, in tiles whose motifs stay in the core's cache; and the
// lists it scans, made from the motifs.
#include <omp.h>

#include <algorithm>
#include <cstring>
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

// A block of the pair loop: motifs A a0 .. a1 - 1 against motifs B b0 .. b1 - 1.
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
  std::vector<Tile> tiles;
  for (std::size_t a0 = 0; a0 < nA; a0 += side)
    for (std::size_t b0 = triangular ? a0 : 0; b0 < nB; b0 += side)
      tiles.push_back({a0, std::min(a0 + side, nA), b0, std::min(b0 + side, nB)});
  return tiles;
}

// What every tile of one scan reads.
struct ListScan {
  const PackedMotifs& packedA;
  const PackedMotifs& packedB;
  std::size_t nB;
  bool triangular;
  const ScanSettings& settings;
  std::size_t least;
  PairSink& sink;
};

// The pair's place in the loop a ascending, then b ascending (from a + 1 when triangular).
std::uint64_t ordinalOf(std::size_t a, std::size_t b, std::size_t nB, bool triangular) {
  if (!triangular) return a * nB + b;
  return a * (nB - 1) - a * (a - 1) / 2 + (b - a - 1);
}

void addCounts(ScanTotals& t, std::int64_t La, std::int64_t Lb, std::int64_t minOverlap,
               std::int64_t positions, std::size_t kept) {
  ++t.pairs;
  t.shifts += (Lb - minOverlap + 1) + (La - minOverlap + 1);
  t.positions += positions;
  t.kept += static_cast<std::int64_t>(kept);
}

// What one thread scores with, reused from tile to tile: a batch of pairs, the kernel's tasks (four
// per pair: A first and B first, forward and backward) and room for their shifts.
struct PairBatch {
  static constexpr std::size_t kPairs = 8;  // pairs scored in one call of the kernel
  std::vector<PairShifts> pairs;
  std::vector<detail::RegionTask> tasks;
  std::vector<KeptShift> kept;
  detail::KernelScratch scratch;
};

// Scores the batch's pairs, counts them and hands those with a kept shift to the sink; empties the
// batch.
void flush(const ListScan& scan, PairBatch& batch, int thread, DirectionTotals& totals) {
  std::size_t room = 0;
  for (const detail::RegionTask& task : batch.tasks) room += static_cast<std::size_t>(task.end - task.first);
  if (batch.kept.size() < room) batch.kept.resize(room);
  room = 0;
  for (detail::RegionTask& task : batch.tasks) {
    task.out = batch.kept.data() + room;
    room += static_cast<std::size_t>(task.end - task.first);
  }
  detail::scoreTasks(batch.tasks.data(), static_cast<int>(batch.tasks.size()), scan.settings, batch.scratch);
  const std::int64_t minOverlap = scan.settings.minOverlap;
  for (std::size_t p = 0; p < batch.pairs.size(); ++p) {
    PairShifts& pair = batch.pairs[p];
    bool any = false;
    for (int direction = 0; direction < 2; ++direction) {
      // A first then B first, their kept shifts together.
      const detail::RegionTask& aFirst = batch.tasks[4 * p + 2 * static_cast<std::size_t>(direction)];
      const detail::RegionTask& bFirst = batch.tasks[4 * p + 2 * static_cast<std::size_t>(direction) + 1];
      KeptShift* out = aFirst.out;
      // The two regions' rooms lie in turn, so the B-first shifts move down, or stay where they are.
      std::memmove(out + aFirst.kept, bFirst.out, bFirst.kept * sizeof(KeptShift));
      const std::size_t count = aFirst.kept + bFirst.kept;
      addCounts(direction == 1 ? totals.backward : totals.forward, pair.La, pair.Lb, minOverlap,
                aFirst.positions + bFirst.positions, count);
      pair.begin[direction] = out;
      pair.bFirst[direction] = out + aFirst.kept;
      pair.end[direction] = out + count;
      any = any || count > 0;
    }
    if (any) scan.sink.take(thread, pair);
  }
  batch.pairs.clear();
  batch.tasks.clear();
}

// The pairs of one tile: each pair of usable motifs that the sink wants scored in both directions,
// both regions, and with a kept shift handed to the sink.
void scanTile(const ListScan& scan, const Tile& tile, int thread, PairBatch& batch, DirectionTotals& totals) {
  const std::int64_t minOverlap = scan.settings.minOverlap;
  for (std::size_t a = tile.a0; a < tile.a1; ++a) {
    const std::int64_t La = scan.packedA.length(a);
    if (static_cast<std::size_t>(La) < scan.least) continue;
    const double* asA = scan.packedA.rows(a, 0);
    for (std::size_t b = scan.triangular ? std::max(tile.b0, a + 1) : tile.b0; b < tile.b1; ++b) {
      const std::int64_t Lb = scan.packedB.length(b);
      const auto ia = static_cast<std::uint32_t>(a), ib = static_cast<std::uint32_t>(b);
      if (static_cast<std::size_t>(Lb) < scan.least || !scan.sink.wants(ia, ib)) continue;
      const double* asB = scan.packedB.rows(b, 1);
      batch.pairs.push_back(
          PairShifts{ia, ib, ordinalOf(a, b, scan.nB, scan.triangular), La, Lb, {}, {}, {}});
      const std::int64_t shiftsA = Lb - minOverlap + 1, shiftsB = La - minOverlap + 1;
      for (const bool backward : {false, true}) {
        batch.tasks.push_back({asA, La, asB, Lb, 0, shiftsA, backward, 0, nullptr});
        batch.tasks.push_back({asB, Lb, asA, La, 0, shiftsB, backward, kBFirst, nullptr});
      }
      if (batch.pairs.size() == PairBatch::kPairs) flush(scan, batch, thread, totals);
    }
  }
  if (!batch.pairs.empty()) flush(scan, batch, thread, totals);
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
  const std::vector<Tile> tiles = tilesOf(listA.size(), listB.size(), triangular);
  if (tiles.empty()) return DirectionTotals{};

  const PackedMotifs packedA(listA);
  std::optional<PackedMotifs> ownB;
  if (!triangular) ownB.emplace(listB);
  const PackedMotifs& packedB = triangular ? packedA : *ownB;
  const int threads = std::max(settings.threads, 1);

  const ListScan scan{packedA,    packedB,  listB.size(),
                      triangular, settings, static_cast<std::size_t>(settings.minOverlap),
                      sink};
  // Counted per thread and added once: a cache line of its own each.
  struct alignas(64) Counts {
    DirectionTotals totals;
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
    PairBatch batch;
#pragma omp for schedule(dynamic, 1)
    for (std::size_t t = 0; t < tiles.size(); ++t)
      guard.run(
          [&] { scanTile(scan, tiles[t], thread, batch, counts[static_cast<std::size_t>(thread)].totals); });
  }
  guard.rethrow();

  DirectionTotals totals;
  for (const Counts& c : counts) {
    addTotals(totals.forward, c.totals.forward);
    addTotals(totals.backward, c.totals.backward);
  }
  return totals;
}

}  // namespace korvelan::scanning
