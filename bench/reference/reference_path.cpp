/*
 * Scores every pair of motif matrices directly, row by row, and through the scanning kernel, then
 * turns the records into ranking keys, best-match lists and distance cells. Records flow from
 * scanRecords or kernelRecords through setKeys, which writes each record's key fields, to
 * selectFromRecords, which groups, sorts and picks from them, so setKeys must run first.
 * selectAndCapture passes a selection to the program's result stage through shared globals and
 * copies what that stage leaves. The firstDifference overloads name only the first mismatch,
 * compare doubles by their bits, and return an empty string when everything agrees.
 */
#include "reference/reference_path.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "core/answers.h"
#include "core/globals.h"
#include "core/motifs.h"
#include "driver/result_stages.h"
#include "scan/family.h"
#include "scan/packed_pair_records.h"

namespace korvelan::reference {
namespace {

// A value of a row as the kernel reads it: a row short of four values reads as zeros.
double valueAt(const motifMatrix& matrix, long row, int column) {
  const auto& values = matrix[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < values.size() ? values[static_cast<std::size_t>(column)] : 0.0;
}

// Orientation 0 is a motif's own matrix and 1 its reverse complement, the same indexing as ofA and
// ofB in scanPair.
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
  // Index 0 is the matrix and 1 the reverse complement, so p / 2 picks A's and p % 2 picks B's; p
  // = 1 is A as given against B reversed.
  const motifMatrix* ofA[2] = {&A.motif->matrix, &A.motif->revCompMatrix};
  const motifMatrix* ofB[2] = {&B.motif->matrix, &B.motif->revCompMatrix};
  // Pass 0 lays A (as F) on B, pass 1 lays B on A; ra and rb map the F and S rows back to A and B,
  // so the four orientation sums mean the same in both passes.
  for (int bFirst = 0; bFirst < 2; ++bFirst) {
    const scanning::MotifRef& F = bFirst ? B : A;
    const scanning::MotifRef& S = bFirst ? A : B;
    const long Lf = static_cast<long>(F.motif->matrix.size());
    const long Ls = static_cast<long>(S.motif->matrix.size());
    // P runs while at least overlap rows of S remain from row P on, so n is never under overlap
    // when both motifs passed usable(). Example, taking overlap as 4 with Lf = 6 and Ls = 8: P =
    // 1..5, and at P = 5 n = min(6, 4) = 4.
    for (long P = 1; P <= Ls - overlap + 1; ++P) {
      const long n = std::min(Lf, Ls - P + 1);
      double sums[4] = {0.0, 0.0, 0.0, 0.0};
      for (long k = 0; k < n; ++k) {
        const long rf = backward ? Lf - 1 - k : k;
        // Backward, in that example at P = 5: k = 0..3 pairs F rows 5, 4, 3, 2 with S rows 3, 2,
        // 1, 0, so F's last row sits on S's fifth row from the end.
        const long rs = backward ? Ls - P - k : P - 1 + k;
        const long ra = bFirst ? rs : rf, rb = bFirst ? rf : rs;
        for (int c = 0; c < 4; ++c)
          for (int p = 0; p < 4; ++p)
            sums[p] += maxScore - std::fabs(valueAt(*ofA[p / 2], ra, c) - valueAt(*ofB[p % 2], rb, c));
      }
      // Dividing by 4 * n makes each sum a mean over n rows and four columns, so overlaps of
      // different lengths share one scale; each term is at most maxScore, reached when the two
      // values are equal.
      double best = sums[0] / static_cast<double>(4 * n);
      int winner = 0;
      for (int p = 1; p < 4; ++p) {
        const double score = sums[p] / static_cast<double>(4 * n);
        if (score > best) best = score, winner = p;
      }
      // The negated form also drops a NaN score, which fails every comparison; a score equal to
      // simCutoff is kept.
      if (!(best >= simCutoff)) continue;
      dataCombinedScore& r = out.emplace_back();
      r.direction = backward ? "Backward" : "Forward";
      // Dataset numbers and the two formats below follow A and B order, while motif numbers, IDs
      // and names follow this pass's F and S order.
      r.firstDatasetNum = A.datasetNum;
      r.secondDatasetNum = B.datasetNum;
      r.firstMotifNumInFile = F.motifNumInFile;
      r.secondMotifNumInFile = S.motifNumInFile;
      // "Y" marks pass 0, where A is listed first; pass 1 leaves the flag empty.
      r.scanOrderFlag = bFirst ? "" : "Y";
      r.firstMotifID = F.motifID;
      r.secondMotifID = S.motifID;
      r.firstMotifName = F.name;
      r.secondMotifName = S.name;
      r.position = static_cast<std::int32_t>(P);
      r.numOverlap = static_cast<std::int32_t>(n);
      r.rawScore = best;
      // winner / 2 is A's orientation and winner % 2 is B's, e.g. winner 2 is A reverse complement
      // with B original.
      r.firstMatchingFormat = formatOf(winner / 2);
      r.secondMatchingFormat = formatOf(winner % 2);
    }
  }
}

// A motif with fewer rows than overlap is never scanned on either side; scanRecords checks both
// motifs.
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
  // The limit is tested only after the first record is taken, so a limit of zero or below still
  // yields one. Example: partners 3, 3, 5, 2 in sorted order with limit 2 keep the records for 3
  // and 5.
  for (std::size_t i = 1; i < sorted.size() && static_cast<std::int32_t>(best.size()) < limit; ++i) {
    const std::int64_t partner = partnerOf(*sorted[i]);
    if (std::find(partners.begin(), partners.end(), partner) != partners.end()) continue;
    best.push_back(*sorted[i]);
    partners.push_back(partner);
  }
  return best;
}

}  // namespace

