// Input motifs against the loaded collection, and the top global motifs against it. The input or
// query motif is always motif A; the database motif is motif B. Each family is one scan of both
// directions, held in its slot of the run's state (heldDatabaseScan, heldDatabaseGlobalScan) from its
// forward scan, which makes it, through its backward scan to its key step, which selects from it.
#include "core/answers.h"
#include "core/globals.h"
#include "scan/held_scans.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"

namespace korvelan {
namespace {

scanning::SelectionWanted collectionWanted() {
  return {.numBestMatches = numBestMatches};
}

// The input or query motifs against the collection, into `maxima` (one entry per input motif).
scanning::ScanTotals measureAgainstCollection(HeldScanPtr& held,
                                              const std::vector<scanning::MotifRef>& inputs, bool backward,
                                              std::vector<maxScores>& maxima) {
  maxima.resize(Datasets.size());
  const auto collection = scanning::refsOf(DatabaseDatasets);
  const scanning::Family family{.listA = inputs, .listB = collection};
  return backward ? scanning::backwardFamilyScan(held, family, collectionWanted(), runScanSettings(), maxima)
                  : scanning::forwardFamilyScan(held, family, collectionWanted(), runScanSettings(), maxima);
}

// Per input motif its best collection motifs. Collection motifs are told apart by their number: a
// collection may give two motifs one name.
scanning::KeyStepReport selectFromCollection(HeldScanPtr& held, const std::vector<scanning::MotifRef>& inputs,
                                             std::vector<maxScores>& maxima, selectedMatches& out) {
  maxima.resize(Datasets.size());
  const auto collection = scanning::refsOf(DatabaseDatasets);
  scanning::KeyStepReport report;
  out = scanning::familyKeyStep(held, {.listA = inputs, .listB = collection}, collectionWanted(),
                                runScanSettings(), maxima, report);
  return report;
}

}  // namespace

scanning::ScanTotals forwardScanDatabase() {
  return measureAgainstCollection(heldDatabaseScan, scanning::refsOf(Datasets), false, maxScoresDatabaseList);
}
scanning::ScanTotals backwardScanDatabase() {
  return measureAgainstCollection(heldDatabaseScan, scanning::refsOf(Datasets), true, maxScoresDatabaseList);
}
scanning::ScanTotals forwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal) {
  return measureAgainstCollection(heldDatabaseGlobalScan, scanning::queryMotifs(topGlobal, Datasets), false,
                                  maxScoresDatabaseGlobalList);
}
scanning::ScanTotals backwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal) {
  return measureAgainstCollection(heldDatabaseGlobalScan, scanning::queryMotifs(topGlobal, Datasets), true,
                                  maxScoresDatabaseGlobalList);
}

// The maxima lists hold one entry per input motif, also when no scan ran.
void getMaxScoresDatabase() {
  maxScoresDatabaseList.resize(Datasets.size());
}

void getMaxScoresDatabaseGlobal() {
  maxScoresDatabaseGlobalList.resize(Datasets.size());
}

scanning::KeyStepReport calculateSumScoresCompareDatabase() {
  return selectFromCollection(heldDatabaseScan, scanning::refsOf(Datasets), maxScoresDatabaseList,
                              databaseMatches);
}

scanning::KeyStepReport calculateSumScoresCompareDatabaseGlobal(const std::vector<bestMatchList>& topGlobal) {
  return selectFromCollection(heldDatabaseGlobalScan, scanning::queryMotifs(topGlobal, Datasets),
                              maxScoresDatabaseGlobalList, databaseGlobalMatches);
}

}  // namespace korvelan
