// The motif readers of the input files and the row rules they share with the collection readers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "input/blocks.h"
#include "input/read_notes.h"

namespace korvelan {

// Where the lines of a block stand in their file, and that file's notes: a reader says through it
// what it read otherwise than written.
struct BlockOrigin {
  FileNotes& notes;
  std::vector<std::size_t> lineNumbers;  // the file line of each block line, in block order
  const LayoutName* layout = nullptr;    // the input layout that took the block; none in a collection
  // What the block looks like, when the notes can name it; asked only for a note that says it, as
  // looking costs a few passes over the lines. None in a collection.
  std::function<const LooksLike*()> looks;
  std::vector<std::string> texts;  // the cleaned text of each block line; none in a collection

  // Block lines `from` to `to` (1-based) as lines of the file.
  FileLines lines(std::size_t from, std::size_t to) const;
  FileLines line(std::size_t k) const { return lines(k, k); }
  FileLines all() const { return lines(1, lineNumbers.size()); }
};

// Input readers: each turns one recognised block of file `fileIndex` (0-based in FileNameType) into
// exactly one motif appended to Datasets, and advances mNum and matrixIDNum; a block holding a value
// that is no number gives none (see notedValue).
void readTransfacInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readJasparInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readMEMEInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readRawPSSMInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readMatrixHInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readMatrixVInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readMEMEMotifInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readHomerInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readEncodeInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readConsensusInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);
void readSeqAlignInput(const inputBlock& block, std::int32_t fileIndex, const BlockOrigin& origin);

// A token that starts like a number: a digit, a sign or a point before one, or a word for infinity or
// not-a-number. Such tokens in a line of values were meant as values.
bool startsLikeNumber(const std::string& token);

// The token without what the JASPAR layout writes around its values: brackets, and on a line's first
// token a base label ("a", "A:", "A[").
std::string withoutLayout(std::string token, bool firstOnLine);

// How a token reads as a number, the one rule of every layout: as written (`12`, `0.25`, `.5`, `-1`,
// `5e-06`, `1.2E+01`); as the number it begins with when it holds digits and points only (`1.5.5`
// reads 1.5); or not at all (`NaN`, `inf`, `x`, `0,25`, `.`).
struct Number {
  enum class Reading { AsWritten, Leading, None };
  Reading reading = Reading::None;
  double value = 0.0;
};
Number readNumber(const std::string& token);
// The value token on block line k: its number, noting one read as its leading number only. A token
// that is no number gives none, noting that the block gave no motif: its reader makes no motif then,
// since a position read otherwise than written would make it another motif.
// `written` is the token as its line holds it, when the value is a part of it.
std::optional<double> notedValue(const std::string& token, const BlockOrigin& origin, std::size_t k,
                                 std::string_view written = {});

// A value as read, with the token it was read from and its block line.
struct ReadValue {
  double value;
  std::string_view token;
  std::size_t line;
};
// One position from four values (A, C, G, T) by normalisedRow, noting the first value that makes it
// even for not being a count or frequency.
std::vector<double> notedRow(const ReadValue& a, const ReadValue& c, const ReadValue& g, const ReadValue& t,
                             const BlockOrigin& origin);
// One position from the four value tokens of block line k from token `first` on (0-based), by
// notedValue and notedRow; none when a value is no number.
std::optional<std::vector<double>> notedPosition(const std::vector<std::string>& line, std::size_t first,
                                                 const BlockOrigin& origin, std::size_t k);
// One position from block line k, which must hold exactly four values: a line of any other length
// is noted as a broken row, and the motif it belongs to gives none.
std::optional<std::vector<double>> positionOfFour(const std::vector<std::string>& line, const BlockOrigin& origin,
                                                  std::size_t k);

// One position: the four values divided by their sum ((A + C) + G) + T. A position summing to zero
// has no frequencies to speak of and is stored as 0.25 each; so is one holding a negative value,
// and one whose frequencies would not be finite numbers (a value too large for a double).
std::vector<double> normalisedRow(double a, double c, double g, double t);
// True for four values, each a count or frequency, whose sum is too large for a number: normalisedRow
// divides them by their largest first.
bool sumOverflows(double a, double c, double g, double t);

