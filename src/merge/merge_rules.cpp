// The merged matrix of two aligned motifs and the two text lines that show their alignment. Both read
// a scan record's placement (order flag, direction, position, overlap) through the same cases: start
// (no shift), containment (one motif inside the other) and overhang.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/consensus.h"
#include "core/motifs.h"
#include "merge/merge.h"
#include "merge/merge_internal.h"

namespace korvelan {
namespace {

using Int = std::int64_t;  // wide enough that no placement arithmetic overflows

// The three shapes a placement can take, as placementOf sorts them: Start when position is at most
// 1, Containment when the merged length equals the longer motif's length, Overhang when it exceeds
// it.
enum class Case { Start, Containment, Overhang };
// Y matches a placement whose scanOrderFlag passes inScanOrder, Other one whose flag does not, Any
// both.
enum class Flag { Any, Y, Other };
enum class Lengths { Any, Shorter, Equal, Longer, NotShorter };  // lenA against lenB

struct Placement {
  Int lenA, lenB, s, ov, L;  // s = position - 1, L = lenA + lenB - ov
  bool forward, flagY;
  Case kind;
};

// Sorts a record's placement into its case; false when it has none (the rows cannot fit).
bool placementOf(Int lenA, Int lenB, std::string_view scanOrderFlag, std::string_view direction, Int position,
                 Int numOverlap, Placement& p) {
  // The kind starts as Start and is changed only for positions above 1.
  p = Placement{.lenA = lenA,
                .lenB = lenB,
                .s = position - 1,
                .ov = numOverlap,
                .L = lenA + lenB - numOverlap,
                .forward = direction == "Forward",
                .flagY = inScanOrder(scanOrderFlag),
                .kind = Case::Start};
  // A position of 1 or less is a Start case whatever the overlap; the fit check below is not
  // applied to it.
  if (position <= 1) return true;
  const Int longer = std::max(lenA, lenB);
  // A merged length shorter than the longer motif would lay rows past an end, e.g. lenA = 5, lenB
  // = 8, ov = 6 gives L = 7 < 8: no case.
  if (p.L < longer) return false;
  // For example lenA = 3, lenB = 7, ov = 3 gives L = 7 = 7, Containment; with ov = 2, L = 8,
  // Overhang.
  p.kind = p.L == longer ? Case::Containment : Case::Overhang;
  return true;
}

// Whether a placement fits one table row: its kind, its scan order flag and its length relation
// all have to agree.
bool matches(const Placement& p, Case kind, Flag flag, Lengths lengths) {
  if (p.kind != kind) return false;
  if ((flag == Flag::Y && !p.flagY) || (flag == Flag::Other && p.flagY)) return false;
  switch (lengths) {
    case Lengths::Any:
      return true;
    case Lengths::Shorter:
      return p.lenA < p.lenB;
    case Lengths::Equal:
      return p.lenA == p.lenB;
    case Lengths::Longer:
      return p.lenA > p.lenB;
    case Lengths::NotShorter:
      return p.lenA >= p.lenB;
  }
  // Reached only for a Lengths value outside the listed enumerators.
  return false;
}

// --- the merged matrix ---

// One run of result rows: rows from .. to of A or B copied, or count average rows of A[a + k] and
// B[b + k].
struct Run {
  // Slots a case leaves unnamed in its three-run array stay None and add no rows.
  enum Kind { None, CopyA, CopyB, Average } kind = None;
  Int a = 0, b = 0, count = 0;
};
// Inclusive bounds, so copyA(x, x - 1) is an empty run of count 0.
Run copyA(Int from, Int to) {
  return {Run::CopyA, from, 0, to - from + 1};
}
Run copyB(Int from, Int to) {
  return {Run::CopyB, 0, from, to - from + 1};
}
Run average(Int a, Int b, Int count) {
  return {Run::Average, a, b, count};
}

using Runs = std::array<Run, 3>;

// One row of the merge table; combinedTwoMatrices takes the first row, in table order, whose
// direction and filters match.
struct MergeCase {
  bool forward;
  Case kind;
  Flag flag;
  Lengths lengths;
  Runs (*runs)(const Placement&);
};

// clang-format off
const MergeCase kMergeCases[] = {
    // Forward
    {.forward = true, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       return {average(0, 0, p.lenA), copyB(p.ov, p.lenB - 1)};
     }},
    {.forward = true, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Equal,
     .runs = [](const Placement& p) -> Runs {
       return {average(0, 0, p.lenA)};
     }},
    {.forward = true, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Longer,
     .runs = [](const Placement& p) -> Runs {
       // Forward Start, A longer: the first lenB rows averaged, then A's rows from ov on copied.
       return {average(0, 0, p.lenB), copyA(p.ov, p.lenA - 1)};
     }},
    {.forward = true, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       // For example lenA = 3, lenB = 7, position 3 (s = 2): B rows 0 to 1, A 0 to 2 averaged with
       // B 2 to 4, B rows 5 to 6, seven rows in all.
       return {copyB(0, p.s - 1), average(0, p.s, p.lenA), copyB(p.s + p.lenA, p.lenB - 1)};
     }},
    {.forward = true, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Equal,
     .runs = [](const Placement& p) -> Runs {
       return {average(0, 0, p.lenA)};
     }},
    {.forward = true, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Longer,
     .runs = [](const Placement& p) -> Runs {
       return {copyA(0, p.s - 1), average(p.s, 0, p.lenB), copyA(p.s + p.lenB, p.lenA - 1)};
     }},
    {.forward = true, .kind = Case::Overhang, .flag = Flag::Y, .lengths = Lengths::Any,
     .runs = [](const Placement& p) -> Runs {
       // For example lenA = 5, lenB = 6, position 3, ov = 4 (s = 2, L = 7): B rows 0 to 1, A 0 to
       // 3 averaged with B 2 to 5, then A row 4.
       return {copyB(0, p.s - 1), average(0, p.s, p.ov), copyA(p.ov, p.lenA - 1)};
     }},
    {.forward = true, .kind = Case::Overhang, .flag = Flag::Other, .lengths = Lengths::NotShorter,
     .runs = [](const Placement& p) -> Runs {
       return {copyA(0, p.s - 1), average(p.s, 0, p.ov), copyB(p.ov, p.lenB - 1)};
     }},
    {.forward = true, .kind = Case::Overhang, .flag = Flag::Other, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       // A shorter than B: only the lenA - s rows A has after s are averaged, and B is copied from
       // that row on.
       return {copyA(0, p.s - 1), average(p.s, 0, p.lenA - p.s), copyB(p.lenA - p.s, p.lenB - 1)};
     }},
    // Backward
    {.forward = false, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       // For example lenA = 4, lenB = 6, ov = 4: B rows 0 to 1 copied, then A 0 to 3 averaged with
       // B's last four rows, 2 to 5.
       return {copyB(0, p.lenB - p.ov - 1), average(0, p.lenB - p.ov, p.ov)};
     }},
    {.forward = false, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Equal,
     .runs = [](const Placement& p) -> Runs {
       return {average(0, 0, p.lenA)};
     }},
    {.forward = false, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Longer,
     .runs = [](const Placement& p) -> Runs {
       return {copyA(0, p.lenA - p.ov - 1), average(p.lenA - p.ov, 0, p.ov)};
     }},
    {.forward = false, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       // Backward containment lays A s rows in from B's end: lenA = 3, lenB = 7, s = 1 gives B 0
       // to 2, A averaged with B 3 to 5, then B row 6.
       return {copyB(0, p.lenB - p.lenA - p.s - 1), average(0, p.lenB - p.lenA - p.s, p.lenA),
                copyB(p.lenB - p.s, p.lenB - 1)};
     }},
    {.forward = false, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Equal,
     .runs = [](const Placement& p) -> Runs {
       return {average(0, 0, p.lenA)};
     }},
    {.forward = false, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Longer,
     .runs = [](const Placement& p) -> Runs {
       return {copyA(0, p.lenA - p.lenB - p.s - 1), average(p.lenA - p.lenB - p.s, 0, p.lenB),
                copyA(p.lenA - p.s, p.lenA - 1)};
     }},
    {.forward = false, .kind = Case::Overhang, .flag = Flag::Y, .lengths = Lengths::NotShorter,
     .runs = [](const Placement& p) -> Runs {
       // A's rows before its last ov are copied, its last ov rows averaged with B's first ov, then
       // B's last s rows copied.
       return {copyA(0, p.lenA - p.ov - 1), average(p.lenA - p.ov, 0, p.ov), copyB(p.lenB - p.s, p.lenB - 1)};
     }},
    {.forward = false, .kind = Case::Overhang, .flag = Flag::Y, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       return {copyA(0, p.lenA - p.ov - 1), average(p.lenA - p.ov, p.lenB - p.s - p.ov, p.ov),
                copyB(p.lenB - p.s, p.lenB - 1)};
     }},
    {.forward = false, .kind = Case::Overhang, .flag = Flag::Other, .lengths = Lengths::Shorter,
     .runs = [](const Placement& p) -> Runs {
       return {copyB(0, p.lenB - p.ov - 1), average(0, p.lenB - p.ov, p.ov), copyA(p.ov, p.lenA - 1)};
     }},
    {.forward = false, .kind = Case::Overhang, .flag = Flag::Other, .lengths = Lengths::NotShorter,
     .runs = [](const Placement& p) -> Runs {
       return {copyB(0, p.lenB - p.ov - 1), average(0, p.lenB - p.ov, p.ov), copyA(p.lenA - p.s, p.lenA - 1)};
     }},
};
// clang-format on

