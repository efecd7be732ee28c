/*
 * Runs the scan kernel over two motif lists and keeps, for each pair, only the shifts the kernel
 * keeps, so that records can be rebuilt one at a time instead of held as a whole list. A sink
 * gathers each handed pair into its thread's bucket, tagged with the pair's place in the pair
 * loop. After scanLists returns, the buckets are merged and sorted on that place. build turns one
 * kept shift back into a record through scanning::buildRecord, and keys it once setKeys has raised
 * the maxima over every record.
 */
#include "oracle/kernel_scan.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "scan/packed_pair_records.h"

namespace korvelan::oracle {
namespace {

// Keeps every handed pair's kept shifts, per thread, with the pair's place in the pair loop.
class ShiftSink : public scanning::PairSink {
 public:
  // One bucket per thread, so each thread appends only to its own; a thread number at or above the
  // count given here would index past the end.
  void start(int threads) override { perThread_.assign(static_cast<std::size_t>(threads), {}); }
  void take(int thread, const scanning::PairShifts& pair) override {
    auto& [ordinal, out] = perThread_[static_cast<std::size_t>(thread)].emplace_back();
    ordinal = pair.ordinal;
    out.a = pair.a, out.b = pair.b, out.La = pair.La, out.Lb = pair.Lb;
    // Direction 0 is forward and 1 backward, the same indexing kept[] and forEachRecord use.
    for (int direction = 0; direction < 2; ++direction)
      out.kept[direction].assign(pair.begin[direction], pair.end[direction]);
  }
  // The pairs in loop order.
  std::vector<KernelScan::Pair> ordered() {
    std::vector<std::pair<std::uint64_t, KernelScan::Pair>> all;
    for (auto& part : perThread_) std::move(part.begin(), part.end(), std::back_inserter(all));
    // Sorting on the ordinal restores loop order: ordinals 3, 0 from one thread and 1, 2 from
    // another come out as 0, 1, 2, 3.
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<KernelScan::Pair> pairs;
    pairs.reserve(all.size());
    for (auto& entry : all) pairs.push_back(std::move(entry.second));
    return pairs;
  }

 private:
  std::vector<std::vector<std::pair<std::uint64_t, KernelScan::Pair>>> perThread_;
};

}  // namespace

std::size_t KernelScan::recordCount() const {
  std::size_t count = 0;
  // One record per kept shift in either direction, counted without building any.
  for (const Pair& pair : pairs_) count += pair.kept[0].size() + pair.kept[1].size();
  return count;
}

void KernelScan::setKeys(std::size_t motifCount, bool database) {
  // Cleared first, so the pass below builds unkeyed records rather than keying them against the
  // previous maxima_.
  keyed_ = false;
  std::vector<maxScores> maxima(motifCount);
  forEachRecord([&](const dataCombinedScore& r) {
    raiseMaxima(maxima, r, database);
    return true;
  });
  maxima_ = std::move(maxima);
  // From here on every record that build makes is keyed against these maxima.
  keyed_ = true, database_ = database;
}

void KernelScan::build(dataCombinedScore& record, const scanning::KeptShift& kept, const Pair& pair,
                       bool backward) const {
  // The record buffer is reused across forEachRecord, so it is reset to keep no field of the
  // previous record.
  record = dataCombinedScore{};
  scanning::buildRecord(record, kept, (*listA_)[pair.a], pair.La, (*listB_)[pair.b], pair.Lb, backward);
  if (keyed_) setKey(record, maxima_, database_);
}

KernelScan scanWithKernel(const std::vector<scanning::MotifRef>& listA,
                          const std::vector<scanning::MotifRef>& listB, bool triangular,
                          const scanning::ScanSettings& settings) {
  // The scan keeps pointers to both lists, which build reads later.
  KernelScan scan(listA, listB);
  ShiftSink sink;
  scanning::scanLists(listA, listB, triangular, settings, sink);
  scan.pairs_ = sink.ordered();
  return scan;
}

std::vector<dataCombinedScore> kernelRecords(const std::vector<scanning::MotifRef>& listA,
                                             const std::vector<scanning::MotifRef>& listB, bool triangular,
                                             const scanning::ScanSettings& settings) {
  const KernelScan scan = scanWithKernel(listA, listB, triangular, settings);
  std::vector<dataCombinedScore> records;
  // The exact count is known ahead, so the vector never reallocates while it fills.
  records.reserve(scan.recordCount());
  scan.forEachRecord([&](const dataCombinedScore& r) {
    records.push_back(r);
    return true;
  });
  return records;
}

}  // namespace korvelan::oracle
