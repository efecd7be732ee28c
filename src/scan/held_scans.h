// A family's one scan, kept between the three calls a run makes of the family in this order. The scan
// is held in the run's state, in the family's slot (heldDatasetScan, heldDatabaseScan or
// heldDatabaseGlobalScan, core/globals.h), which each of the family's calls names, so resetGlobals
// ends it with the run:
//   - the forward scan makes the scan of both directions in the slot (ending any scan held there) and
//     raises the maxima by the forward alignments;
//   - the backward scan raises them by the backward alignments of the held scan;
//   - the key step takes the scan out of the slot, so that it ends however the step ends, and
//     selects from it.
// A held scan serves a call only on the motif lists it was made for, with the same selection wanted,
// the same scoring settings and as many maxima; and each call once. The lists are told apart by
// identity (where each motif lies, its ID, file number and length), not by their matrices: a run
// changes no motif between a family's forward scan and its key step. Any other call does what it
// would do on its own and leaves the slot empty: a backward scan scans both directions for its
// maxima, a key step selects with the keys known (keys_known_selection.h).
#pragma once

#include <vector>

#include "core/globals.h"
#include "core/records.h"
#include "scan/family.h"
#include "scan/one_scan.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

// A family's forward scan: returns the forward counts.
ScanTotals forwardFamilyScan(HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
                             const ScanSettings& settings, std::vector<maxScores>& maxima);

// A family's backward scan: returns the backward counts.
ScanTotals backwardFamilyScan(HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
                              const ScanSettings& settings, std::vector<maxScores>& maxima);

// A family's key step: selectMatches' selection, ranked against `maxima`; `report` says how it was
// made.
selectedMatches familyKeyStep(HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
                              const ScanSettings& settings, const std::vector<maxScores>& maxima,
                              KeyStepReport& report);

}  // namespace korvelan::scanning
