// One scan per family: the selection made from what the one scan held is the plain path's (every
// record, keys over the whole list, stable sorts), with equal keys everywhere, on every clone of the
// kernel and at 1 and 8 threads. Where one scan cannot decide, or a motif's held alignments outgrow
// their room, the key step scans again, and the selection is still the plain path's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "reference/reference_path.h"
#include "scan/contender_selection.h"
#include "scan/held_scans.h"
#include "scan/keys_known_selection.h"
#include "scan/scan.h"
#include "scan_fixtures.h"

namespace korvelan {
namespace {

// Motifs whose alignments tie in score at several shifts and with several partners: one row repeated
// throughout, periodic consensus words, runs of one base, exact copies in other files; a few random
// ones and one too short to scan. Spread over `files` files in turn.
std::vector<data> tiedMotifs(int files, unsigned seed, const std::string& prefix) {
  std::mt19937 generator(seed);
  std::vector<motifMatrix> rows;
  const motifMatrix row = scantest::randomRows(generator, 1), other = scantest::randomRows(generator, 1);
  for (const int length : {4, 6, 8, 12})
    rows.push_back(motifMatrix(length, length % 8 == 0 ? other[0] : row[0]));
  for (const char* word : {"ACGTACGTACGT", "ACGTACGT", "AAAAAAAAAA", "TTTTTT", "ACACACACAC", "GTGTGTGT",
                           "ACGTNNACGT", "TTGACGTCAA", "TGACGTCA", "AAA"})
    rows.push_back(testing::rowsOf(word));
  for (int j = 0; j < 6; ++j) rows.push_back(scantest::randomRows(generator, 5 + j * 3));
  const std::size_t originals = rows.size();
  for (std::size_t j = 0; j < originals; j += 3) rows.push_back(rows[j]);
  std::vector<data> motifs;
  std::vector<int> perFile(static_cast<std::size_t>(files), 0);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int file = static_cast<int>(j) % files;
    motifs.push_back(scantest::makeMotif(static_cast<std::int64_t>(j + 1), file + 1,
                                         ++perFile[static_cast<std::size_t>(file)],
                                         prefix + std::to_string(j + 1), rows[j]));
  }
  return motifs;
}

void setRun(int files, double cutoff, int bestMatches) {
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

// The dataset family as a run takes it, then result selection on it.
reference::SelectionOutcome runDatasets() {
  maxScoresList.clear();
  forwardScan();
  backwardScan();
  getMaxScores();
  calculateSumScoresCompare();
  ::testing::internal::CaptureStdout();
  reference::SelectionOutcome outcome = reference::selectAndCapture(datasetMatches);
  ::testing::internal::GetCapturedStdout();
  return outcome;
}

reference::SelectionOutcome plainDatasets() {
  ::testing::internal::CaptureStdout();
  reference::SelectionOutcome outcome = reference::selectAndCapture(reference::datasetMatchesOf(8));
  ::testing::internal::GetCapturedStdout();
  return outcome;
}

using OneScan = scantest::OnEachClone;

TEST_P(OneScan, TiesFallAsInThePlainPathOnEveryThreadCount) {
  for (const int bestMatches : {1, 3, 50}) {
    setRun(2, 0.6, bestMatches);
    const reference::SelectionOutcome plain = plainDatasets();
    const std::vector<bestMatchList> plainDatabase = reference::databaseMatchesOf(8).bestMatches;
    const std::vector<bestMatchList> plainGlobal = reference::databaseGlobalMatchesOf(8).bestMatches;
    ASSERT_FALSE(plain.topGlobal.empty());
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(bestMatches) + " best matches, " + std::to_string(threads) + " threads");
      numThread = threads;
      EXPECT_EQ(reference::firstDifference(runDatasets(), plain), "");
      EXPECT_FALSE(datasetKeyStep().scannedAll);
      maxScoresDatabaseList.clear();
      forwardScanDatabase();
      backwardScanDatabase();
      getMaxScoresDatabase();
      calculateSumScoresCompareDatabase();
      EXPECT_EQ(reference::firstDifference(databaseMatches.bestMatches, plainDatabase), "");
      EXPECT_FALSE(databaseKeyStep().scannedAll);
      maxScoresDatabaseGlobalList.clear();
      forwardScanDatabaseGlobal(topGlobalMatchingResults);
      backwardScanDatabaseGlobal(topGlobalMatchingResults);
      getMaxScoresDatabaseGlobal();
      calculateSumScoresCompareDatabaseGlobal(topGlobalMatchingResults);
      EXPECT_EQ(reference::firstDifference(databaseGlobalMatches.bestMatches, plainGlobal), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clones, OneScan, scantest::kEveryClone, scantest::cloneName);

class OneScanFallback : public ::testing::Test {
 protected:
  void TearDown() override { resetGlobals(); }
};

TEST_F(OneScanFallback, MotifsWhoseHeldAlignmentsOverflowAreSelectedAgainByAScan) {
  // No spare room: a partner's forward and backward alignment of one placement (sums apart in the last
  // bits) and a few near-ties fill it. Those motifs are scanned again, on every thread count, and the
  // selection is still the plain path's.
  setRun(3, 0.6, 2);
  const reference::SelectionOutcome plain = plainDatasets();
  const auto motifs = scanning::refsOf(Datasets);
  const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
  const scanning::SelectionWanted wanted{
      .numBestMatches = 2, .otherFiles = true, .distances = true, .spare = 0};
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    numThread = threads;
    scanning::FamilyPasses passes;
    maxScoresList.assign(Datasets.size(), maxScores{});
    passes.scan(family, false, wanted, runScanSettings(), maxScoresList);
    passes.scan(family, true, wanted, runScanSettings(), maxScoresList);
    const selectedMatches selected = passes.select(family, wanted, runScanSettings(), maxScoresList);
    EXPECT_FALSE(passes.lastKeyStep().scannedAll);
    EXPECT_GT(passes.lastKeyStep().motifsScannedAgain, 0u);
    ::testing::internal::CaptureStdout();
    const reference::SelectionOutcome outcome = reference::selectAndCapture(selected);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reference::firstDifference(outcome, plain), "");
  }
}

TEST_F(OneScanFallback, ABackwardCallWithMoreMaximaThanTheForwardOneScansAfresh) {
  // The held scan has maxima for as many motifs as the call that made it; a call with more entries
  // is told what a scan of its own finds, and nothing is read past what was held.
  setRun(2, 0.75, 3);
  const auto motifs = scanning::refsOf(Datasets);
  const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
  const scanning::SelectionWanted wanted{.numBestMatches = 3, .otherFiles = true, .distances = true};
  scanning::FamilyPasses passes;
  std::vector<maxScores> some(Datasets.size());
  passes.scan(family, false, wanted, runScanSettings(), some);
  std::vector<maxScores> all(Datasets.size() + 3);
  passes.scan(family, true, wanted, runScanSettings(), all);
  scanning::FamilyPasses fresh;
  std::vector<maxScores> want(all.size());
  fresh.scan(family, true, wanted, runScanSettings(), want);
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(all[k].bestScore, want[k].bestScore) << k;
    EXPECT_EQ(all[k].longestOverlap, want[k].longestOverlap) << k;
  }
}

