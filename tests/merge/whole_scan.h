// The whole record list of a two-matrix scan, built the plain way, for the tests of the merge's scans,
// which ask only for its first record or whether it holds any.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "oracle/kernel_scan.h"
#include "oracle/plain_path.h"
#include "support/test_support.h"

namespace korvelan::testing {

// Every alignment of M1 and M2 (motif 1 in dataset 1, motif 2 in dataset 2) that reaches simCutoff in
// one direction, as the dataset scans' kernel keeps it: first M1 placed on M2 (flag "Y"), then M2 on
// M1, each by ascending position. Each record is keyed against the ideal alignment (overlapDiff =
// min(L1, L2) - numOverlap, scoreDiff = maxScore - rawScore) and the list sorted stably by key, so
// its first record is the closest alignment, ties going to the earlier pass and shift. The records
// hold the names by reference.
inline std::vector<dataCombinedScore> wholeTwoMatrixScan(const motifMatrix& M1, const motifMatrix& M2,
                                                         TextRef name1, TextRef name2, bool backward) {
  const data one = makeMotif(1, 1, 1, "", M1), two = makeMotif(2, 2, 2, "", M2);
  const std::vector<scanning::MotifRef> first = {
      {.motif = &one, .motifID = 1, .name = name1, .datasetNum = 1, .motifNumInFile = 1}};
  const std::vector<scanning::MotifRef> second = {
      {.motif = &two, .motifID = 2, .name = name2, .datasetNum = 2, .motifNumInFile = 2}};
  const std::string_view direction = backward ? "Backward" : "Forward";
  const auto shorter = static_cast<std::int32_t>(std::min(M1.size(), M2.size()));
  std::vector<dataCombinedScore> records;
  for (dataCombinedScore& r : oracle::kernelRecords(first, second, false)) {
    if (r.direction != direction) continue;
    r.overlapDiff = shorter - r.numOverlap;
    r.scoreDiff = maxScore - r.rawScore;
    r.similarityScore = (static_cast<double>(r.overlapDiff) + r.scoreDiff) * 0.5;
    records.push_back(r);
  }
  std::stable_sort(records.begin(), records.end(), comparison);
  return records;
}

}  // namespace korvelan::testing
