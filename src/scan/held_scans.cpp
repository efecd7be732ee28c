#include "scan/held_scans.h"

#include <bit>
#include <cstdint>

#include "scan/keys_known_selection.h"

namespace korvelan::scanning {
namespace {

// A hash of everything of the family's motifs that a scan reads or a record names: a scan is taken up
// by a later call only on the same motifs, wherever in memory they are and whatever happened between.
std::uint64_t contentsOf(const Family& family) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a over 64-bit words
  auto mix = [&](std::uint64_t word) { hash = (hash ^ word) * 1099511628211u; };
  for (const auto* list : {&family.listA, &family.listB}) {
    mix(list->size());
    for (const MotifRef& ref : *list) {
      mix(static_cast<std::uint64_t>(ref.motifID));
      mix(static_cast<std::uint64_t>(ref.datasetNum));
      mix(static_cast<std::uint64_t>(ref.motifNumInFile));
      for (const char c : ref.name.view()) mix(static_cast<unsigned char>(c));
      for (const motifMatrix* matrix : {&ref.motif->matrix, &ref.motif->revCompMatrix}) {
        mix(matrix->size());
        for (const std::vector<double>& row : *matrix) {
          mix(row.size());
          for (const double value : row) mix(std::bit_cast<std::uint64_t>(value));
        }
      }
    }
  }
  return hash;
}

}  // namespace

struct FamilyPasses::Held {
  FamilyScan scan;
  std::uint64_t contents = 0;  // of the motifs scanned, to tell a later call on other motifs
  bool taken[2] = {false, false};
};

FamilyPasses::FamilyPasses() = default;
FamilyPasses::~FamilyPasses() = default;

bool FamilyPasses::holds(const Family& family, const SelectionWanted& wanted,
                         const ScanSettings& settings) const {
  if (!held_) return false;
  const FamilyScan& s = held_->scan;
  return s.dataset == family.dataset && s.wanted == wanted && s.settings.cutoff == settings.cutoff &&
         s.settings.minOverlap == settings.minOverlap && s.settings.cellMax == settings.cellMax &&
         held_->contents == contentsOf(family);
}

ScanTotals FamilyPasses::scan(const Family& family, bool backward, const SelectionWanted& wanted,
                              const ScanSettings& settings, std::vector<maxScores>& maxima) {
  if (!holds(family, wanted, settings) || held_->taken[backward ? 1 : 0] ||
      held_->scan.maxima[0].size() != maxima.size()) {
    held_.reset();
    held_ = std::make_unique<Held>();
    held_->scan = scanFamily(family, maxima.size(), wanted, settings, true);
    held_->contents = contentsOf(family);
  }
  held_->taken[backward ? 1 : 0] = true;
  const std::vector<maxScores>& found = held_->scan.maxima[backward ? 1 : 0];
  for (std::size_t k = 0; k < maxima.size(); ++k) raiseTo(maxima[k], found[k]);
  return backward ? held_->scan.totals.backward : held_->scan.totals.forward;
}

selectedMatches FamilyPasses::select(const Family& family, const SelectionWanted& wanted,
                                     const ScanSettings& settings, const std::vector<maxScores>& maxima) {
  if (!holds(family, wanted, settings) || !held_->taken[0] || !held_->taken[1]) {
    held_.reset();
    report_ = KeyStepReport{.scannedAll = true};
    return selectMatches(family, maxima, wanted, settings);
  }
  selectedMatches out = selectFromScan(held_->scan, family, maxima, settings.threads, report_);
  held_.reset();
  return out;
}

}  // namespace korvelan::scanning
