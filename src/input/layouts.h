// The input layouts in the order their rules are tried: one row per layout with its name, the words
// that say what makes a block its own (the notes and the layout table of docs/input-files.md read them
// from here), its test and its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input/read_notes.h"
#include "input/readers.h"

namespace korvelan {

// The lines of a block, or of the part of a block being tried.
using BlockLines = std::span<const std::vector<std::string>>;

// The numeric test of the lines from some line on: tokens are examined in reading order up to the
// first one that is not a decimal with exactly one point; the lines pass when there is none, or
// when that token still holds only digits and points (an integer count, say), or is a number in
// exponent notation without a sign. Lines only ever
// join the end, so once that token has been met the outcome is settled for good.
class NumericTest {
 public:
  void add(const std::vector<std::string>& line);
  bool passes() const { return outcome_ != Outcome::Failed; }

 private:
  enum class Outcome { Open, Passed, Failed };
  Outcome outcome_ = Outcome::Open;
};

// What the layout tests ask of a block beyond its first lines, gathered line by line as the block
// grows: a held block is tried again at every later block end, and looking at its old lines once
// more each time would make a long file cost the square of its length.
struct BlockFacts {
  bool from2HaveFour = true;  // lines 2 to n have four tokens each
  bool from2HaveT = true;     // lines 2 to n have as many tokens as line 1
  bool from3HaveOne = true;   // lines 3 to n have one token each
  bool from5HaveFour = true;  // lines 5 to n have four tokens each
  bool from2Aligned = true;   // the first tokens of lines 2 to n are nucleotide words as long as line 2's
  bool anyValueLine = false;  // some line is a line of values (valueLine, labelled)
  bool from2Values = true;    // lines 2 to n are lines of values (valueLine, unlabelled)
  bool from2Encode = true;    // lines 2 to n are an IUPAC letter and values
  std::size_t encodeOff = 0;  // of those, the lines holding other than four values
  bool anyLetterProbability = false;  // some line begins with "letter-probability"
  NumericTest numericFrom1;
  NumericTest numericFrom5;

  // Takes in line k (1-based) of `block`, which already holds it.
  void add(BlockLines block, std::size_t k);
};

// What a block does to the hold flag, the flag that lets a lone header line wait for the lines after
// it instead of being a motif without positions.
enum class HoldChange { Keep, Set, Clear };

// How a file's motifs written as rows of values under a header are laid out, as its unambiguous motifs
// show: a row per base (JASPAR's plain matrices) or a row per position (a raw PSSM). A motif of four
// rows of four takes its file's reading.
enum class FileReading { Unknown, ByBase, ByPosition };

// A block as a layout test sees it: its lines, their facts, the hold flag and its file's reading.
struct BlockShape {
  BlockLines lines;
  const BlockFacts& facts;
  bool hold;
  FileReading reading = FileReading::Unknown;

  std::size_t n() const { return lines.size(); }     // lines
  std::size_t t() const { return lines[0].size(); }  // fields of line 1
  std::size_t fields(std::size_t k) const { return k <= lines.size() ? lines[k - 1].size() : 0; }
  // The first field of line k, empty when there is no line k.
  const std::string& first(std::size_t k) const;
};

// What a layout's test makes of a block: not its kind (the next row is asked), or its kind, read by
// the layout or held for the lines that follow, with what it does to the hold flag.
struct Verdict {
  bool decides = false;                // the block is of this layout's kind: no later row is asked
  bool reads = false;                  // the layout reads it; otherwise it is held
  HoldChange hold = HoldChange::Keep;  // what the block does to the hold flag
  bool alone = false;                  // held, but read by this layout when nothing joins it
  bool waits = false;                  // held for the rows after it, which this layout reads with it
};

struct Layout {
  LayoutName name;                           // as the notes and docs/input-files.md name it
  Verdict (*test)(const BlockShape& block);  // whether the block is of this layout's kind
  // Makes the block's one motif, if any.
  void (*reader)(const inputBlock&, std::int32_t, const BlockOrigin&);
  bool headed;  // the layout's first line is a one-field header
  // Whether the reader finds a position in a block the test takes, by the reader's own row rule (none
  // in a block holding a value that is no number, which gives no motif); null when it always does.
  bool (*findsPosition)(const inputBlock& block) = nullptr;
};

// Every row, in the order the tests are tried; the first that decides decides.
std::span<const Layout> inputLayouts();

// What the rows make of a block: the layout that reads it (none: it is held), and the hold flag after.
struct Recognition {
  const Layout* layout = nullptr;
  bool hold = false;
  const Layout* alone = nullptr;  // held lines this layout reads when nothing joins them
  const Layout* waits = nullptr;  // held lines this layout reads with the rows that follow them
};
Recognition recogniseBlock(BlockLines lines, const BlockFacts& facts, bool hold,
                           FileReading reading = FileReading::Unknown);
// The reading a block read by `layout` shows of its file, if any.
FileReading readingOf(const Layout& layout, BlockLines lines);
// A header over four rows of four values: by base or by position, as its file's other motifs are.
bool ambiguousRows(BlockLines lines);
// The reading a record of rows under a header shows of its file: by base (four rows not all of four
// values), by position (rows of four, other than four of them), or none.
FileReading readingShown(BlockLines lines);

// True for a line of values: without brackets, and without a base letter ("A", "c:", "G[") on its first
// field when `labelled`, it holds one or more fields, each starting like a number.
bool valueLine(const std::vector<std::string>& line, bool labelled);

// Whether `layout` reads a position from `block`, which its test takes.
bool findsPosition(const Layout& layout, const inputBlock& block);

// True for the rows of a header over lines of four fields: what it reads of a join is a header over one
// row that the rows after an empty line complete, as written.
bool isRawPssm(const Layout& layout);

}  // namespace korvelan
