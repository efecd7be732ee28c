#include "input/layouts.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/utilities.h"

namespace korvelan {

void NumericTest::add(const std::vector<std::string>& line) {
  if (outcome_ != Outcome::Open) return;
  for (const auto& token : line) {
    if (!checkDouble(token)) {
      // An integer count, or a frequency in exponent notation as %g writes it ("5e-06"); a sign, a letter
      // or anything else makes the lines no matrix.
      const bool exponent = token.find_first_of("eE") != std::string::npos && !token.starts_with('-') &&
                            !token.starts_with('+') && readNumber(token).reading == Number::Reading::AsWritten;
      outcome_ = checkNumeric(token) || exponent ? Outcome::Passed : Outcome::Failed;
      return;
    }
  }
}

void BlockFacts::add(BlockLines block, std::size_t k) {
  const std::vector<std::string>& line = block[k - 1];
  const std::size_t count = line.size();
  if (k >= 2) {
    from2HaveFour = from2HaveFour && count == 4;
    from2HaveT = from2HaveT && count == block[0].size();
    const std::string& word = line[0];  // lines are never empty
    from2Aligned = from2Aligned && word.size() == block[1][0].size() && checkNucleotide(word);
    from2Values = from2Values && valueLine(line, false);
    from2Encode = from2Encode && count >= 3 && word.size() == 1 && checkIUPAC(word) &&
                  valueLine(std::vector<std::string>(line.begin() + 1, line.end()), false);
    if (count != 5) ++encodeOff;
  }
  anyLetterProbability = anyLetterProbability || line[0].starts_with("letter-probability");
  anyValueLine = anyValueLine || valueLine(line, true);
  if (k >= 3) from3HaveOne = from3HaveOne && count == 1;
  if (k >= 5) {
    from5HaveFour = from5HaveFour && count == 4;
    numericFrom5.add(line);
  }
  numericFrom1.add(line);
}

const std::string& BlockShape::first(std::size_t k) const {
  static const std::string kNone;
  return k <= lines.size() ? lines[k - 1][0] : kNone;  // lines are never empty
}

namespace {

constexpr Verdict kNotMine{};
constexpr Verdict reads(HoldChange hold = HoldChange::Keep) {
  return {.decides = true, .reads = true, .hold = hold};
}
constexpr Verdict held(HoldChange hold = HoldChange::Keep) {
  return {.decides = true, .reads = false, .hold = hold};
}

Verdict transfac(const BlockShape& b) {
  return b.t() == 2 && b.n() >= 6 ? reads() : kNotMine;
}

// A JASPAR value line's label of base `base`: the letter alone, or glued to ":", "|" or "[" (UniPROBE
// writes "A:", JASPAR "A|" and "A[8").
bool baseLabel(const std::string& token, char base) {
  return !token.empty() && token[0] == base &&
         (token.size() == 1 || token[1] == ':' || token[1] == '|' || token[1] == '[');
}

Verdict jaspar(const BlockShape& b) {
  const bool header = b.t() <= 2 || b.first(1).starts_with('>');
  const bool mine = header && b.n() == 5 && baseLabel(b.first(2), 'A') && baseLabel(b.first(3), 'C') &&
                    baseLabel(b.first(4), 'G') && baseLabel(b.first(5), 'T');
  return mine ? reads() : kNotMine;
}

// JASPAR's plain matrices: a header over the A, C, G and T rows of counts, without the letters. Rows
// of four values under a one-field or ">" header are positions, one per row (a raw PSSM).
// Rows of unequal length are read by neither layout: the reader names the short one.
Verdict plainJaspar(const BlockShape& b) {
  const bool marked = b.first(1).starts_with('>');
  if ((b.t() > 2 && !marked) || b.n() != 5 || startsLikeNumber(b.first(1))) return kNotMine;
  bool allFour = true;
  for (std::size_t k = 2; k <= 5; ++k) {
    if (b.fields(k) < 2 || !valueLine(b.lines[k - 1], false)) return kNotMine;
    allFour = allFour && b.fields(k) == 4;
  }
  // Four rows of four under a one-field or ">" header: by position (a raw PSSM), unless the file's other
  // motifs are written by base.
  if (allFour && (b.t() == 1 || marked) && b.reading != FileReading::ByBase) return kNotMine;
  return reads();
}

// HOMER's motifs: a ">" header of the consensus, the name and the score (tab fields), over rows of four.
Verdict homer(const BlockShape& b) {
  const std::string& first = b.first(1);
  const bool mine = b.t() >= 3 && first.size() > 1 && first.starts_with('>') && checkIUPAC(first.substr(1)) &&
                    b.n() >= 2 && b.facts.from2HaveFour;
  return mine ? reads(HoldChange::Clear) : kNotMine;
}

// ENCODE's motifs: a ">" header over rows of an IUPAC letter and four values. A row of another count
// among them is a broken row, which the reader names; JASPAR's rows under base letters have other counts.
Verdict encode(const BlockShape& b) {
  const bool mine = b.first(1).starts_with('>') && b.n() >= 2 && b.facts.from2Encode && b.facts.encodeOff <= 1 &&
                    b.facts.encodeOff < b.n() - 1;
  return mine ? reads(HoldChange::Clear) : kNotMine;
}

// MEME's motif format: a "MOTIF name" line, and below it a "letter-probability matrix" line over the rows.
Verdict memeMotif(const BlockShape& b) {
  return b.first(1) == "MOTIF" && b.t() >= 2 && b.facts.anyLetterProbability ? reads() : kNotMine;
}

// A ">name description ..." header over positions: no TRANSFAC record begins with ">".
Verdict describedRawPssm(const BlockShape& b) {
  const bool rows = b.facts.from2HaveFour || b.facts.from2Values;
  if (b.t() < 2 || !b.first(1).starts_with('>') || b.n() < 2 || !rows) return kNotMine;
  if (b.n() == 2) return {.decides = true, .reads = false, .hold = HoldChange::Clear, .alone = true};
  return reads(HoldChange::Clear);
}

Verdict consensus(const BlockShape& b) {
  if (b.t() != 1 || b.n() != 2) return kNotMine;
  if (b.facts.from2HaveFour || b.facts.from2Values) return kNotMine;  // a header over one position
  return b.fields(2) == 1 && checkIUPAC(b.first(2)) ? reads() : held();
}

Verdict meme(const BlockShape& b) {
  if (b.t() != 1 || b.n() < 4 || b.fields(3) != 1 || b.first(4) != "letter-probability") return kNotMine;
  if (b.n() == 4) return {.decides = true, .reads = false, .hold = HoldChange::Keep, .waits = true};
  return b.n() >= 5 && b.facts.from5HaveFour && b.facts.numericFrom5.passes() ? reads() : held();
}

Verdict aligned(const BlockShape& b) {
  if (b.t() != 1 || b.n() < 3 || b.fields(2) != 1) return kNotMine;
  if (!b.facts.from3HaveOne) return held(HoldChange::Clear);
  // One-word lines that are no aligned sites yet (a word of another length, a letter not a base):
  // a lone header after them still waits.
  if (!b.facts.from2Aligned) return held(HoldChange::Set);
  return reads(HoldChange::Clear);
}

// A header over one row waits for rows after an empty line to complete it, as written; when none
// follow, it is read on its own, a motif of one position.
Verdict rawPssm(const BlockShape& b) {
  if (b.t() != 1 || b.n() < 2) return kNotMine;
  if (!b.facts.from2HaveFour && !b.facts.from2Values) return held(HoldChange::Clear);
  if (b.n() == 2) return {.decides = true, .reads = false, .hold = HoldChange::Clear, .alone = true};
  return reads(HoldChange::Clear);
}

Verdict loneHeader(const BlockShape& b) {
  if (b.t() != 1 || b.n() != 1) return kNotMine;
  return b.hold ? held() : reads();
}

// The headerless matrices: what is left once every block with a header has been decided.
Verdict matrixByRow(const BlockShape& b) {
  if (b.n() != 4 || !b.facts.numericFrom1.passes()) return kNotMine;
  // A lone header after a matrix by row heads the lines after it.
  return b.facts.from2HaveT ? reads(HoldChange::Set) : held(HoldChange::Clear);
}

Verdict matrixByColumn(const BlockShape& b) {
  return b.n() != 4 && b.facts.numericFrom1.passes() ? reads() : kNotMine;
}

// The row rules of the readers, asked with notes that say nothing: a position is a row they read, all
// of whose values are numbers by the one number rule (a block holding a value that is no number gives
// no motif, so no position either).
const BlockOrigin& quiet() {
  static const BlockOrigin origin{FileNotes::muted(), {}, nullptr, {}, {}};
  return origin;
}
bool anyPosition(const std::optional<motifMatrix>& rows) {
  return rows && !rows->empty();
}
bool transfacFinds(const inputBlock& block) {
  return anyPosition(transfacRows(block, quiet()));
}
bool jasparFinds(const inputBlock& block) {
  return anyPosition(jasparRows(block, quiet()));
}
bool memeFinds(const inputBlock& block) {
  return anyPosition(numericRows(block, quiet(), 5));
}
bool rawPssmFinds(const inputBlock& block) {
  return anyPosition(numericRows(block, quiet(), 2));
}
bool encodeFinds(const inputBlock& block) {
  return anyPosition(encodeRows(block, quiet()));
}
bool memeMotifFinds(const inputBlock& block) {
  return anyPosition(memeMotifRows(block, quiet()));
}
bool byRowFinds(const inputBlock& block) {
  return anyPosition(byRowRows(block, quiet()));
}
bool byColumnFinds(const inputBlock& block) {
  return anyPosition(byColumnRows(block, quiet()));
}
bool never(const inputBlock&) {
  return false;
}

constexpr Layout kLayouts[] = {
    {.name = {"MEME",
              "a \"MOTIF name\" line with a \"letter-probability matrix\" line below it over lines of four "
              "numbers"},
     .test = memeMotif,
     .reader = readMEMEMotifInput,
     .headed = false,
     .findsPosition = memeMotifFinds},
    {.name =
         {"JASPAR",
          "five lines: a header (of one or two fields, or \">\" and more), then lines labelled A, C, G and T "
          "(\"A\", \"A:\", \"A|\" or \"A[\")"},
     .test = jaspar,
     .reader = readJasparInput,
     .headed = false,
     .findsPosition = jasparFinds},
    {.name = {"JASPAR",
              "five lines: a header over four lines of two or more numbers, not four on each under a one-field "
              "or \">\" header unless the file's motifs are written by base"},
     .test = plainJaspar,
     .reader = readJasparInput,
     .headed = false,
     .findsPosition = jasparFinds},
    {.name = {"HOMER",
              "a \">\" header of three or more fields, the first a consensus word, over lines of four fields"},
     .test = homer,
     .reader = readHomerInput,
     .headed = false,
     .findsPosition = rawPssmFinds},
    {.name = {"ENCODE", "a \">\" header over lines of an IUPAC letter and four values"},
     .test = encode,
     .reader = readEncodeInput,
     .headed = false,
     .findsPosition = encodeFinds},
    {.name = {"raw PSSM", "a \">\" header of two or more fields over lines of values"},
     .test = describedRawPssm,
     .reader = readRawPSSMInput,
     .headed = false,
     .findsPosition = rawPssmFinds},
    {.name = {"TRANSFAC", "any block whose first line has two fields and that has six or more lines"},
     .test = transfac,
     .reader = readTransfacInput,
     .headed = false,
     .findsPosition = transfacFinds},
    {.name = {"consensus", "a one-field header over one IUPAC word"},
     .test = consensus,
     .reader = readConsensusInput,
     .headed = true},
    {.name = {"MEME output",
              "one-field first and third lines, a fourth line beginning with \"letter-probability\", then "
              "lines of four numbers"},
     .test = meme,
     .reader = readMEMEInput,
     .headed = true,
     .findsPosition = memeFinds},
    {.name = {"aligned sequences",
              "a one-field header over two or more one-word lines of A, C, G, T and -, all as long as each "
              "other"},
     .test = aligned,
     .reader = readSeqAlignInput,
     .headed = true},
    {.name = {"raw PSSM", "a one-field header over lines of values"},
     .test = rawPssm,
     .reader = readRawPSSMInput,
     .headed = true,
     .findsPosition = rawPssmFinds},
    {.name = {"raw PSSM", "a one-field line standing alone as a motif without positions"},
     .test = loneHeader,
     .reader = readRawPSSMInput,
     .headed = true,
     .findsPosition = never},
    {.name = {"matrix by row", "four lines of numbers without a header, with as many values on each line"},
     .test = matrixByRow,
     .reader = readMatrixHInput,
     .headed = false,
     .findsPosition = byRowFinds},
    {.name = {"matrix by column", "lines of numbers without a header, in any number but four"},
     .test = matrixByColumn,
     .reader = readMatrixVInput,
     .headed = false,
     .findsPosition = byColumnFinds},
};

bool applied(HoldChange change, bool hold) {
  return change == HoldChange::Keep ? hold : change == HoldChange::Set;
}

}  // namespace

std::span<const Layout> inputLayouts() {
  return kLayouts;
}

bool isRawPssm(const Layout& layout) {
  return layout.test == rawPssm || layout.test == describedRawPssm;
}

namespace {
// A header (one field, or ">") over lines each of values only, `count` lines; the fewest and most values
// on a line.
struct HeadedRows {
  bool is = false;
  std::size_t lines = 0, fewest = 0, most = 0;
};
HeadedRows headedRows(BlockLines lines) {
  HeadedRows rows;
  if (lines.size() < 2 || (lines[0].size() != 1 && !lines[0][0].starts_with('>'))) return rows;
  if (startsLikeNumber(lines[0][0])) return rows;
  rows.fewest = SIZE_MAX;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (!valueLine(lines[k], false)) return rows;
    rows.fewest = std::min(rows.fewest, lines[k].size());
    rows.most = std::max(rows.most, lines[k].size());
  }
  rows.is = true;
  rows.lines = lines.size() - 1;
  return rows;
}
}  // namespace

