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
#include "oracle/comparison.h"
#include "oracle/plain_path.h"
#include "scan/contender_selection.h"
#include "scan/held_scans.h"
#include "scan/scan.h"
#include "scan_fixtures.h"

namespace korvelan {
namespace {

using scantest::plainDatasets;
using scantest::runDatasets;
using scantest::setTiedRun;

using OneScan = scantest::OnEachClone;

TEST_P(OneScan, TiesFallAsInThePlainPathOnEveryThreadCount) {
  for (const int bestMatches : {1, 3, 50}) {
    setTiedRun(2, 0.6, bestMatches);
    const oracle::SelectionOutcome plain = plainDatasets();
    const std::vector<bestMatchList> plainDatabase = oracle::databaseMatchesOf(8).bestMatches;
    const std::vector<bestMatchList> plainGlobal = oracle::databaseGlobalMatchesOf(8).bestMatches;
    ASSERT_FALSE(plain.topGlobal.empty());
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(bestMatches) + " best matches, " + std::to_string(threads) + " threads");
      numThread = threads;
      scanning::KeyStepReport keyStep;
      EXPECT_EQ(oracle::firstDifference(runDatasets(keyStep), plain), "");
      EXPECT_FALSE(keyStep.scannedAll);
      maxScoresDatabaseList.clear();
      forwardScanDatabase();
      backwardScanDatabase();
      getMaxScoresDatabase();
      EXPECT_FALSE(calculateSumScoresCompareDatabase().scannedAll);
      EXPECT_EQ(oracle::firstDifference(databaseMatches.bestMatches, plainDatabase), "");
      maxScoresDatabaseGlobalList.clear();
      forwardScanDatabaseGlobal(topGlobalMatchingResults);
      backwardScanDatabaseGlobal(topGlobalMatchingResults);
      getMaxScoresDatabaseGlobal();
      calculateSumScoresCompareDatabaseGlobal(topGlobalMatchingResults);
      EXPECT_EQ(oracle::firstDifference(databaseGlobalMatches.bestMatches, plainGlobal), "");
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
  // bits) and a few near-ties fill it. Those motifs are scanned again, and the selection is still the
  // plain path's. Whether a slot overflows depends on the order its offers arrive in, which the threads
  // decide: on one thread the overflow is certain, on more only the selection is.
  setTiedRun(3, 0.6, 2);
  const oracle::SelectionOutcome plain = plainDatasets();
  const auto motifs = scanning::refsOf(Datasets);
  const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
  const scanning::SelectionWanted wanted{
      .numBestMatches = 2, .otherFiles = true, .distances = true, .spare = 0};
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    numThread = threads;
    HeldScanPtr held;
    maxScoresList.assign(Datasets.size(), maxScores{});
    scanning::forwardFamilyScan(held, family, wanted, runScanSettings(), maxScoresList);
    scanning::backwardFamilyScan(held, family, wanted, runScanSettings(), maxScoresList);
    scanning::KeyStepReport keyStep;
    const selectedMatches selected =
        scanning::familyKeyStep(held, family, wanted, runScanSettings(), maxScoresList, keyStep);
    EXPECT_FALSE(keyStep.scannedAll);
    if (threads == 1) {
      EXPECT_GT(keyStep.motifsScannedAgain, 0u);
    }
    ::testing::internal::CaptureStdout();
    const oracle::SelectionOutcome outcome = oracle::selectAndCapture(selected);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(oracle::firstDifference(outcome, plain), "");
  }
}

TEST_F(OneScanFallback, CutoffsBelowOneHalfAndLongMotifsScanAgainWithTheKeysKnown) {
  // Below 0.5 a score shortfall can outweigh an overlap position: the one scan cannot rank by overlap
  // first, and the key step scans every pair again.
  scanning::KeyStepReport keyStep;
  setTiedRun(2, 0.45, 3);
  EXPECT_EQ(oracle::firstDifference(runDatasets(keyStep), plainDatasets()), "");
  EXPECT_TRUE(keyStep.scannedAll);

  // A motif as long as the kernel's bound on one scan: every pair is scanned again.
  setTiedRun(2, 0.75, 3);
  std::mt19937 generator(8);
  Datasets.push_back(scantest::makeMotif(static_cast<std::int64_t>(Datasets.size() + 1), 1, 99, "long",
                                         scantest::randomRows(generator, scanning::kMaxLength)));
  EXPECT_EQ(oracle::firstDifference(runDatasets(keyStep), plainDatasets()), "");
  EXPECT_TRUE(keyStep.scannedAll);
}

}  // namespace
}  // namespace korvelan