// Lays out every forward record before every backward one, each block in listA row order and then
// listB order. With triangular set, a row meets only later entries, so one list given twice yields
// each unordered pair once and no motif against itself. threads sets the OpenMP team size of every
// loop.
std::vector<dataCombinedScore> scanRecords(const std::vector<scanning::MotifRef>& listA,
                                           const std::vector<scanning::MotifRef>& listB, bool triangular,
                                           int threads) {
  std::vector<dataCombinedScore> records;
  const auto rows = static_cast<long>(listA.size());
  for (const bool backward : {false, true}) {
    // Count each row's records, then score again into the row's place: the list holds every record
    // once, in order, whatever the thread count.
    std::vector<std::size_t> counts(listA.size() + 1, 0);
    // The lambda's output depends only on its arguments and the globals scanPair reads, so both
    // calls for a row give equal records, which the fill loop relies on to match the counted
    // sizes.
    auto scanRow = [&](long a, std::vector<dataCombinedScore>& out) {
      if (!usable(listA[static_cast<std::size_t>(a)])) return;
      for (std::size_t b = triangular ? static_cast<std::size_t>(a) + 1 : 0; b < listB.size(); ++b)
        if (usable(listB[b])) scanPair(listA[static_cast<std::size_t>(a)], listB[b], backward, out);
    };
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (long a = 0; a < rows; ++a) {
      std::vector<dataCombinedScore> row;
      scanRow(a, row);
      counts[static_cast<std::size_t>(a) + 1] = row.size();
    }
    // at starts past the forward records already stored, so backward records land behind them.
    // Example: counts 2, 0, 3 for rows 0..2 with 5 records stored give begins 5, 7, 7 and a size
    // of 10.
    std::size_t at = records.size();
    std::vector<std::size_t> begin(listA.size());
    for (std::size_t a = 0; a < listA.size(); ++a) begin[a] = at, at += counts[a + 1];
    records.resize(at);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    // Each row writes its own slice of records, sized before the loop, so the threads never touch
    // the same elements.
    for (long a = 0; a < rows; ++a) {
      std::vector<dataCombinedScore> row;
      scanRow(a, row);
      std::copy(row.begin(), row.end(),
                records.begin() + static_cast<std::ptrdiff_t>(begin[static_cast<std::size_t>(a)]));
    }
  }
  return records;
}