bool ambiguousRows(BlockLines lines) {
  const HeadedRows rows = headedRows(lines);
  return rows.is && rows.lines == 4 && rows.fewest == 4 && rows.most == 4;
}

FileReading readingShown(BlockLines lines) {
  const HeadedRows rows = headedRows(lines);
  if (!rows.is) return FileReading::Unknown;
  if (rows.lines == 4 && rows.fewest >= 2 && rows.most != 4) return FileReading::ByBase;
  if (rows.lines != 4 && rows.fewest == 4 && rows.most == 4) return FileReading::ByPosition;
  return FileReading::Unknown;
}

FileReading readingOf(const Layout& layout, BlockLines lines) {
  if (layout.test == plainJaspar) return FileReading::ByBase;
  if ((layout.test == rawPssm || layout.test == describedRawPssm) && lines.size() != 5)
    return FileReading::ByPosition;
  return FileReading::Unknown;
}

bool valueLine(const std::vector<std::string>& line, bool labelled) {
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::string value = withoutLayout(line[i], labelled && i == 0);
    if (value.empty()) continue;
    if (!startsLikeNumber(value)) return false;
    any = true;
  }
  return any;
}

bool findsPosition(const Layout& layout, const inputBlock& block) {
  return layout.findsPosition == nullptr || layout.findsPosition(block);
}

Recognition recogniseBlock(BlockLines lines, const BlockFacts& facts, bool hold, FileReading reading) {
  const BlockShape shape{lines, facts, hold, reading};
  for (const Layout& layout : kLayouts) {
    const Verdict verdict = layout.test(shape);
    if (verdict.decides)
      return {verdict.reads ? &layout : nullptr, applied(verdict.hold, hold), verdict.alone ? &layout : nullptr,
              verdict.alone || verdict.waits ? &layout : nullptr};
  }
  return {nullptr, hold};  // numbers no matrix takes, or a header no rule gives a motif
}

}  // namespace korvelan
