// Motifs and checks shared by the scan tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/consensus.h"
#include "core/globals.h"
#include "core/records.h"
#include "oracle/kernel_scan.h"
#include "oracle/plain_path.h"
#include "scan/family.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"
#include "support/test_support.h"

namespace korvelan::scantest {

using testing::makeMotif;

using testing::randomRows;

inline motifMatrix uniformRows(int length) {
  return motifMatrix(length, std::vector<double>(4, 0.25));
}

inline bool sameBits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Every field of two records, scores bit for bit.
inline void expectSameRecord(const dataCombinedScore& x, const dataCombinedScore& y,
                             const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(x.direction, y.direction);
  EXPECT_EQ(x.firstDatasetNum, y.firstDatasetNum);
  EXPECT_EQ(x.secondDatasetNum, y.secondDatasetNum);
  EXPECT_EQ(x.firstMotifNumInFile, y.firstMotifNumInFile);
  EXPECT_EQ(x.secondMotifNumInFile, y.secondMotifNumInFile);
  EXPECT_EQ(x.scanOrderFlag, y.scanOrderFlag);
  EXPECT_EQ(x.firstMotifID, y.firstMotifID);
  EXPECT_EQ(x.secondMotifID, y.secondMotifID);
  EXPECT_EQ(x.firstMotifName.view(), y.firstMotifName.view());
  EXPECT_EQ(x.secondMotifName.view(), y.secondMotifName.view());
  EXPECT_EQ(x.position, y.position);
  EXPECT_EQ(x.numOverlap, y.numOverlap);
  EXPECT_TRUE(sameBits(x.rawScore, y.rawScore)) << x.rawScore << " vs " << y.rawScore;
  EXPECT_TRUE(sameBits(x.scoreDiff, y.scoreDiff));
  EXPECT_EQ(x.overlapDiff, y.overlapDiff);
  EXPECT_TRUE(sameBits(x.similarityScore, y.similarityScore));
  EXPECT_EQ(x.firstMatchingFormat, y.firstMatchingFormat);
  EXPECT_EQ(x.secondMatchingFormat, y.secondMatchingFormat);
}

inline void expectSameList(const std::vector<dataCombinedScore>& got,
                           const std::vector<dataCombinedScore>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t j = 0; j < got.size(); ++j) {
    expectSameRecord(got[j], want[j], "record " + std::to_string(j));
    if (::testing::Test::HasFailure()) return;
  }
}

// The best of the four orientation pairs of motif A against motif B over the given row pairs
// (A row, B row) in the given order, written straight from the scoring rule, each cell scoring
// cellMax - |a - b|.
struct Scored {
  double score = 0.0;
  int winner = 0;
};
inline Scored scoreRows(const data& A, const data& B, const std::vector<std::pair<int, int>>& rows,
                        double cellMax = maxScore) {
  const motifMatrix* ofA[2] = {&A.matrix, &A.revCompMatrix};
  const motifMatrix* ofB[2] = {&B.matrix, &B.revCompMatrix};
  double sums[4] = {0, 0, 0, 0};
  for (const auto& [ra, rb] : rows)
    for (int c = 0; c < 4; ++c)
      for (int p = 0; p < 4; ++p) sums[p] += cellMax - std::fabs((*ofA[p / 2])[ra][c] - (*ofB[p % 2])[rb][c]);
  Scored best{sums[0] / (4.0 * static_cast<double>(rows.size())), 0};
  for (int p = 1; p < 4; ++p) {
    const double score = sums[p] / (4.0 * static_cast<double>(rows.size()));
    if (score > best.score) best = Scored{score, p};
  }
  return best;
}

inline const char* formatOf(int orientation) {
  return orientation == 0 ? "Original Motif" : "Reverse Complement";
}

// The records of the database scans as the kernel hands them on, in the scans' order: the input
// motifs against DatabaseDatasets, or the query motifs of the given top global groups against it.
inline std::vector<dataCombinedScore> databaseRecords() {
  return oracle::kernelRecords(scanning::refsOf(Datasets), scanning::refsOf(DatabaseDatasets), false);
}
inline std::vector<dataCombinedScore> queryRecords(const std::vector<bestMatchList>& topGlobal) {
  return oracle::kernelRecords(scanning::queryMotifs(topGlobal, Datasets),
                                  scanning::refsOf(DatabaseDatasets), false);
}

