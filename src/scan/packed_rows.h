// Motif rows as the scan kernel reads them, and the kernel's entry point. Used by the pair driver and
// the packed pair only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/records.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning::detail {

// One motif is held in two layouts: as motif A (lanes matrix, matrix, revComp, revComp) and as motif
// B (matrix, revComp, matrix, revComp), so that lane p of an A row against lane p of a B row is
// orientation pair p (Both Orig, One Orig Two Rev Comp, One Rev Comp Two Orig, Both Rev Comp). A
// layout is a run of blocks, one per row r from -1 to L - 1, rows -1 and L being zeros: block r holds
// per column (A, C, G, T) the four lanes of row r and then those of row r + 1. So one aligned load
// reads one row of a column, or two neighbouring rows of it, in either direction.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kBlock = 8 * kLanes;  // values of one block

// The scan's two limits, one message each: a minimum overlap of at least one row, and motif and list
// lengths that fit the 32 bits of the kept shifts and pairs.
inline void checkMinOverlap(const ScanSettings& settings) {
  if (settings.minOverlap < 1) throw std::invalid_argument("minimum overlap below 1");
}
inline void checkLength(std::size_t count, const char* what) {
  if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error(what);
}

inline std::size_t layoutSize(std::size_t length) {
  return (length + 1) * kBlock;
}

// Lays out one motif at `out` (layoutSize(length) values) as motif A (layout 0) or motif B (1).
void packLayout(double* out, const motifMatrix& matrix, const motifMatrix& revComp, int layout);

// Block 0 of a layout that starts at `packed`.
inline const double* firstRow(const double* packed) {
  return packed + kBlock;
}

// One region, shifts first .. end - 1: the motif listed first (F, Lf rows) with its first row on row
// i of the motif listed second (S, Ls rows) at shift i, forward; backward, its last row on row
// Ls - 1 - i. F and S point at firstRow of their layouts. Each shift must align at least one row.
struct RegionTask {
  const double* F;
  std::int64_t Lf;
  const double* S;
  std::int64_t Ls;
  std::int64_t first, end;
  bool backward;
  std::uint8_t listing;        // tag of the kept shifts: 0, or kBFirst
  KeptShift* out;              // room for every shift of the region; receives the kept ones
  std::size_t kept = 0;        // set by the scoring: kept shifts, in ascending order
  std::int64_t positions = 0;  // set by the scoring: aligned positions scored
};

// One or two neighbouring shifts of a region, scored in one vector by the kernel.
struct Job {
  const double* f;     // F's row at the first aligned position
  const double* s;     // S's block at the first aligned position
  KeptShift* dest[2];  // where each shift's best goes
  std::uint32_t shift[2];
  std::int32_t n[2];  // aligned positions of each shift
  std::uint8_t listing;
};

// What the kernel works in, kept by the caller from call to call and sized before a clone runs.
struct KernelScratch {
  std::vector<Job> jobs;                  // in bucket order
  std::vector<std::size_t> starts, fill;  // per bucket: its first job; the next one to lay out
  KeptShift spare[2];                     // where the best of a shift past a region's end goes
};

// Scores every shift of `tasks` on the clone of the kernel in use. Shifts of all the tasks are worked
// on side by side, so that short shifts and the ends of regions do not leave the vector units idle:
// the more tasks in one call, the better. The scratch grows here, before the clone runs: the scoring
// itself never allocates.
void scoreTasks(RegionTask* tasks, int count, const ScanSettings& settings, KernelScratch& scratch);

}  // namespace korvelan::scanning::detail
