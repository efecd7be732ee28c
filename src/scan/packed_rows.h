// Motif rows as the scan kernel reads them, and the kernel's entry point. Used by the pair driver and
// the packed pair only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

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

// Most pairs one region run scores side by side.
constexpr int kSideBySide = 8;

// One region of up to kSideBySide pairs of the same lengths, shifts first .. end - 1: the motif
// listed first (F, Lf rows) with its first row on row i of the motif listed second (S, Ls rows) at
// shift i, forward; backward, its last row on row Ls - 1 - i. F and S point at firstRow of their
// layouts, one of each per pair. Each shift must align at least one row. The pairs share every
// length, so they share the whole schedule of the region and run through it in lockstep.
struct RegionRun {
  std::int64_t Lf, Ls;
  std::int64_t first, end;
  bool backward;
  std::uint8_t listing;  // tag of the kept shifts: 0, or kBFirst
  int count;             // pairs, 1 to kSideBySide
  const double* F[kSideBySide];
  const double* S[kSideBySide];
  // Per pair where its kept shifts go, in ascending order, with room for every shift of the run and
  // one more (a shift past the end may be written there, not kept); advanced past them. Runs of one call may
  // share the cursors, so that a pair's regions follow each other.
  KeptShift** cursor;
  // Room for the sums of kSideBySide pairs' shifts before they are scored: sumsRoom(end - first).
  double* sums;
  // Where the seconds of the epilogue are added, or null: not timed.
  double* epilogueSeconds = nullptr;
};

inline std::size_t sumsRoom(std::int64_t shifts) {
  return static_cast<std::size_t>(kSideBySide) * 4 * (static_cast<std::size_t>(shifts) + 1);
}

// Aligned positions of shifts first .. end - 1 of a region: n(i) = min(Lf, Ls - i) each.
inline std::int64_t positionsOf(std::int64_t Lf, std::int64_t Ls, std::int64_t first, std::int64_t end) {
  std::int64_t positions = 0;
  for (std::int64_t i = first; i < end; ++i) positions += Lf < Ls - i ? Lf : Ls - i;
  return positions;
}

// Scores the runs one after the other on the clone of the kernel in use, keeping the shifts that
// reach the cutoff. Nothing is allocated.
void scoreRuns(RegionRun* runs, int count, const ScanSettings& settings);

}  // namespace korvelan::scanning::detail
