// One pair of matrices packed for the scan kernel and scored on its own (the merges' two-matrix
// scans), and the record a kept shift of a pair stands for.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

// The two matrices of one side of a pair scanned on its own.
struct PairMatrices {
  const motifMatrix& matrix;
  const motifMatrix& revComp;
};

// One pair (A, B) of matrices a and b laid out for the kernel in one direction, scored in runs of
// shifts, by any number of threads at once. A shift scores exactly as scanLists scores it, in
// whatever run it is scored; region A-first then region B-first, each in ascending shift order, is
// the order scanLists keeps a pair's shifts in. Scores by the cutoff, minimum overlap and cell
// maximum of `settings` (its thread count is the caller's to use); throws std::invalid_argument for
// a minimum overlap below 1.
class PackedPair {
 public:
  PackedPair(PairMatrices a, PairMatrices b, const ScanSettings& settings, bool backward);

  const ScanSettings& settings() const { return settings_; }
  std::int64_t lengthA() const { return La_; }
  std::int64_t lengthB() const { return Lb_; }
  // The shifts of the region that lists B first (bFirst) or A first: 0 .. rows of the motif listed
  // second - `overlap`; none when either matrix is shorter than `overlap`.
  std::int64_t shifts(bool bFirst) const;
  // Appends the kept shifts among first .. end - 1 of one region to `kept`, in ascending order, and
  // returns the aligned positions scored. Room for every shift of the run is reserved first, so the
  // scoring itself never allocates.
  std::int64_t score(bool bFirst, std::int64_t first, std::int64_t end, std::vector<KeptShift>& kept) const;

 private:
  std::vector<double> rowsA_, rowsB_;  // empty when the pair has no shift
  std::int64_t La_, Lb_;
  ScanSettings settings_;
  bool backward_;
};

// Fills a default-constructed record from one kept shift of the pair (A, B) of lengths La and Lb,
// ranking fields left at 0.
void buildRecord(dataCombinedScore& record, const KeptShift& kept, const MotifRef& A, std::int64_t La,
                 const MotifRef& B, std::int64_t Lb, bool backward);

}  // namespace korvelan::scanning