bool rowsExist(Int from, Int count, Int length) {
  // A run of count rows starting at from lies wholly inside a matrix of length rows.
  return from >= 0 && from + count <= length;
}

double valueAt(const std::vector<double>& row, std::size_t x) {
  // A row with fewer than four values reads its missing columns as 0.
  return x < row.size() ? row[x] : 0.0;
}

// --- the alignment text ---

// Where a consensus goes on its line: from the line's start or so that it ends at the line's end,
// each moved in by the shift or not. A whole-line consensus is one from the start.
enum class Place { Head, HeadShifted, Tail, TailShifted };

// One row of the alignment-text table: where A's consensus (first) and B's (second) start on their
// lines, first match in table order winning.
struct AlignCase {
  bool forward;
  Case kind;
  Flag flag;
  Lengths lengths;
  Place first, second;
};

// clang-format off
const AlignCase kAlignCases[] = {
    {.forward = true, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Any,
     .first = Place::Head, .second = Place::Head},
    {.forward = true, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Shorter,
     .first = Place::HeadShifted, .second = Place::Head},
    {.forward = true, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Longer,
     .first = Place::Head, .second = Place::HeadShifted},
    {.forward = true, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Equal,
     .first = Place::Head, .second = Place::Head},
    {.forward = true, .kind = Case::Overhang, .flag = Flag::Y, .lengths = Lengths::Any,
     .first = Place::HeadShifted, .second = Place::Head},
    {.forward = true, .kind = Case::Overhang, .flag = Flag::Other, .lengths = Lengths::Any,
     .first = Place::Head, .second = Place::HeadShifted},
    {.forward = false, .kind = Case::Start, .flag = Flag::Any, .lengths = Lengths::Any,
     .first = Place::Tail, .second = Place::Tail},
    {.forward = false, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Shorter,
     .first = Place::TailShifted, .second = Place::Head},
    {.forward = false, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Longer,
     .first = Place::Head, .second = Place::TailShifted},
    {.forward = false, .kind = Case::Containment, .flag = Flag::Any, .lengths = Lengths::Equal,
     .first = Place::Head, .second = Place::Head},
    {.forward = false, .kind = Case::Overhang, .flag = Flag::Y, .lengths = Lengths::Any,
     .first = Place::TailShifted, .second = Place::Tail},
    {.forward = false, .kind = Case::Overhang, .flag = Flag::Other, .lengths = Lengths::Any,
     .first = Place::Tail, .second = Place::TailShifted},
};
// clang-format on

