// A family's one scan between its forward scan, its backward scan and its key step.
#include "scan/held_scans.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "scan/keys_known_selection.h"

namespace korvelan::scanning {

// What identifies a motif of a scanned list without reading its matrices.
struct MotifIdentity {
  const data* motif = nullptr;
  std::int64_t motifID = 0;
  std::int32_t datasetNum = 0;
  std::size_t length = 0;
  bool operator==(const MotifIdentity&) const = default;
};

struct HeldScan {
  FamilyScan scan;
  std::vector<MotifIdentity> listA, listB;  // the lists it was made for
  bool backwardRead = false;                // the family's backward scan has read its maxima
};

namespace {

void endHeldScan(HeldScan* scan) {
  delete scan;
}

MotifIdentity identityOf(const MotifRef& ref) {
  return MotifIdentity{ref.motif, ref.motifID, ref.datasetNum, ref.motif->matrix.size()};
}

std::vector<MotifIdentity> identitiesOf(const std::vector<MotifRef>& list) {
  std::vector<MotifIdentity> identities;
  identities.reserve(list.size());
  for (const MotifRef& ref : list) identities.push_back(identityOf(ref));
  return identities;
}

bool sameList(const std::vector<MotifIdentity>& held, const std::vector<MotifRef>& list) {
  return std::equal(held.begin(), held.end(), list.begin(), list.end(),
                    [](const MotifIdentity& h, const MotifRef& ref) { return h == identityOf(ref); });
}

// Whether `held` holds a scan this call of its family may take up: made on the same lists, for the
// same selection, by the same scoring settings (the thread count aside), with `motifs` maxima.
bool madeFor(const HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
             const ScanSettings& settings, std::size_t motifs) {
  if (!held) return false;
  const FamilyScan& s = held->scan;
  return s.dataset == family.dataset && s.wanted == wanted && s.settings.cutoff == settings.cutoff &&
         s.settings.minOverlap == settings.minOverlap && s.settings.cellMax == settings.cellMax &&
         s.maxima[0].size() == motifs && sameList(held->listA, family.listA) &&
         sameList(held->listB, family.listB);
}

void raiseBy(std::vector<maxScores>& maxima, const std::vector<maxScores>& found) {
  for (std::size_t k = 0; k < maxima.size(); ++k) raiseTo(maxima[k], found[k]);
}

}  // namespace

ScanTotals forwardFamilyScan(HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
                             const ScanSettings& settings, std::vector<maxScores>& maxima) {
  held.reset();
  HeldScan made{scanFamily(family, maxima.size(), wanted, settings, true), identitiesOf(family.listA),
                identitiesOf(family.listB)};
  raiseBy(maxima, made.scan.maxima[0]);
  const ScanTotals totals = made.scan.totals.forward;
  held = HeldScanPtr(new HeldScan(std::move(made)), HeldScanEnd{endHeldScan});
  return totals;
}

ScanTotals backwardFamilyScan(HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
                              const ScanSettings& settings, std::vector<maxScores>& maxima) {
  if (!madeFor(held, family, wanted, settings, maxima.size()) || held->backwardRead) {
    held.reset();
    const FamilyScan own = scanFamily(family, maxima.size(), wanted, settings, false);
    raiseBy(maxima, own.maxima[1]);
    return own.totals.backward;
  }
  held->backwardRead = true;
  raiseBy(maxima, held->scan.maxima[1]);
  return held->scan.totals.backward;
}

selectedMatches familyKeyStep(HeldScanPtr& held, const Family& family, const SelectionWanted& wanted,
                              const ScanSettings& settings, const std::vector<maxScores>& maxima,
                              KeyStepReport& report) {
  const HeldScanPtr taken = std::move(held);
  if (!madeFor(taken, family, wanted, settings, maxima.size()) || !taken->backwardRead) {
    report = KeyStepReport{.scannedAll = true};
    return selectMatches(family, maxima, wanted, settings);
  }
  return selectFromScan(taken->scan, family, maxima, settings.threads, report);
}

}  // namespace korvelan::scanning
