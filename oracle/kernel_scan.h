// The kernel's side of a comparison with the plain path: what the scan kernel keeps of every pair,
// held as compactly as the kernel keeps it (16 bytes a kept shift), put in the scans' order, and the
// records it stands for, built one at a time, so that a set whose records would not fit twice in memory
// can still be compared record by record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "oracle/plain_path.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"

namespace korvelan::oracle {

class KernelScan {
 public:
  struct Pair {
    std::uint32_t a = 0, b = 0;  // indexes in the two lists
    std::int64_t La = 0, Lb = 0;
    std::vector<scanning::KeptShift> kept[2];  // forward, backward: region A first, then B first
  };

  KernelScan(const std::vector<scanning::MotifRef>& listA, const std::vector<scanning::MotifRef>& listB)
      : listA_(&listA), listB_(&listB) {}

  // The pairs with a kept shift, in pair order. Tests change a kept shift here to see a comparison fail.
  std::vector<Pair>& pairs() { return pairs_; }
  const std::vector<Pair>& pairs() const { return pairs_; }
  std::size_t recordCount() const;
  // Keys the records from here on as oracle::setKeys keys a list: the maxima of `motifCount` motifs
  // over all the records, then each record's key against them.
  void setKeys(std::size_t motifCount, bool database);

  // Calls `take` with every record in the order of scanRecords (forward then backward, each in pair
  // order), built from its kept shift as a run builds it (and keyed, after setKeys); stops early when
  // `take` returns false.
  template <class Take>
  void forEachRecord(Take take) const {
    dataCombinedScore record;
    for (int direction = 0; direction < 2; ++direction)
      for (const Pair& pair : pairs_)
        for (const scanning::KeptShift& kept : pair.kept[direction]) {
          build(record, kept, pair, direction == 1);
          if (!take(static_cast<const dataCombinedScore&>(record))) return;
        }
  }

 private:
  friend KernelScan scanWithKernel(const std::vector<scanning::MotifRef>&, const std::vector<scanning::MotifRef>&,
                                   bool, const scanning::ScanSettings&);
  void build(dataCombinedScore& record, const scanning::KeptShift& kept, const Pair& pair, bool backward) const;

  const std::vector<scanning::MotifRef>* listA_;
  const std::vector<scanning::MotifRef>* listB_;
  std::vector<Pair> pairs_;
  std::vector<maxScores> maxima_;
  bool keyed_ = false, database_ = false;
};

// The scans of the pairs (a, b) of the two lists (triangular: one list, b > a) by the kernel in use
// (scanning::scanLists), at the run's settings unless others are given. The lists must outlive it.
KernelScan scanWithKernel(const std::vector<scanning::MotifRef>& listA,
                          const std::vector<scanning::MotifRef>& listB, bool triangular,
                          const scanning::ScanSettings& settings = runScanSettings());

// Every record of those scans at once, in the scans' order (ranking fields 0).
std::vector<dataCombinedScore> kernelRecords(const std::vector<scanning::MotifRef>& listA,
                                             const std::vector<scanning::MotifRef>& listB, bool triangular,
                                             const scanning::ScanSettings& settings = runScanSettings());

}  // namespace korvelan::oracle
