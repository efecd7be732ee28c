// A family's one scan between its calls: made by the forward scan in the family's slot of the run's
// state, read by the backward scan, taken by the key step, ended by resetGlobals. A call it was not
// made for (out of order, on other lists, with other maxima, of another family) does what it would do
// on its own, and the selection is the one a scan with the keys known makes.
#include "scan/held_scans.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "oracle/comparison.h"
#include "oracle/plain_path.h"
#include "scan/keys_known_selection.h"
#include "scan/scan.h"
#include "scan_fixtures.h"

namespace korvelan {
namespace {

using scantest::plainDatasets;
using scantest::runDatasets;
using scantest::setTiedRun;

class HeldScans : public ::testing::Test {
 protected:
  void TearDown() override { resetGlobals(); }

  // The dataset family's selection as a scan with the keys known makes it, against maxScoresList.
  static void expectKeysKnownSelection() {
    const auto motifs = scanning::refsOf(Datasets);
    const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
    const scanning::SelectionWanted wanted{
        .numBestMatches = numBestMatches, .otherFiles = true, .distances = true};
    const selectedMatches want = scanning::selectMatches(family, maxScoresList, wanted, runScanSettings());
    EXPECT_EQ(oracle::firstDifference(datasetMatches.bestMatches, want.bestMatches), "");
    EXPECT_EQ(oracle::firstDifference(datasetMatches.otherFileMatches, want.otherFileMatches), "");
    EXPECT_EQ(datasetMatches.nearestKeys, want.nearestKeys);
  }
};

TEST_F(HeldScans, ABackwardCallWithMoreMaximaThanTheForwardOneScansAfresh) {
  // The held scan has maxima for as many motifs as the call that made it; a call with more entries
  // is told what a scan of its own finds, and nothing is read past what was held.
  setTiedRun(2, 0.75, 3);
  const auto motifs = scanning::refsOf(Datasets);
  const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
  const scanning::SelectionWanted wanted{.numBestMatches = 3, .otherFiles = true, .distances = true};
  HeldScanPtr held;
  std::vector<maxScores> some(Datasets.size());
  scanning::forwardFamilyScan(held, family, wanted, runScanSettings(), some);
  std::vector<maxScores> all(Datasets.size() + 3);
  scanning::backwardFamilyScan(held, family, wanted, runScanSettings(), all);
  EXPECT_EQ(held, nullptr);
  HeldScanPtr fresh;
  std::vector<maxScores> want(all.size());
  scanning::backwardFamilyScan(fresh, family, wanted, runScanSettings(), want);
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(all[k].bestScore, want[k].bestScore) << k;
    EXPECT_EQ(all[k].longestOverlap, want[k].longestOverlap) << k;
  }
}

TEST_F(HeldScans, CallsOutOfOrderSelectWithTheKeysKnown) {
  // A key step with no scan before it, or after the forward scan alone, ranks against the maxima it
  // is given, as a scan with the keys known does.
  setTiedRun(2, 0.75, 3);
  EXPECT_TRUE(calculateSumScoresCompare().scannedAll);
  maxScoresList.clear();
  forwardScan();
  EXPECT_TRUE(calculateSumScoresCompare().scannedAll);
  expectKeysKnownSelection();

  // The whole sequence again, then a second key step: the first took the scan, the second selects
  // the same with the keys known.
  scanning::KeyStepReport keyStep;
  const oracle::SelectionOutcome once = runDatasets(keyStep);
  EXPECT_FALSE(keyStep.scannedAll);
  EXPECT_EQ(heldDatasetScan, nullptr);
  EXPECT_TRUE(calculateSumScoresCompare().scannedAll);
  ::testing::internal::CaptureStdout();
  const oracle::SelectionOutcome twice = oracle::selectAndCapture(datasetMatches);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(oracle::firstDifference(twice, once), "");
  EXPECT_EQ(oracle::firstDifference(once, plainDatasets()), "");

  // A second backward scan is a scan of its own, and the key step after it selects with the keys
  // known.
  maxScoresList.clear();
  forwardScan();
  backwardScan();
  backwardScan();
  EXPECT_EQ(heldDatasetScan, nullptr);
  EXPECT_TRUE(calculateSumScoresCompare().scannedAll);
  expectKeysKnownSelection();
}

TEST_F(HeldScans, AKeyStepOnOtherListsThanTheScansSelectsWithTheKeysKnown) {
  // Two motifs trade places in the list after the scans: the key step does not take up what the
  // scans held for the list as it was.
  setTiedRun(2, 0.75, 3);
  maxScoresList.clear();
  forwardScan();
  backwardScan();
  getMaxScores();
  std::swap(Datasets[0], Datasets[4]);
  EXPECT_TRUE(calculateSumScoresCompare().scannedAll);
  expectKeysKnownSelection();

  // The global family scanned for some top global groups and keyed for others.
  setTiedRun(2, 0.75, 3);
  scanning::KeyStepReport keyStep;
  runDatasets(keyStep);
  ASSERT_GE(topGlobalMatchingResults.size(), 2u);
  const std::vector<bestMatchList> some(topGlobalMatchingResults.begin(),
                                        topGlobalMatchingResults.begin() + 1);
  const std::vector<bestMatchList>& all = topGlobalMatchingResults;
  forwardScanDatabaseGlobal(all);
  backwardScanDatabaseGlobal(all);
  EXPECT_TRUE(calculateSumScoresCompareDatabaseGlobal(some).scannedAll);
  const std::vector<bestMatchList> keyedForSome = databaseGlobalMatches.bestMatches;
  maxScoresDatabaseGlobalList.clear();
  forwardScanDatabaseGlobal(some);
  backwardScanDatabaseGlobal(some);
  EXPECT_FALSE(calculateSumScoresCompareDatabaseGlobal(some).scannedAll);
  EXPECT_EQ(oracle::firstDifference(keyedForSome, databaseGlobalMatches.bestMatches), "");
}

TEST_F(HeldScans, EachFamilyKeepsItsOwnScanUntilItsKeyStepOrTheRunsEnd) {
  setTiedRun(2, 0.75, 3);
  scanning::KeyStepReport keyStep;
  runDatasets(keyStep);
  maxScoresList.clear();
  forwardScan();
  backwardScan();
  // The database family's calls leave the dataset family's scan alone, and find none of their own
  // in its slot.
  EXPECT_TRUE(calculateSumScoresCompareDatabase().scannedAll);
  forwardScanDatabase();
  backwardScanDatabase();
  forwardScanDatabaseGlobal(topGlobalMatchingResults);
  backwardScanDatabaseGlobal(topGlobalMatchingResults);
  EXPECT_FALSE(calculateSumScoresCompareDatabase().scannedAll);
  EXPECT_EQ(heldDatabaseScan, nullptr);
  EXPECT_NE(heldDatasetScan, nullptr);
  EXPECT_NE(heldDatabaseGlobalScan, nullptr);
  EXPECT_FALSE(calculateSumScoresCompare().scannedAll);

  // resetGlobals ends the held scans with the run: the same run set up again, with the maxima the
  // scans found, selects with the keys known.
  forwardScan();
  backwardScan();
  const std::vector<maxScores> found = maxScoresList;
  resetGlobals();
  EXPECT_EQ(heldDatasetScan, nullptr);
  EXPECT_EQ(heldDatabaseGlobalScan, nullptr);
  setTiedRun(2, 0.75, 3);
  maxScoresList = found;
  EXPECT_TRUE(calculateSumScoresCompare().scannedAll);
  expectKeysKnownSelection();
}

}  // namespace
}  // namespace korvelan
