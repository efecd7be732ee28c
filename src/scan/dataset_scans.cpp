// Input motifs against each other: every pair a < b of Datasets, in one scan of both directions.
// forwardScan scans and measures each motif's maxima, backwardScan takes the backward ones, and the
// key step selects from what the scan held.
#include "core/answers.h"
#include "core/globals.h"
#include "scan/held_scans.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"

namespace korvelan {

namespace {

scanning::FamilyPasses datasetPasses;

scanning::SelectionWanted datasetWanted() {
  return {.numBestMatches = numBestMatches, .otherFiles = severalFiles(), .distances = treesWanted()};
}

scanning::ScanTotals measureDatasets(bool backward) {
  const auto motifs = scanning::refsOf(Datasets);
  maxScoresList.resize(Datasets.size());
  return datasetPasses.scan({.listA = motifs, .listB = motifs, .dataset = true}, backward, datasetWanted(),
                            runScanSettings(), maxScoresList);
}

}  // namespace

scanning::ScanTotals forwardScan() {
  return measureDatasets(false);
}

scanning::ScanTotals backwardScan() {
  return measureDatasets(true);
}

// The maxima list holds one entry per motif, also when no scan ran.
void getMaxScores() {
  maxScoresList.resize(Datasets.size());
}

void calculateSumScoresCompare() {
  maxScoresList.resize(Datasets.size());
  const auto motifs = scanning::refsOf(Datasets);
  datasetMatches = datasetPasses.select({.listA = motifs, .listB = motifs, .dataset = true}, datasetWanted(),
                                        runScanSettings(), maxScoresList);
}

const scanning::KeyStepReport& datasetKeyStep() {
  return datasetPasses.lastKeyStep();
}

}  // namespace korvelan
