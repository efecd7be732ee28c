// Similarity scans of motif pairs and the ranking keys of the alignments they keep. No list of every
// kept alignment is held: a family's forward and backward scans are one scan of its pairs in both
// directions, which measures each motif's best score and longest overlap (maxScores lists) and holds
// the alignments that can still make a motif's best matches; the key step gives those their keys and
// keeps what result selection reads (the selectedMatches globals). The scan is held in the run's state
// from the family's forward scan to its key step (held_scans.h). Each scan returns its counts in its
// direction, and each key step what it did besides keying what the scan held; a run leaves them
// unread, the benchmark reports them.
#pragma once

#include <vector>

#include "core/records.h"
#include "scan/one_scan.h"
#include "scan/scan_kernel.h"

namespace korvelan {

// The settings the run's scans and merges score by: simCutoff, overlap, maxScore and numThread (at
// least 1).
scanning::ScanSettings runScanSettings();

// Input motifs against each other: maxScoresList, then datasetMatches.
scanning::ScanTotals forwardScan();
scanning::ScanTotals backwardScan();
void getMaxScores();
scanning::KeyStepReport calculateSumScoresCompare();

// Input motifs against the collection: maxScoresDatabaseList, then databaseMatches.
scanning::ScanTotals forwardScanDatabase();
scanning::ScanTotals backwardScanDatabase();
void getMaxScoresDatabase();
scanning::KeyStepReport calculateSumScoresCompareDatabase();

// The top global motifs (one query motif per group of `topGlobal`, the run's topGlobalMatchingResults)
// against the collection: maxScoresDatabaseGlobalList, then databaseGlobalMatches.
scanning::ScanTotals forwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal);
scanning::ScanTotals backwardScanDatabaseGlobal(const std::vector<bestMatchList>& topGlobal);
void getMaxScoresDatabaseGlobal();
scanning::KeyStepReport calculateSumScoresCompareDatabaseGlobal(const std::vector<bestMatchList>& topGlobal);

}  // namespace korvelan