namespace {

// Builds every handed pair's records, per direction, and puts the pairs in loop order.
class RecordSink : public scanning::PairSink {
 public:
  RecordSink(const std::vector<scanning::MotifRef>& listA, const std::vector<scanning::MotifRef>& listB)
      : listA_(listA), listB_(listB) {}
  // Must come before take: take indexes perThread_ by the thread number, which must be below the
  // count given here. A second call discards earlier pairs.
  void start(int threads) override { perThread_.assign(static_cast<std::size_t>(threads), {}); }
  // Each thread appends only to its own bucket. Every kept shift becomes one record through
  // buildRecord, with direction 1 marked backward.
  void take(int thread, const scanning::PairShifts& pair) override {
    Pair& out = perThread_[static_cast<std::size_t>(thread)].emplace_back();
    out.ordinal = pair.ordinal;
    for (int direction = 0; direction < 2; ++direction)
      for (const scanning::KeptShift* k = pair.begin[direction]; k != pair.end[direction]; ++k)
        scanning::buildRecord(out.records[direction].emplace_back(), *k, listA_[pair.a], pair.La,
                              listB_[pair.b], pair.Lb, direction == 1);
  }
  // Merges the buckets, orders pairs by ordinal, then emits every forward record before any
  // backward one, as scanRecords does. The pairs are moved out, leaving the buckets' contents
  // unspecified.
  void appendTo(std::vector<dataCombinedScore>& out) {
    std::vector<Pair> pairs;
    for (std::vector<Pair>& part : perThread_) std::move(part.begin(), part.end(), std::back_inserter(pairs));
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.ordinal < y.ordinal; });
    for (int direction = 0; direction < 2; ++direction)
      for (const Pair& pair : pairs)
        out.insert(out.end(), pair.records[direction].begin(), pair.records[direction].end());
  }

 private:
  struct Pair {
    // Sort key that restores a single order, whichever thread took the pair.
    std::uint64_t ordinal = 0;
    std::vector<dataCombinedScore> records[2];
  };
  // Held by reference, so both lists must outlive the sink.
  const std::vector<scanning::MotifRef>& listA_;
  const std::vector<scanning::MotifRef>& listB_;
  std::vector<std::vector<Pair>> perThread_;
};

}  // namespace

// Same output shape as scanRecords, with the scanning done by scanning::scanLists into the sink;
// appendTo runs only after scanLists returns.
std::vector<dataCombinedScore> kernelRecords(const std::vector<scanning::MotifRef>& listA,
                                             const std::vector<scanning::MotifRef>& listB, bool triangular,
                                             const scanning::ScanSettings& settings) {
  std::vector<dataCombinedScore> records;
  RecordSink sink(listA, listB);
  scanning::scanLists(listA, listB, triangular, settings, sink);
  sink.appendTo(records);
  return records;
}

// The first pass raises each motif's best rawScore and longest numOverlap: both motifs count in a
// plain run, only the input motif against a collection. The second writes each record's keys from
// its ranked motif's maxima. Example: maxima 0.9 and 10 with a record at 0.85 and overlap 8 give
// overlapDiff 2, scoreDiff 0.05 and similarityScore 1.025. IDs start at 1, hence index id - 1.
// Records whose ranked ID fails isMotifID keep their key fields.
std::vector<maxScores> setKeys(std::vector<dataCombinedScore>& records, std::size_t motifCount,
                               bool database) {
  std::vector<maxScores> maxima(motifCount);
  auto raise = [&](std::int64_t id, const dataCombinedScore& r) {
    if (!isMotifID(id, motifCount)) return;
    maxScores& e = maxima[static_cast<std::size_t>(id - 1)];
    if (r.rawScore > e.bestScore) e.bestScore = r.rawScore;
    if (r.numOverlap > e.longestOverlap) e.longestOverlap = r.numOverlap;
  };
  for (const dataCombinedScore& r : records) {
    if (database) {
      raise(inputMotifNumber(r), r);
    } else {
      raise(r.firstMotifID, r);
      raise(r.secondMotifID, r);
    }
  }
  for (dataCombinedScore& r : records) {
    const std::int64_t ranked = database ? inputMotifNumber(r) : r.firstMotifID;
    if (!isMotifID(ranked, motifCount)) continue;
    const maxScores& e = maxima[static_cast<std::size_t>(ranked - 1)];
    r.overlapDiff = std::abs(r.numOverlap - e.longestOverlap);
    r.scoreDiff = std::fabs(r.rawScore - e.bestScore);
    r.similarityScore = (r.overlapDiff + r.scoreDiff) * 0.5;
  }
  return maxima;
}