// Motifs whose alignments tie in score at several shifts and with several partners: one row repeated
// throughout, periodic consensus words, runs of one base, exact copies in other files; a few random
// ones and one too short to scan. Spread over `files` files in turn.
inline std::vector<data> tiedMotifs(int files, unsigned seed, const std::string& prefix) {
  std::mt19937 generator(seed);
  std::vector<motifMatrix> rows;
  const motifMatrix row = randomRows(generator, 1), other = randomRows(generator, 1);
  for (const int length : {4, 6, 8, 12})
    rows.push_back(motifMatrix(length, length % 8 == 0 ? other[0] : row[0]));
  for (const char* word : {"ACGTACGTACGT", "ACGTACGT", "AAAAAAAAAA", "TTTTTT", "ACACACACAC", "GTGTGTGT",
                           "ACGTNNACGT", "TTGACGTCAA", "TGACGTCA", "AAA"})
    rows.push_back(testing::rowsOf(word));
  for (int j = 0; j < 6; ++j) rows.push_back(randomRows(generator, 5 + j * 3));
  const std::size_t originals = rows.size();
  for (std::size_t j = 0; j < originals; j += 3) rows.push_back(rows[j]);
  std::vector<data> motifs;
  std::vector<int> perFile(static_cast<std::size_t>(files), 0);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int file = static_cast<int>(j) % files;
    motifs.push_back(makeMotif(static_cast<std::int64_t>(j + 1), file + 1,
                               ++perFile[static_cast<std::size_t>(file)], prefix + std::to_string(j + 1),
                               rows[j]));
  }
  return motifs;
}

inline void setTiedRun(int files, double cutoff, int bestMatches) {
  resetGlobals();
  simCutoff = cutoff;
  numFile = files;
  numTopMotif = 5;
  numBestMatches = bestMatches;
  motifCluster = "Y";
  combinedMotifFlag = "Y";
  outputFileType = "All";
  outputFileFormat = "none";  // selects every list, writes no report
  Datasets = tiedMotifs(files, 5, "m");
  DatabaseDatasets = tiedMotifs(1, 9, "db");
}

// The dataset family as a run takes it, then result selection on it; `keyStep` says how the key
// step selected.
inline oracle::SelectionOutcome runDatasets(scanning::KeyStepReport& keyStep) {
  maxScoresList.clear();
  forwardScan();
  backwardScan();
  getMaxScores();
  keyStep = calculateSumScoresCompare();
  ::testing::internal::CaptureStdout();
  oracle::SelectionOutcome outcome = oracle::selectAndCapture(datasetMatches);
  ::testing::internal::GetCapturedStdout();
  return outcome;
}

inline oracle::SelectionOutcome plainDatasets() {
  ::testing::internal::CaptureStdout();
  oracle::SelectionOutcome outcome = oracle::selectAndCapture(oracle::datasetMatchesOf(8));
  ::testing::internal::GetCapturedStdout();
  return outcome;
}

// A test run on one clone of the kernel (skipped where the processor lacks it), the choice undone
// after it.
class OnEachClone : public ::testing::TestWithParam<scanning::Kernel> {
 protected:
  void SetUp() override {
    resetGlobals();
    if (!scanning::kernelAvailable(GetParam())) GTEST_SKIP() << "this processor does not run the clone";
    scanning::chooseKernel(GetParam());
  }
  void TearDown() override {
    scanning::chooseKernel(scanning::Kernel::Automatic);
    resetGlobals();
  }
};

inline const auto kEveryClone =
    ::testing::Values(scanning::Kernel::Plain, scanning::Kernel::Avx2, scanning::Kernel::Avx512);
inline std::string cloneName(const ::testing::TestParamInfo<scanning::Kernel>& info) {
  return scanning::kernelName(info.param);
}

}  // namespace korvelan::scantest
