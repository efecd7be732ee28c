/*
 * Computes directly what the kernel path computes, so that the two can be compared. scanRecords
 * scores every usable pair in both directions into one ordered list. setKeys raises per-motif
 * maxima over that whole list and then keys each record against them. selectFromRecords groups the
 * records by the motif they are ranked for, stable-sorts each group and picks one record per
 * partner. selectAndCapture runs getResultsList on the shared globals and copies out what it
 * leaves. The family functions chain scan, keys and selection over the run's globals.
 */
#include "oracle/plain_path.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "core/answers.h"
#include "core/globals.h"
#include "core/motifs.h"
#include "driver/result_stages.h"
#include "scan/family.h"

namespace korvelan::oracle {
namespace {

// A value of a row as the kernel reads it: a row short of four values reads as zeros.
double valueAt(const motifMatrix& matrix, long row, int column) {
  // Only the column is checked; the row must lie inside the matrix.
  const auto& values = matrix[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < values.size() ? values[static_cast<std::size_t>(column)] : 0.0;
}

const char* formatOf(int orientation) {
  return orientation == 0 ? "Original Motif" : "Reverse Complement";
}

// Appends the kept placements of one pair in one direction: a record listing F first and S second
// at position P puts F's first row on S's P-th row from the start (forward) or F's last row on S's
// P-th row from the end (backward). Orientation pair p takes motif A's matrix (p < 2) or reverse
// complement and motif B's matrix (p even) or reverse complement; sums are formed position by
// position, columns A, C, G, T, and the first best pair wins.
void scanPair(const scanning::MotifRef& A, const scanning::MotifRef& B, bool backward,
              std::vector<dataCombinedScore>& out) {
  // Index 0 is the matrix and 1 the reverse complement. Orientation p takes A's at p / 2 and B's
  // at p % 2: p = 1 is A as given with B reversed, and p = 2 is A reversed with B as given.
  const motifMatrix* ofA[2] = {&A.motif->matrix, &A.motif->revCompMatrix};
  const motifMatrix* ofB[2] = {&B.motif->matrix, &B.motif->revCompMatrix};
  // With bFirst 0, A is listed first (F); with bFirst 1, B is.
  for (int bFirst = 0; bFirst < 2; ++bFirst) {
    const scanning::MotifRef& F = bFirst ? B : A;
    const scanning::MotifRef& S = bFirst ? A : B;
    const long Lf = static_cast<long>(F.motif->matrix.size());
    const long Ls = static_cast<long>(S.motif->matrix.size());
    // P goes up while at least `overlap` rows of S remain: for Ls = 10 and overlap 6, P runs 1 to
    // 5.
    for (long P = 1; P <= Ls - overlap + 1; ++P) {
      // The overlap is F's length or what is left of S from P on: for Lf = 8, Ls = 10 and P = 4, n
      // = 7.
      const long n = std::min(Lf, Ls - P + 1);
      double sums[4] = {0.0, 0.0, 0.0, 0.0};
      for (long k = 0; k < n; ++k) {
        const long rf = backward ? Lf - 1 - k : k;
        // Backward with P = 1, k = 0 puts F's last row on S's row Ls - 1, its last. The smallest S
        // row reached is Ls - P - (n - 1), which is never below 0.
        const long rs = backward ? Ls - P - k : P - 1 + k;
        // The orientations index A's and B's matrices, not F's and S's, so the rows are mapped
        // back to A and B.
        const long ra = bFirst ? rs : rf, rb = bFirst ? rf : rs;
        for (int c = 0; c < 4; ++c)
          for (int p = 0; p < 4; ++p)
            sums[p] += maxScore - std::fabs(valueAt(*ofA[p / 2], ra, c) - valueAt(*ofB[p % 2], rb, c));
      }
      // Each cell adds maxScore less the gap, and the sum is averaged over the 4n cells. With a
      // strict comparison, the lowest p among equal scores wins.
      double best = sums[0] / static_cast<double>(4 * n);
      int winner = 0;
      for (int p = 1; p < 4; ++p) {
        const double score = sums[p] / static_cast<double>(4 * n);
        if (score > best) best = score, winner = p;
      }
      // Written negated so that a NaN score is dropped along with those below the cutoff.
      if (!(best >= simCutoff)) continue;
      dataCombinedScore& r = out.emplace_back();
      r.direction = backward ? "Backward" : "Forward";
      r.firstDatasetNum = A.datasetNum;
      r.secondDatasetNum = B.datasetNum;
      r.firstMotifNumInFile = F.motifNumInFile;
      r.secondMotifNumInFile = S.motifNumInFile;
      // "Y" marks the region listing A first, and empty marks the one listing B first.
      r.scanOrderFlag = bFirst ? "" : "Y";
      r.firstMotifID = F.motifID;
      r.secondMotifID = S.motifID;
      r.firstMotifName = F.name;
      r.secondMotifName = S.name;
      r.position = static_cast<std::int32_t>(P);
      r.numOverlap = static_cast<std::int32_t>(n);
      r.rawScore = best;
      r.firstMatchingFormat = formatOf(winner / 2);
      r.secondMatchingFormat = formatOf(winner % 2);
    }
  }
}

// A motif shorter than overlap has no position to place, so it is skipped on either side of a
// pair.
bool usable(const scanning::MotifRef& m) {
  return m.motif->matrix.size() >= static_cast<std::size_t>(overlap);
}

using MatchRefs = std::vector<const dataCombinedScore*>;

// Per partner the first record of a sorted list, at most `limit` of them; the first record always.
template <class PartnerOf>
bestMatchList bestMatchesOf(const MatchRefs& sorted, std::int32_t limit, PartnerOf partnerOf) {
  bestMatchList best;
  if (sorted.empty()) return best;
  std::vector<std::int64_t> partners;
  best.push_back(*sorted.front());
  partners.push_back(partnerOf(*sorted.front()));
  // The first record is taken before the limit is checked, so a limit of 0 or less still yields
  // one record. Partners are found by linear search.
  for (std::size_t i = 1; i < sorted.size() && static_cast<std::int32_t>(best.size()) < limit; ++i) {
    const std::int64_t partner = partnerOf(*sorted[i]);
    if (std::find(partners.begin(), partners.end(), partner) != partners.end()) continue;
    best.push_back(*sorted[i]);
    partners.push_back(partner);
  }
  return best;
}

}  // namespace

// Runs two passes per direction. The first counts each row's records while threads take rows in
// any order. The second scores each row again and copies it into its precomputed place. The list
// holds one copy of each record, and only one row per thread at a time, at the cost of scoring
// twice.
std::vector<dataCombinedScore> scanRecords(const std::vector<scanning::MotifRef>& listA,
                                           const std::vector<scanning::MotifRef>& listB, bool triangular,
                                           int threads) {
  std::vector<dataCombinedScore> records;
  const auto rows = static_cast<long>(listA.size());
  for (const bool backward : {false, true}) {
    // Count each row's records, then score again into the row's place: the list holds every record
    // once, in order, whatever the thread count.
    std::vector<std::size_t> counts(listA.size() + 1, 0);
    auto scanRow = [&](long a, std::vector<dataCombinedScore>& out) {
      if (!usable(listA[static_cast<std::size_t>(a)])) return;
      // In a triangular scan b starts at a + 1, so each unordered pair is scanned once and no
      // motif is paired with itself.
      for (std::size_t b = triangular ? static_cast<std::size_t>(a) + 1 : 0; b < listB.size(); ++b)
        if (usable(listB[b])) scanPair(listA[static_cast<std::size_t>(a)], listB[b], backward, out);
    };
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (long a = 0; a < rows; ++a) {
      std::vector<dataCombinedScore> row;
      scanRow(a, row);
      counts[static_cast<std::size_t>(a) + 1] = row.size();
    }
    // The backward records start after all the forward ones already in the list.
    std::size_t at = records.size();
    std::vector<std::size_t> begin(listA.size());
    // A running sum: counts 3, 0, 2 give begins 0, 3, 3 (plus any earlier records) and 5 more
    // records.
    for (std::size_t a = 0; a < listA.size(); ++a) begin[a] = at, at += counts[a + 1];
    records.resize(at);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    // Each row writes its own disjoint range. This holds only because scanPair yields the same
    // records in both passes.
    for (long a = 0; a < rows; ++a) {
      std::vector<dataCombinedScore> row;
      scanRow(a, row);
      std::copy(row.begin(), row.end(),
                records.begin() + static_cast<std::ptrdiff_t>(begin[static_cast<std::size_t>(a)]));
    }
  }
  return records;
}

void raiseMaxima(std::vector<maxScores>& maxima, const dataCombinedScore& r, bool database) {
  auto raise = [&](std::int64_t id) {
    // Accepted ids index the maxima at id - 1. In the dataset family both listed motifs are
    // raised, so a motif's maxima also cover records listing it second.
    if (!isMotifID(id, maxima.size())) return;
    maxScores& e = maxima[static_cast<std::size_t>(id - 1)];
    if (r.rawScore > e.bestScore) e.bestScore = r.rawScore;
    if (r.numOverlap > e.longestOverlap) e.longestOverlap = r.numOverlap;
  };
  if (database) {
    raise(inputMotifNumber(r));
  } else {
    raise(r.firstMotifID);
    raise(r.secondMotifID);
  }
}

void setKey(dataCombinedScore& r, const std::vector<maxScores>& maxima, bool database) {
  const std::int64_t ranked = database ? inputMotifNumber(r) : r.firstMotifID;
  if (!isMotifID(ranked, maxima.size())) return;
  const maxScores& e = maxima[static_cast<std::size_t>(ranked - 1)];
  // The key is the mean of the overlap gap and the score gap. For a longest overlap of 10 and best
  // score 0.95, a record with 7 rows at 0.90 gets 3 and 0.05, so a key of 1.525. A record whose
  // ranked motif is rejected keeps its key fields.
  r.overlapDiff = std::abs(r.numOverlap - e.longestOverlap);
  r.scoreDiff = std::fabs(r.rawScore - e.bestScore);
  r.similarityScore = (r.overlapDiff + r.scoreDiff) * 0.5;
}

std::vector<maxScores> setKeys(std::vector<dataCombinedScore>& records, std::size_t motifCount,
                               bool database) {
  std::vector<maxScores> maxima(motifCount);
  // Every maximum must be final before any key is set, hence two full passes.
  for (const dataCombinedScore& r : records) raiseMaxima(maxima, r, database);
  for (dataCombinedScore& r : records) setKey(r, maxima, database);
  return maxima;
}

selectedMatches selectFromRecords(const std::vector<dataCombinedScore>& records, std::size_t motifCount,
                                  bool database, std::int32_t numBestMatches, bool otherFiles,
                                  bool distances) {
  // The groups hold pointers into records, which must stay unchanged while they are used.
  std::vector<MatchRefs> groups(motifCount);
  for (const dataCombinedScore& r : records) {
    const std::int64_t ranked = database ? inputMotifNumber(r) : r.firstMotifID;
    if (isMotifID(ranked, motifCount)) groups[static_cast<std::size_t>(ranked - 1)].push_back(&r);
  }
  // The stable sort keeps scan order among records that comparison ranks equal, so the selection
  // depends only on record order.
  for (MatchRefs& group : groups)
    std::stable_sort(group.begin(), group.end(), [](const dataCombinedScore* a, const dataCombinedScore* b) {
      return comparison(*a, *b);
    });

  selectedMatches out;
  auto partnerOf = [database](const dataCombinedScore& r) {
    return database ? collectionMotifNumber(r) : r.secondMotifID;
  };
  for (const MatchRefs& group : groups) {
    // Every motif gets an entry, empty when it has no records. otherFileMatches is filled only
    // with otherFiles.
    out.bestMatches.push_back(bestMatchesOf(group, numBestMatches, partnerOf));
    if (otherFiles) {
      MatchRefs other;
      for (const dataCombinedScore* r : group)
        if (r->secondDatasetNum != r->firstDatasetNum) other.push_back(r);
      out.otherFileMatches.push_back(bestMatchesOf(other, numBestMatches, partnerOf));
    }
  }
  if (distances) {
    // Stored as a flat n x n table by rows; only cells with i < j are written.
    out.nearestKeys.assign(motifCount * motifCount, std::numeric_limits<double>::infinity());
    for (std::size_t k = 1; k <= motifCount; ++k) {
      if (!groups[k - 1].empty())
        out.largestKey = std::max(out.largestKey, groups[k - 1].back()->similarityScore);
      for (const dataCombinedScore* r : groups[k - 1]) {
        const std::int64_t partner = r->secondMotifID;
        if (!isMotifID(partner, motifCount) || static_cast<std::size_t>(partner) == k) continue;
        // For k = 5 and partner 2, the cell is row 1, column 4, at 1 * n + 4.
        const std::size_t i = std::min<std::size_t>(k, static_cast<std::size_t>(partner)) - 1;
        const std::size_t j = std::max<std::size_t>(k, static_cast<std::size_t>(partner)) - 1;
        double& cell = out.nearestKeys[i * motifCount + j];
        cell = std::min(cell, r->similarityScore);
      }
    }
  }
  return out;
}

void clearSelectionResults() {
  globalMatchingScoreResultList.clear();
  commonBestScoreResultList.clear();
  topGlobalMatchingResults.clear();
  topGlobalAndLocalMatchingResults.clear();
  topBestMatchesResults.clear();
  distanceMatrix = {};
  distanceMatrixGlobal = {};
  // Reset so that a largest key from an earlier selection does not carry over.
  maxSumScoreCompare = 0.0;
}

SelectionOutcome selectAndCapture(const selectedMatches& matches) {
  // Cleared first so that the globals read back below hold only what this call's getResultsList
  // leaves.
  clearSelectionResults();
  // getResultsList reads its selection from datasetMatches, so this must be set before the call.
  datasetMatches = matches;
  SelectionOutcome out;
  out.bestMatches = matches.bestMatches;
  out.otherFileMatches = matches.otherFileMatches;
  getResultsList();
  out.globalRanking = globalMatchingScoreResultList;
  out.ranking = commonBestScoreResultList;
  out.topGlobal = topGlobalMatchingResults;
  out.topGlobalAndLocal = topGlobalAndLocalMatchingResults;
  out.topBestMatches = topBestMatchesResults;
  out.distances = distanceMatrix;
  out.globalDistances = distanceMatrixGlobal;
  out.largestKey = maxSumScoreCompare;
  return out;
}

selectedMatches datasetMatchesOf(int threads) {
  const auto motifs = scanning::refsOf(Datasets);
  // One list scanned against itself, triangular, so each unordered pair is scored once.
  std::vector<dataCombinedScore> records = scanRecords(motifs, motifs, true, threads);
  setKeys(records, Datasets.size(), false);
  return selectFromRecords(records, Datasets.size(), false, numBestMatches, severalFiles(), treesWanted());
}

namespace {

selectedMatches databaseFamily(const std::vector<scanning::MotifRef>& inputs, int threads) {
  const auto collection = scanning::refsOf(DatabaseDatasets);
  // Every input is scanned against every collection motif, not triangular. Keys and groups are
  // counted by Datasets.size(), whichever inputs are given.
  std::vector<dataCombinedScore> records = scanRecords(inputs, collection, false, threads);
  setKeys(records, Datasets.size(), true);
  return selectFromRecords(records, Datasets.size(), true, numBestMatches, false, false);
}

}  // namespace

selectedMatches databaseMatchesOf(int threads) {
  return databaseFamily(scanning::refsOf(Datasets), threads);
}

selectedMatches databaseGlobalMatchesOf(int threads) {
  // The query motifs come from topGlobalMatchingResults, which must already have been filled by
  // getResultsList.
  return databaseFamily(scanning::queryMotifs(topGlobalMatchingResults, Datasets), threads);
}

}  // namespace korvelan::oracle