// Groups by ranked motif (the first motif, or the input motif against a collection). Each result
// vector holds one list per motif, empty where the motif has no records, so list k belongs to
// motif k + 1.
selectedMatches selectFromRecords(const std::vector<dataCombinedScore>& records, std::size_t motifCount,
                                  bool database, std::int32_t numBestMatches, bool otherFiles,
                                  bool distances) {
  std::vector<MatchRefs> groups(motifCount);
  for (const dataCombinedScore& r : records) {
    const std::int64_t ranked = database ? inputMotifNumber(r) : r.firstMotifID;
    if (isMotifID(ranked, motifCount)) groups[static_cast<std::size_t>(ranked - 1)].push_back(&r);
  }
  // stable_sort leaves records that comparison ranks equal in the order the scan produced them.
  for (MatchRefs& group : groups)
    std::stable_sort(group.begin(), group.end(), [](const dataCombinedScore* a, const dataCombinedScore* b) {
      return comparison(*a, *b);
    });

  selectedMatches out;
  auto partnerOf = [database](const dataCombinedScore& r) {
    return database ? collectionMotifNumber(r) : r.secondMotifID;
  };
  for (const MatchRefs& group : groups) {
    out.bestMatches.push_back(bestMatchesOf(group, numBestMatches, partnerOf));
    if (otherFiles) {
      MatchRefs other;
      for (const dataCombinedScore* r : group)
        if (r->secondDatasetNum != r->firstDatasetNum) other.push_back(r);
      out.otherFileMatches.push_back(bestMatchesOf(other, numBestMatches, partnerOf));
    }
  }
  // Only the upper triangle is written: each reached cell holds the smallest similarityScore seen
  // for that pair from either side; the diagonal, the lower triangle and unreached cells stay
  // infinite. Example with 4 motifs: motif 3 with partner 1 lands at i = 0, j = 2, index 2.
  if (distances) {
    out.nearestKeys.assign(motifCount * motifCount, std::numeric_limits<double>::infinity());
    for (std::size_t k = 1; k <= motifCount; ++k) {
      // largestKey takes the key of the record that comparison ranks last in each nonempty group.
      if (!groups[k - 1].empty())
        out.largestKey = std::max(out.largestKey, groups[k - 1].back()->similarityScore);
      for (const dataCombinedScore* r : groups[k - 1]) {
        const std::int64_t partner = r->secondMotifID;
        if (!isMotifID(partner, motifCount) || static_cast<std::size_t>(partner) == k) continue;
        const std::size_t i = std::min<std::size_t>(k, static_cast<std::size_t>(partner)) - 1;
        const std::size_t j = std::max<std::size_t>(k, static_cast<std::size_t>(partner)) - 1;
        double& cell = out.nearestKeys[i * motifCount + j];
        cell = std::min(cell, r->similarityScore);
      }
    }
  }
  return out;
}

// Resets the globals that selectAndCapture reads back, so what it copies never holds results from
// an earlier selection.
void clearSelectionResults() {
  globalMatchingScoreResultList.clear();
  commonBestScoreResultList.clear();
  topGlobalMatchingResults.clear();
  topGlobalAndLocalMatchingResults.clear();
  topBestMatchesResults.clear();
  distanceMatrix = {};
  distanceMatrixGlobal = {};
  maxSumScoreCompare = 0.0;
}