TEST_F(OneScanFallback, CutoffsBelowOneHalfAndCallsOutOfOrderScanAgainWithTheKeysKnown) {
  // Below 0.5 a score shortfall can outweigh an overlap position: the one scan cannot rank by overlap
  // first, and the key step scans every pair again.
  setRun(2, 0.45, 3);
  EXPECT_EQ(reference::firstDifference(runDatasets(), plainDatasets()), "");
  EXPECT_TRUE(datasetKeyStep().scannedAll);

  // A motif as long as the kernel's bound on one scan: every pair is scanned again.
  setRun(2, 0.75, 3);
  std::mt19937 generator(8);
  Datasets.push_back(scantest::makeMotif(static_cast<std::int64_t>(Datasets.size() + 1), 1, 99, "long",
                                         scantest::randomRows(generator, scanning::kMaxLength)));
  EXPECT_EQ(reference::firstDifference(runDatasets(), plainDatasets()), "");
  EXPECT_TRUE(datasetKeyStep().scannedAll);

  // A key step with no scan before it, or after the forward scan alone, ranks against the maxima it
  // is given, as a scan with the keys known does.
  setRun(2, 0.75, 3);
  const auto motifs = scanning::refsOf(Datasets);
  const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
  const scanning::SelectionWanted wanted{.numBestMatches = 3, .otherFiles = true, .distances = true};
  maxScoresList.clear();
  forwardScan();
  calculateSumScoresCompare();
  EXPECT_TRUE(datasetKeyStep().scannedAll);
  const selectedMatches want = scanning::selectMatches(family, maxScoresList, wanted, runScanSettings());
  EXPECT_EQ(reference::firstDifference(datasetMatches.bestMatches, want.bestMatches), "");
  EXPECT_EQ(reference::firstDifference(datasetMatches.otherFileMatches, want.otherFileMatches), "");
  EXPECT_EQ(datasetMatches.nearestKeys, want.nearestKeys);

  // The whole sequence again, then a second key step: the same selection.
  const reference::SelectionOutcome once = runDatasets();
  EXPECT_FALSE(datasetKeyStep().scannedAll);
  calculateSumScoresCompare();
  EXPECT_TRUE(datasetKeyStep().scannedAll);
  ::testing::internal::CaptureStdout();
  const reference::SelectionOutcome twice = reference::selectAndCapture(datasetMatches);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reference::firstDifference(twice, once), "");
  EXPECT_EQ(reference::firstDifference(once, plainDatasets()), "");

  // Motifs changed in place after the scans, where they lie: the key step does not take up what the
  // scans held for the motifs as they were.
  maxScoresList.clear();
  forwardScan();
  backwardScan();
  getMaxScores();
  std::swap(Datasets[0].matrix, Datasets[4].matrix);
  std::swap(Datasets[0].revCompMatrix, Datasets[4].revCompMatrix);
  calculateSumScoresCompare();
  EXPECT_TRUE(datasetKeyStep().scannedAll);
  const selectedMatches changed = scanning::selectMatches(family, maxScoresList, wanted, runScanSettings());
  EXPECT_EQ(reference::firstDifference(datasetMatches.bestMatches, changed.bestMatches), "");
}

}  // namespace
}  // namespace korvelan
