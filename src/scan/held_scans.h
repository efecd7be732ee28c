// What keeps a family's one scan between the calls a run makes of it (its forward scan, its backward
// scan and its key step).
#pragma once

#include <memory>
#include <vector>

#include "core/records.h"
#include "scan/family.h"
#include "scan/one_scan.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

// A family as a run takes it, in one scan: the call of its forward scan scans both directions,
// raises `maxima` by the forward alignments and returns the forward counts; the call of its backward
// scan raises them by the backward ones; the key step then makes selectMatches' selection from the
// alignments that scan held. Calls out of this order, or on other motifs or settings, scan afresh, so
// each call does what it would do on its own.
class FamilyPasses {
 public:
  FamilyPasses();
  ~FamilyPasses();
  ScanTotals scan(const Family& family, bool backward, const SelectionWanted& wanted,
                  const ScanSettings& settings, std::vector<maxScores>& maxima);
  selectedMatches select(const Family& family, const SelectionWanted& wanted, const ScanSettings& settings,
                         const std::vector<maxScores>& maxima);
  const KeyStepReport& lastKeyStep() const { return report_; }

 private:
  struct Held;
  bool holds(const Family& family, const SelectionWanted& wanted, const ScanSettings& settings) const;
  std::unique_ptr<Held> held_;
  KeyStepReport report_;
};

}  // namespace korvelan::scanning