// Writes the letters of `text` that fall inside `line` when its first letter goes to index `at`.
void placeOn(std::string& line, const std::string& text, Int at) {
  // Starting k at -at skips letters before the line's start; for example at = -2, text "ACGT" on a
  // three-letter line writes "GT" at indices 0 and 1.
  const Int size = static_cast<Int>(line.size());
  for (Int k = std::max<Int>(0, -at); k < static_cast<Int>(text.size()) && at + k < size; ++k)
    line[static_cast<std::size_t>(at + k)] = text[static_cast<std::size_t>(k)];
}

// For example Place::Tail with L = 6 and a four-row motif starts at 2; TailShifted with s = 1
// starts at 1.
Int startOf(Place place, const Placement& p, Int length) {
  switch (place) {
    case Place::Head:
      return 0;
    case Place::HeadShifted:
      return p.s;
    case Place::Tail:
      return p.L - length;
    case Place::TailShifted:
      return p.L - p.s - length;
  }
  return 0;
}

}  // namespace

motifMatrix combinedTwoMatrices(const motifMatrix& firstMatrix, const motifMatrix& secondMatrix,
                                std::string_view scanOrderFlag, std::string_view direction,
                                std::int32_t position, std::int32_t numOverlap) {
  const motifMatrix& A = firstMatrix;
  const motifMatrix& B = secondMatrix;
  Placement p;
  // Only "Forward" counts as forward here; any other direction is read through the backward rows
  // of the table.
  if (!placementOf(static_cast<Int>(A.size()), static_cast<Int>(B.size()), scanOrderFlag, direction, position,
                   numOverlap, p))
    return {};
  const MergeCase* chosen = nullptr;
  for (const MergeCase& c : kMergeCases)
    if (c.forward == p.forward && matches(p, c.kind, c.flag, c.lengths)) {
      chosen = &c;
      break;
    }
  // Every case, flag and length combination placementOf can give has a row in each direction, so
  // the table is searched only for the first match.
  if (chosen == nullptr) return {};
  const Runs runs = chosen->runs(p);

  // A record that does not fit the two matrices would name rows they lack: no merge then.
  Int total = 0;
  // All runs are checked before any row is written, so a misfitting record gives an empty matrix
  // and never a partial one; runs of count 0 or below are skipped.
  for (const Run& run : runs) {
    if (run.kind == Run::None || run.count <= 0) continue;
    const bool fits = run.kind == Run::CopyA ? rowsExist(run.a, run.count, p.lenA)
                      : run.kind == Run::CopyB
                          ? rowsExist(run.b, run.count, p.lenB)
                          : rowsExist(run.a, run.count, p.lenA) && rowsExist(run.b, run.count, p.lenB);
    if (!fits) return {};
    total += run.count;
  }

  motifMatrix merged;
  // total is the exact row count, the sum of the checked runs' counts.
  merged.reserve(static_cast<std::size_t>(total));
  for (const Run& run : runs) {
    for (Int k = 0; k < run.count; ++k) {
      const auto a = static_cast<std::size_t>(run.a + k), b = static_cast<std::size_t>(run.b + k);
      switch (run.kind) {
        case Run::CopyA:
          merged.push_back(A[a]);
          break;
        case Run::CopyB:
          merged.push_back(B[b]);
          break;
        case Run::Average: {
          // Averaged rows always hold four values; columns past the fourth in either parent are
          // not carried into them.
          std::vector<double> row(4);
          for (std::size_t x = 0; x < 4; ++x) row[x] = (valueAt(A[a], x) + valueAt(B[b], x)) * 0.5;
          merged.push_back(std::move(row));
          break;
        }
        case Run::None:
          break;
      }
    }
  }
  return merged;
}