// The longest motif name, identifier or taxon kept (bytes). Every text report pads its name column
// to the longest name, so one huge header must not make every report huge.
constexpr std::size_t kMaxNameLength = 255;
// The text as stored: its first kMaxNameLength bytes, less a UTF-8 character the cut would split (a
// byte that is not part of well-formed UTF-8 counts as a character of its own).
std::string keptName(std::string text);

// Line k (1-based) of a block, or an empty line when the block has none; token k of a line, or an
// empty text. The readers take every field through these so a short block is never read past its end.
const std::vector<std::string>& blockLine(const inputBlock& block, std::size_t k);
std::string tokenAt(const std::vector<std::string>& line, std::size_t k);
// A token without its first character (the ">" of a header); empty for a token of one character.
std::string withoutFirst(const std::string& token);
// A motif's name from its header's first field: without its first character only when that is no letter
// or digit (">", "#", "@", "%"), so a header written without a mark keeps its name whole.
std::string headerName(const std::string& token);

// The row rules note what they read otherwise than written: values read in part, and lines the rule
// does not read. A value that is no number gives no rows at all (said by notedValue).
// TRANSFAC rows: every line of five or six tokens whose tokens 2 to 5 are numbers gives one position
// from those four tokens. A line that looks like a position (at least three of tokens 2 to 5 start
// like a number) is one: a token of it that is no number costs the motif. Other lines are skipped.
std::optional<motifMatrix> transfacRows(const inputBlock& block, const BlockOrigin& origin);
// A TRANSFAC position line: five or six tokens, tokens 2 to 5 numbers.
bool transfacPositionLine(const std::vector<std::string>& line);
// Notes a TRANSFAC-layout block that holds several records (a "//" line, or a second "ID" or "P0" line,
// with position lines after it), read as the one motif `name` of `positions` positions.
void noteTransfacRecords(const inputBlock& block, const BlockOrigin& origin, const std::string& name,
                         std::size_t positions);
// JASPAR rows: lines 2 to 5 hold the A, C, G and T values after dropping the base labels and
// brackets; the A line fixes the number of positions. In a collection a value another line lacks reads
// as 0; in an input file (`strict`) a line holding another number of values than the A line gives no
// motif. Lines after line 5 are not read.
std::optional<motifMatrix> jasparRows(const inputBlock& block, const BlockOrigin& origin, bool strict = false);
// ENCODE rows: every line from line 2 on is an IUPAC letter and four values; a line that is not gives
// no motif.
std::optional<motifMatrix> encodeRows(const inputBlock& block, const BlockOrigin& origin);
// MEME rows: the lines of four numbers right under the first "letter-probability" line; a line of
// numbers holding other than four gives no motif, and so does a matrix shorter than its "w=" says.
std::optional<motifMatrix> memeMotifRows(const inputBlock& block, const BlockOrigin& origin);
// MEME and raw PSSM rows: every line of exactly four tokens is one position. Lines from
// `firstPositionLine` on are the layout's position lines, whose tokens must all be numbers, four of
// them (another count gives no motif); a line of four tokens before it is a position only when they are.
std::optional<motifMatrix> numericRows(const inputBlock& block, const BlockOrigin& origin,
                                       std::size_t firstPositionLine);
// Matrix rows written by row: token k of lines 1 to 4 gives position k, as many as line 1 holds.
std::optional<motifMatrix> byRowRows(const inputBlock& block, const BlockOrigin& origin);
// Matrix rows written by column: every line of exactly four tokens is one position; a line of another
// count gives no motif.
std::optional<motifMatrix> byColumnRows(const inputBlock& block, const BlockOrigin& origin);

// The motif record every reader makes: names kept to kMaxNameLength, the rows, their reverse
// complement and both consensus strings.
struct MotifLabels {
  std::string name, taxonOrSpecies, databaseMotifID;
  std::int32_t datasetNum = 0;
  std::int64_t motifNumInFile = 0;
  std::int64_t motifID = 0;
};
data fillMatrices(MotifLabels labels, motifMatrix rows);

// Notes a motif shorter than a scan aligns, which is never compared.
void noteShortMotif(const std::string& name, const motifMatrix& rows, const BlockOrigin& origin);

// The last steps of every input reader: consensus strings and reverse complement, the file's motif
// count, the record appended to Datasets, and the two counters advanced; a short motif is noted.
// Rows that could not be read (a value that is no number) give no motif and change nothing.
void completeMotif(std::string name, std::optional<motifMatrix> rows, std::int32_t fileIndex,
                   const BlockOrigin& origin);

}  // namespace korvelan
