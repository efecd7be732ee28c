// Motif merging: the merged matrix of two aligned motifs and its alignment text, the group driver that
// turns one result group into a merge chain, and the chain steps that fold the group's further matches
// into the merged matrix (the two-matrix scans they rest on: merge/merge_internal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "merge/combined_lists.h"

namespace korvelan {

// --- merged matrix and alignment text ---

// The merged matrix of A and B laid over each other as an alignment record of a two-matrix scan of
// (A, B) describes them: rows covered by one motif copied, aligned rows averaged value by value
// ((a + b) x 0.5, not rescaled). A placement whose rows do not all exist (a record that does not fit
// the two matrices) gives an empty matrix, which no verification accepts.
motifMatrix combinedTwoMatrices(const motifMatrix& firstMatrix, const motifMatrix& secondMatrix,
                                std::string_view scanOrderFlag, std::string_view direction,
                                std::int32_t position, std::int32_t numOverlap);

// The alignment text of the same placement: two lines of rows(A) + rows(B) - numOverlap characters
// (none when negative), holding the consensus of A and of B at their places and '-' elsewhere, joined
// by one "_". Letters that would fall outside the lines are left out.
std::string alignTwoMatrices(const motifMatrix& firstMatrix, const motifMatrix& secondMatrix,
                             std::string_view scanOrderFlag, std::string_view direction,
                             std::int32_t position, std::int32_t numOverlap);

// --- group driver and its steps ---

// One group (a top motif and its best matches) becomes one merge chain, built in the list's working
// chain and filed in its finished chains (merge/combined_lists.h).
void mergeGroup(const CombinedList& list, const bestMatchList& group);

// Appends one accepted ("Y") entry for `record` to the list's working chain: its fields, the parents
// A and B, the merged matrix and the two lines of the alignment text.
void recordAccepted(const CombinedList& list, const dataCombinedScore& record, const motifMatrix& A,
                    const motifMatrix& B, const motifMatrix& merged);

// Appends one rejected ("N") entry for each record of the group from `from` on: its own fields and
// matrices, its second motif unmerged in the orientation `partnerFormat` names, and no alignment lines.
void recordRejected(const CombinedList& list, const bestMatchList& group, std::size_t from,
                    std::string_view partnerFormat);

}  // namespace korvelan
