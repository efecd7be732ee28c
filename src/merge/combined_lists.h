// The three combined-motif lists, each described once: which top list's groups it merges and for
// which output types, the chain the merge builds, the finished chains, the report they go to and
// that report's banner. The merge stage runs over them in table order, and the report writer
// (reports/combined_motifs.h) writes each one's chains.
#pragma once

#include <array>
#include <vector>

#include "core/globals.h"
#include "core/report_files.h"

namespace korvelan {

struct CombinedList {
  std::vector<bestMatchList> RunState::*groups;  // the top list whose groups are merged
  bool everyType;                                // merged with "Global-Only" too, not only with "All"
  mergeChain RunState::*working;                 // the chain under construction
  std::vector<mergeChain> RunState::*chains;     // one finished chain per group
  ReportId report;
  // The banner over each chain: starsBefore '*', the title up to the top motif's ID, the ID,
  // " and Its Best Matches ", then one '*' fewer than before.
  int starsBefore;
  const char* title;
};

// clang-format off
inline constexpr std::array<CombinedList, 3> kCombinedLists = {{
    // The top global motifs (several input files) and their best matches.
    {.groups = &RunState::topGlobalMatchingResults, .everyType = true, .working = &RunState::mergedMotifList,
     .chains = &RunState::mergedMotifGlobalMatching, .report = ReportId::CombinedMatrixGlobal,
     .starsBefore = 60, .title = " Combined Motifs for Top Global Significant Motif ID "},
    // The top motifs of global and local matching and their best matches.
    {.groups = &RunState::topGlobalAndLocalMatchingResults, .everyType = false,
     .working = &RunState::mergedMotifListGlobalAndLocal,
     .chains = &RunState::mergedMotifGlobalAndLocalMatching, .report = ReportId::CombinedMatrixGlobalAndLocal,
     .starsBefore = 55, .title = " Combined Motifs for Top Global and Local Significant Motif ID "},
    // Every motif with best matches, and those matches.
    {.groups = &RunState::topBestMatchesResults, .everyType = false,
     .working = &RunState::mergedMotifListBestMatches, .chains = &RunState::mergedMotifBestMatches,
     .report = ReportId::CombinedMatrixBestMatches,
     .starsBefore = 63, .title = " Combined Motifs for Top Best Match Motif ID "},
}};
// clang-format on

}  // namespace korvelan
