// Input motifs against each other: every pair a < b of Datasets, in one scan of both directions, held
// in heldDatasetScan from forwardScan, which makes it, through backwardScan to the key step,
// calculateSumScoresCompare, which selects from it.
#include "core/answers.h"
#include "core/globals.h"
#include "scan/held_scans.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"

namespace korvelan {

namespace {

scanning::SelectionWanted datasetWanted() {
  return {.numBestMatches = numBestMatches, .otherFiles = severalFiles(), .distances = treesWanted()};
}

scanning::ScanTotals measureDatasets(bool backward) {
  const auto motifs = scanning::refsOf(Datasets);
  maxScoresList.resize(Datasets.size());
  const scanning::Family family{.listA = motifs, .listB = motifs, .dataset = true};
  return backward ? scanning::backwardFamilyScan(heldDatasetScan, family, datasetWanted(), runScanSettings(),
                                                 maxScoresList)
                  : scanning::forwardFamilyScan(heldDatasetScan, family, datasetWanted(), runScanSettings(),
                                                maxScoresList);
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

scanning::KeyStepReport calculateSumScoresCompare() {
  maxScoresList.resize(Datasets.size());
  const auto motifs = scanning::refsOf(Datasets);
  scanning::KeyStepReport report;
  datasetMatches =
      scanning::familyKeyStep(heldDatasetScan, {.listA = motifs, .listB = motifs, .dataset = true},
                              datasetWanted(), runScanSettings(), maxScoresList, report);
  return report;
}

}  // namespace korvelan
