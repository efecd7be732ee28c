// Input motifs against the loaded collection, and the top global motifs against it. The input or
// query motif is always motif A; the database motif is motif B. Each family is one scan of both
// directions: its forward scan call scans and measures each input motif's maxima, its backward call
// takes the backward ones, and its key step selects from what the scan held.
#include "core/answers.h"
#include "core/globals.h"
#include "scan/held_scans.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"

namespace korvelan {
namespace {

scanning::FamilyPasses databasePasses;
scanning::FamilyPasses databaseGlobalPasses;

scanning::SelectionWanted collectionWanted() {
  return {.numBestMatches = numBestMatches};
}

// The input or query motifs against the collection, into `maxima` (one entry per input motif).
scanning::ScanTotals measureAgainstCollection(scanning::FamilyPasses& passes,
                                              const std::vector<scanning::MotifRef>& inputs, bool backward,
                                              std::vector<maxScores>& maxima) {
  maxima.resize(Datasets.size());
  const auto collection = scanning::refsOf(DatabaseDatasets);
  return passes.scan({.listA = inputs, .listB = collection}, backward, collectionWanted(), runScanSettings(),
                     maxima);
}

// Per input motif its best collection motifs. Collection motifs are told apart by their number: a
// collection may give two motifs one name.
selectedMatches selectFromCollection(scanning::FamilyPasses& passes,
                                     const std::vector<scanning::MotifRef>& inputs,
                                     std::vector<maxScores>& maxima) {
  maxima.resize(Datasets.size());
  const auto collection = scanning::refsOf(DatabaseDatasets);
  return passes.select({.listA = inputs, .listB = collection}, collectionWanted(), runScanSettings(), maxima);
}

}  // namespace

scanning::ScanTotals forwardScanDatabase() {
  return measureAgainstCollection(databasePasses, scanning::refsOf(Datasets), false, maxScoresDatabaseList);
}
scanning::ScanTotals backwardScanDatabase() {
  return measureAgainstCollection(databasePasses, scanning::refsOf(Datasets), true, maxScoresDatabaseList);
}
scanning::ScanTotals forwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal) {
  return measureAgainstCollection(databaseGlobalPasses, scanning::queryMotifs(topGlobal, Datasets), false,
                                  maxScoresDatabaseGlobalList);
}
scanning::ScanTotals backwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal) {
  return measureAgainstCollection(databaseGlobalPasses, scanning::queryMotifs(topGlobal, Datasets), true,
                                  maxScoresDatabaseGlobalList);
}

// The maxima lists hold one entry per input motif, also when no scan ran.
void getMaxScoresDatabase() {
  maxScoresDatabaseList.resize(Datasets.size());
}

void getMaxScoresDatabaseGlobal() {
  maxScoresDatabaseGlobalList.resize(Datasets.size());
}

void calculateSumScoresCompareDatabase() {
  databaseMatches = selectFromCollection(databasePasses, scanning::refsOf(Datasets), maxScoresDatabaseList);
}

void calculateSumScoresCompareDatabaseGlobal(const std::vector<bestMatchList>& topGlobal) {
  databaseGlobalMatches = selectFromCollection(
      databaseGlobalPasses, scanning::queryMotifs(topGlobal, Datasets), maxScoresDatabaseGlobalList);
}

const scanning::KeyStepReport& databaseKeyStep() {
  return databasePasses.lastKeyStep();
}

}  // namespace korvelan