// Order matters: clear, set datasetMatches, run getResultsList, then copy the lists, tables and
// largest key. The globals keep these values after return.
SelectionOutcome selectAndCapture(const selectedMatches& matches) {
  clearSelectionResults();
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

// Datasets against itself, triangular and keyed per first motif; other-file lists only when
// severalFiles() holds, distance cells only when treesWanted() does.
selectedMatches datasetMatchesOf(int threads) {
  const auto motifs = scanning::refsOf(Datasets);
  std::vector<dataCombinedScore> records = scanRecords(motifs, motifs, true, threads);
  setKeys(records, Datasets.size(), false);
  return selectFromRecords(records, Datasets.size(), false, numBestMatches, severalFiles(), treesWanted());
}

namespace {

// Input motifs against all of DatabaseDatasets, not triangular, with keys and lists sized by
// Datasets.size() and indexed by input motif; no other-file lists or distances.
selectedMatches databaseFamily(const std::vector<scanning::MotifRef>& inputs, int threads) {
  const auto collection = scanning::refsOf(DatabaseDatasets);
  std::vector<dataCombinedScore> records = scanRecords(inputs, collection, false, threads);
  setKeys(records, Datasets.size(), true);
  return selectFromRecords(records, Datasets.size(), true, numBestMatches, false, false);
}

// Compares bit patterns: 0.0 and -0.0 differ and identical NaNs match, unlike ==.
bool sameBits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Names only the first differing field in the listed order, since tellp is nonzero once anything
// is written; empty means the records agree.
std::string recordDifference(const dataCombinedScore& x, const dataCombinedScore& y) {
  std::ostringstream out;
  auto field = [&](const char* name, bool same) {
    if (!same && out.tellp() == 0) out << "field " << name;
  };
  field("direction", x.direction == y.direction);
  field("firstDatasetNum", x.firstDatasetNum == y.firstDatasetNum);
  field("secondDatasetNum", x.secondDatasetNum == y.secondDatasetNum);
  field("firstMotifNumInFile", x.firstMotifNumInFile == y.firstMotifNumInFile);
  field("secondMotifNumInFile", x.secondMotifNumInFile == y.secondMotifNumInFile);
  field("scanOrderFlag", x.scanOrderFlag == y.scanOrderFlag);
  field("firstMotifID", x.firstMotifID == y.firstMotifID);
  field("secondMotifID", x.secondMotifID == y.secondMotifID);
  field("firstMotifName", x.firstMotifName.view() == y.firstMotifName.view());
  field("secondMotifName", x.secondMotifName.view() == y.secondMotifName.view());
  field("position", x.position == y.position);
  field("numOverlap", x.numOverlap == y.numOverlap);
  field("rawScore", sameBits(x.rawScore, y.rawScore));
  field("scoreDiff", sameBits(x.scoreDiff, y.scoreDiff));
  field("overlapDiff", x.overlapDiff == y.overlapDiff);
  field("similarityScore", sameBits(x.similarityScore, y.similarityScore));
  field("firstMatchingFormat", x.firstMatchingFormat == y.firstMatchingFormat);
  field("secondMatchingFormat", x.secondMatchingFormat == y.secondMatchingFormat);
  return out.str();
}

std::string tableDifference(const distanceTable& a, const distanceTable& b) {
  if (a.filled != b.filled) return "filled";
  if (a.labels != b.labels) return "labels";
  if (a.cells.size() != b.cells.size()) return "cell count";
  for (std::size_t k = 0; k < a.cells.size(); ++k)
    if (!sameBits(a.cells[k], b.cells[k])) return "cell " + std::to_string(k);
  return "";
}

// Only motifID and sumScores of each entry are compared.
std::string rankingDifference(const std::vector<commonBestMatches>& a,
                              const std::vector<commonBestMatches>& b) {
  if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].motifID != b[k].motifID || !sameBits(a[k].sumScores, b[k].sumScores))
      return "entry " + std::to_string(k);
  return "";
}

}  // namespace

selectedMatches databaseMatchesOf(int threads) {
  return databaseFamily(scanning::refsOf(Datasets), threads);
}

// Reads topGlobalMatchingResults as the last selection left it; clearSelectionResults empties it.
selectedMatches databaseGlobalMatchesOf(int threads) {
  return databaseFamily(scanning::queryMotifs(topGlobalMatchingResults, Datasets), threads);
}

std::string firstDifference(const std::vector<dataCombinedScore>& a,
                            const std::vector<dataCombinedScore>& b) {
  if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    const std::string field = recordDifference(a[k], b[k]);
    if (!field.empty()) return "record " + std::to_string(k) + ": " + field;
  }
  return "";
}

std::string firstDifference(const std::vector<bestMatchList>& a, const std::vector<bestMatchList>& b) {
  if (a.size() != b.size())
    return "list count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    const std::string difference = firstDifference(a[k], b[k]);
    if (!difference.empty()) return "list " + std::to_string(k) + ", " + difference;
  }
  return "";
}

// Every part is computed before any is checked; the first nonempty one in listed order is
// returned.
std::string firstDifference(const SelectionOutcome& a, const SelectionOutcome& b) {
  const std::pair<const char*, std::string> parts[] = {
      {"best matches", firstDifference(a.bestMatches, b.bestMatches)},
      {"other-file matches", firstDifference(a.otherFileMatches, b.otherFileMatches)},
      {"global ranking", rankingDifference(a.globalRanking, b.globalRanking)},
      {"ranking", rankingDifference(a.ranking, b.ranking)},
      {"top global", firstDifference(a.topGlobal, b.topGlobal)},
      {"top global and local", firstDifference(a.topGlobalAndLocal, b.topGlobalAndLocal)},
      {"top best matches", firstDifference(a.topBestMatches, b.topBestMatches)},
      {"distances", tableDifference(a.distances, b.distances)},
      {"global distances", tableDifference(a.globalDistances, b.globalDistances)},
      {"largest key", sameBits(a.largestKey, b.largestKey) ? "" : "differs"},
  };
  for (const auto& [name, difference] : parts)
    if (!difference.empty()) return std::string(name) + ": " + difference;
  return "";
}

}  // namespace korvelan::reference
