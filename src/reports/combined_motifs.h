// The bodies of the three combined-motif reports, one per combined-motif list.
#pragma once

#include "merge/combined_lists.h"

namespace korvelan {

// Appends the list's finished chains to its report: per chain with an accepted step a banner, a
// table of the accepted steps and every step's placement with its alignment lines; an empty line for
// a chain without one.
void writeCombinedMotifs(const CombinedList& list);

}  // namespace korvelan
