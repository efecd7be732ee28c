// Similarity scans of motif pairs and the ranking keys of the alignments they keep. No list of every
// kept alignment is held: a family's forward and backward scans are one scan of its pairs in both
// directions, which measures each motif's best score and longest overlap (maxScores lists) and holds
// the alignments that can still make a motif's best matches; the key step gives those their keys and
// keeps what result selection reads (the selectedMatches globals). Each scan returns its counts in its
// direction, which a run leaves unread and the benchmark reports.
#pragma once

#include <vector>

#include "core/records.h"
#include "scan/held_scans.h"
#include "scan/scan_kernel.h"

namespace korvelan {

// The settings the run's scans and merges score by: simCutoff, overlap, maxScore and numThread (at
// least 1).
scanning::ScanSettings runScanSettings();

// Input motifs against each other: maxScoresList, then datasetMatches.
scanning::ScanTotals forwardScan();
scanning::ScanTotals backwardScan();
void getMaxScores();
void calculateSumScoresCompare();
// What the last calculateSumScoresCompare did besides keying what the scans held.
const scanning::KeyStepReport& datasetKeyStep();

// Input motifs against the collection: maxScoresDatabaseList, then databaseMatches.
scanning::ScanTotals forwardScanDatabase();
scanning::ScanTotals backwardScanDatabase();
void getMaxScoresDatabase();
void calculateSumScoresCompareDatabase();
const scanning::KeyStepReport& databaseKeyStep();

// The top global motifs (one query motif per group of `topGlobal`, the run's topGlobalMatchingResults)
// against the collection: maxScoresDatabaseGlobalList, then databaseGlobalMatches.
scanning::ScanTotals forwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal);
scanning::ScanTotals backwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal);
void getMaxScoresDatabaseGlobal();
void calculateSumScoresCompareDatabaseGlobal(const std::vector<bestMatchList>& topGlobal);

}  // namespace korvelan