// Unlike combinedTwoMatrices, this rejects directions other than the two names, so no start is
// given for them.
std::optional<MergeStarts> mergeStarts(std::int64_t lenA, std::int64_t lenB, std::string_view scanOrderFlag,
                                       std::string_view direction, std::int32_t position, std::int32_t numOverlap) {
  Placement p;
  if ((direction != "Forward" && direction != "Backward") ||
      !placementOf(lenA, lenB, scanOrderFlag, direction, position, numOverlap, p))
    return std::nullopt;
  // The starts are the first letter indices in the alignment text, which equal the first rows of
  // the parents in the merged matrix for the cases checked above, e.g. Forward Overhang Y puts A
  // at s and B at 0.
  for (const AlignCase& c : kAlignCases)
    if (c.forward == p.forward && matches(p, c.kind, c.flag, c.lengths))
      return MergeStarts{.first = startOf(c.first, p, lenA), .second = startOf(c.second, p, lenB)};
  return std::nullopt;
}

std::string alignTwoMatrices(const motifMatrix& firstMatrix, const motifMatrix& secondMatrix,
                             std::string_view scanOrderFlag, std::string_view direction,
                             std::int32_t position, std::int32_t numOverlap) {
  const Int lenA = static_cast<Int>(firstMatrix.size()), lenB = static_cast<Int>(secondMatrix.size());
  // A negative length, from an overlap above lenA + lenB, gives two empty lines.
  const Int L = std::max<Int>(0, lenA + lenB - numOverlap);
  std::string line1(static_cast<std::size_t>(L), '-'), line2 = line1;
  // Without starts, both lines stay all dashes, but they keep the full length.
  if (const auto starts = mergeStarts(lenA, lenB, scanOrderFlag, direction, position, numOverlap)) {
    placeOn(line1, getConsensusString(firstMatrix), starts->first);
    placeOn(line2, getConsensusString(secondMatrix), starts->second);
  }
  // recordAccepted splits this text at its first '_' into the two alignment lines.
  return line1 + "_" + line2;
}

}  // namespace korvelan
