// The query motifs of the global family, and the records of selected alignments.
#include "scan/family.h"

#include "core/motifs.h"
#include "scan/packed_pair_records.h"
#include "scan/scan_places.h"

namespace korvelan::scanning {

std::vector<MotifRef> queryMotifs(const std::vector<bestMatchList>& topGlobal,
                                  const std::vector<data>& inputs) {
  std::vector<MotifRef> queries;
  queries.reserve(topGlobal.size());
  for (const bestMatchList& group : topGlobal) {
    // A group that is empty, or whose first motif ID names no motif of inputs, is skipped, so a
    // query's index need not equal its group's index.
    if (group.empty()) continue;
    const dataCombinedScore& head = group.front();
    const data* top = findMotif(inputs, head.firstMotifID);
    if (top == nullptr) continue;
    queries.push_back(
        MotifRef{top, head.firstMotifID, head.firstMotifName, top->datasetNum, head.firstMotifNumInFile});
  }
  return queries;
}

void appendRecords(bestMatchList& out, const std::vector<Candidate<Kept>>& chosen, const Family& family,
                   const maxScores& maxima) {
  // Records are appended after any already in out, in the order of chosen.
  for (const Candidate<Kept>& c : chosen) {
    const MotifRef& A = family.listA[c.payload.a];
    const MotifRef& B = family.listB[c.payload.b];
    dataCombinedScore& r = out.emplace_back();
    buildRecord(r, keptAt(c.place, c.payload.score), A, static_cast<std::int64_t>(A.motif->matrix.size()), B,
                static_cast<std::int64_t>(B.motif->matrix.size()), backwardAt(c.place));
    // This runs after buildRecord, which fills numOverlap and rawScore. For example, an overlap of
    // 8 against a longest of 10 and a score of 0.9 against a best of 0.95 give overlapDiff 2,
    // scoreDiff about 0.05 and a key of about 1.025.
    const Ranking ranking = rankingOf(r.numOverlap, r.rawScore, maxima);
    r.overlapDiff = ranking.overlapDiff;
    r.scoreDiff = ranking.scoreDiff;
    r.similarityScore = ranking.key;
  }
}

}  // namespace korvelan::scanning
