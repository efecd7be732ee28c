// One pair packed and scored on its own, and the records of kept shifts.
#include "scan/packed_pair_records.h"

#include <algorithm>
#include <cstring>

#include "scan/packed_rows.h"

namespace korvelan::scanning {

namespace {

const FixedText kForward("Forward");
const FixedText kBackward("Backward");
const FixedText kOriginal("Original Motif");
const FixedText kReverse("Reverse Complement");
const FixedText kScanOrder("Y");

}  // namespace

// The first and second motif fields follow the listing order given by the kBFirst bit of
// kept.code, while the dataset numbers always stay A then B. The low two bits pick the orientation
// pair: value 2 or 3 marks the first motif as reverse complement, and an odd value marks the
// second. For example, 2 gives Reverse Complement, then Original.
void buildRecord(dataCombinedScore& record, const KeptShift& kept, const MotifRef& A, std::int64_t La,
                 const MotifRef& B, std::int64_t Lb, bool backward) {
  const bool bFirst = (kept.code & kBFirst) != 0;
  const MotifRef& first = bFirst ? B : A;
  const MotifRef& second = bFirst ? A : B;
  const int winner = kept.code & 3;
  record.direction = backward ? kBackward : kForward;
  record.firstDatasetNum = A.datasetNum;
  record.secondDatasetNum = B.datasetNum;
  record.firstMotifNumInFile = first.motifNumInFile;
  record.secondMotifNumInFile = second.motifNumInFile;
  // The scan-order flag is set only when A is listed first; records listing B first keep the
  // default.
  if (!bFirst) record.scanOrderFlag = kScanOrder;
  record.firstMotifID = first.motifID;
  record.secondMotifID = second.motifID;
  record.firstMotifName = first.name;
  record.secondMotifName = second.name;
  // Positions are one-based, so shift 0 is written as position 1.
  record.position = static_cast<std::int32_t>(kept.shift + 1);
  record.numOverlap = overlapOf(kept, La, Lb);
  record.rawScore = kept.score;
  record.firstMatchingFormat = winner < 2 ? kOriginal : kReverse;
  record.secondMatchingFormat = (winner & 1) == 0 ? kOriginal : kReverse;
}

PackedPair::PackedPair(PairMatrices a, PairMatrices b, const ScanSettings& settings, bool backward)
    : La_(static_cast<std::int64_t>(a.matrix.size())),
      Lb_(static_cast<std::int64_t>(b.matrix.size())),
      settings_(settings),
      backward_(backward) {
  // The minimum overlap is checked before the early return, so a bad setting throws even for pairs
  // too short to scan.
  detail::checkMinOverlap(settings_);
  const auto least = static_cast<std::size_t>(settings_.minOverlap);
  // Leaving both row vectors empty makes shifts() return 0, so score() keeps nothing for this
  // pair.
  if (a.matrix.size() < least || b.matrix.size() < least) return;  // no shift at all
  detail::checkLength(a.matrix.size(), "motif too long to scan");
  detail::checkLength(b.matrix.size(), "motif too long to scan");
  rowsA_.resize(detail::layoutSize(a.matrix.size()));
  rowsB_.resize(detail::layoutSize(b.matrix.size()));
  // A takes layout 0 and B layout 1, so that lane p of each pairs as orientation pair p.
  detail::packLayout(rowsA_.data(), a.matrix, a.revComp, 0);
  detail::packLayout(rowsB_.data(), b.matrix, b.revComp, 1);
}

std::int64_t PackedPair::shifts(bool bFirst) const {
  if (rowsA_.empty()) return 0;
  // For example, La 10 with a minimum overlap of 3 gives 8 B-first shifts, 0 to 7.
  return (bFirst ? La_ : Lb_) - settings_.minOverlap + 1;
}

std::int64_t PackedPair::score(bool bFirst, std::int64_t first, std::int64_t end,
                               std::vector<KeptShift>& kept) const {
  first = std::max<std::int64_t>(first, 0);
  end = std::min(end, shifts(bFirst));
  if (first >= end) return 0;
  const std::size_t held = kept.size();
  // The extra slot is room for the kernel's write one shift past the end.
  kept.resize(held + static_cast<std::size_t>(end - first) + 1);
  const double* a = detail::firstRow(rowsA_.data());
  const double* b = detail::firstRow(rowsB_.data());
  KeptShift* cursor = kept.data() + held;
  std::vector<double> sums(detail::sumsRoom(end - first));
  detail::RegionRun run{bFirst ? Lb_ : La_,
                        bFirst ? La_ : Lb_,
                        first,
                        end,
                        backward_,
                        bFirst ? kBFirst : std::uint8_t{0},
                        1,
                        {bFirst ? b : a},
                        {bFirst ? a : b},
                        &cursor,
                        sums.data()};
  detail::scoreRuns(&run, 1, settings_);
  // Trimming to the cursor drops that spare slot and any unkept room.
  kept.resize(static_cast<std::size_t>(cursor - kept.data()));
  // For example, Lf 4 and Ls 6 over shifts 0 to 3 align 4+4+4+3 = 15 positions.
  return detail::positionsOf(run.Lf, run.Ls, first, end);
}

}  // namespace korvelan::scanning
