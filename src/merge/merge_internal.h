// What the merge files share beyond the public entry points.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"

namespace korvelan {

// A matrix made ready for the two-matrix scans: the matrix and its reverse complement (that of
// getRevCompMotif), both borrowed where they exist already, so a matrix scanned many times is
// reverse-complemented once. The borrowed matrices must outlive this.
class ScanMatrix {
 public:
  // Borrows the matrix and builds its reverse complement.
  explicit ScanMatrix(const motifMatrix& matrix);
  // Borrows a matrix together with its reverse complement (a stored motif's, or one built before).
  ScanMatrix(const motifMatrix& matrix, const motifMatrix& revComp);
  ScanMatrix(motifMatrix&&) = delete;  // would dangle
  ScanMatrix(const ScanMatrix&) = delete;
  ScanMatrix& operator=(const ScanMatrix&) = delete;

  const motifMatrix& matrix() const { return *matrix_; }
  const motifMatrix& revComp() const { return *revComp_; }
  // The reverse complement this built, for the caller to keep (empty when it was borrowed).
  motifMatrix takeBuiltRevComp() { return std::move(built_); }

 private:
  const motifMatrix* matrix_;
  motifMatrix built_;
  const motifMatrix* revComp_;
};

// A two-matrix scan scores its blocks of shifts on the calling thread until it has scored this many
// aligned positions (some 60 ms), and shares the rest out over the thread team: after every team
// region the idle threads spin for a while, which would cost more processor time than most merge
// scans, and many end early. Tests lower it to put short pairs on the team.
inline std::int64_t soloPositions = std::int64_t{1} << 26;

// The two-matrix scans. The whole list of a scan of M1 and M2 in one direction (backward: the
// placements anchored at the last rows) holds every alignment that leaves at least `overlap` rows
// aligned and whose best orientation score reaches `simCutoff`: first M1 placed on M2 (scanOrderFlag
// "Y", M1 listed as motif 1), then M2 placed on M1 (empty flag, M2 listed first as motif 2), each by
// ascending position; the formats always give the orientations of M1 and M2, and motif 1 lies in
// dataset 1, motif 2 in dataset 2. Each record's key measures it against the ideal alignment:
// overlapDiff = min(L1, L2) - numOverlap, scoreDiff = maxScore - rawScore, similarityScore =
// (overlapDiff + scoreDiff) x 0.5; the list is sorted stably by it. The merge never builds that list:
// it asks for its first record or whether it holds any.

// The first record of that list, the closest alignment (ties going to the earlier pass and shift),
// found without building or sorting the others; none when the list is empty. The record holds the
// names by reference: pass names that outlive it.
std::optional<dataCombinedScore> closestTwoMatrices(const ScanMatrix& M1, const ScanMatrix& M2, TextRef name1,
                                                    TextRef name2, bool backward);

// One shift of one pass of a two-matrix scan: the pass listing M2 first (bFirst) or M1 first.
struct LikelyShift {
  bool bFirst;
  std::int64_t shift;
};

// Whether that list holds any record. `likely`, a shift that probably reaches the cutoff, is scored
// first; only when it does not are the other shifts scored, until one reaches the cutoff.
bool twoMatricesAlign(const ScanMatrix& M1, const ScanMatrix& M2, bool backward,
                      std::optional<LikelyShift> likely = std::nullopt);

// Where the two motifs of a placement start on the rows of their merged matrix, which are the columns
// of their alignment text; none for a direction other than "Forward" and "Backward" or a placement
// whose rows cannot fit.
struct MergeStarts {
  std::int64_t first, second;
};
std::optional<MergeStarts> mergeStarts(std::int64_t lenA, std::int64_t lenB, std::string_view scanOrderFlag,
                                       std::string_view direction, std::int32_t position, std::int32_t numOverlap);

// Which rescans of a parent may find it in the merged matrix: for the group's first merge either
// scan (the backward rescan counts where the forward one finds nothing), for a chain step the
// forward rescan alone. The verification values of the first records are never negative, so a parent
// passes exactly when such a rescan finds it at all.
enum class ParentTest { EitherScan, ForwardScanFirst };

// Rescans the merged matrix against both parents and accepts the merge when both are found. With
// `starts`, where the merge laid the parents, each rescan tries that placement first; the answer is
// the same without.
bool mergeVerified(const ScanMatrix& merged, const ScanMatrix& A, const ScanMatrix& B,
                   const std::optional<MergeStarts>& starts, ParentTest test);

}  // namespace korvelan
