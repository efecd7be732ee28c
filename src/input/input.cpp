#include "input/input.h"

#include <algorithm>
#include <utility>

#include "core/globals.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "input/blocks.h"
#include "input/read_notes.h"
#include "input/readers.h"

namespace korvelan {

namespace {

// The numeric test of the lines from some line on: tokens are examined in reading order up to the
// first one that is not a decimal with exactly one point; the lines pass when there is none, or
// when that token still holds only digits and points (an integer count, say). Lines only ever
// join the end, so once that token has been met the outcome is settled for good.
class NumericTest {
 public:
  void add(const std::vector<std::string>& line) {
    if (outcome_ != Outcome::Open) return;
    for (const auto& token : line) {
      if (!checkDouble(token)) {
        outcome_ = checkNumeric(token) ? Outcome::Passed : Outcome::Failed;
        return;
      }
    }
  }
  bool passes() const { return outcome_ != Outcome::Failed; }

 private:
  enum class Outcome { Open, Passed, Failed };
  Outcome outcome_ = Outcome::Open;
};

// What the layout rules ask of a pending block beyond its first lines, gathered line by line as
// the block grows: a retained block is recognised again at every later block end, and looking at
// its old lines once more each time would make a long file cost the square of its length.
struct BlockFacts {
  bool from2HaveFour = true;  // lines 2 to n have four tokens each
  bool from2HaveT = true;     // lines 2 to n have as many tokens as line 1
  bool from3HaveOne = true;   // lines 3 to n have one token each
  bool from5HaveFour = true;  // lines 5 to n have four tokens each
  bool from2Aligned = true;   // the first tokens of lines 2 to n are nucleotide words as long as line 2's
  NumericTest numericFrom1;
  NumericTest numericFrom5;

  // Takes in line k (1-based) of `block`, which already holds it.
  void add(const inputBlock& block, std::size_t k) {
    const std::vector<std::string>& line = block[k - 1];
    const std::size_t count = line.size();
    if (k >= 2) {
      from2HaveFour = from2HaveFour && count == 4;
      from2HaveT = from2HaveT && count == block[0].size();
      const std::string& word = line[0];  // lines are never empty
      from2Aligned = from2Aligned && word.size() == block[1][0].size() && checkNucleotide(word);
    }
    if (k >= 3) from3HaveOne = from3HaveOne && count == 1;
    if (k >= 5) {
      from5HaveFour = from5HaveFour && count == 4;
      numericFrom5.add(line);
    }
    numericFrom1.add(line);
  }
};

// A layout a block can be read by: its reader, how the notes name it and what makes it take a
// block (as the layout rules below decide), and whether a lone header line waiting for the next
// block heads it as written.
struct Layout {
  void (*reader)(inputBlock, std::int32_t, const BlockOrigin&);
  LayoutName name;
  bool headed;  // the layout's first line is a one-field header
};

const Layout kTransfac{
    readTransfacInput,
    {"TRANSFAC", "any block whose first line has two fields and that has six or more lines"},
    false};
const Layout kJaspar{readJasparInput,
                     {"JASPAR",
                      "five lines: a header of one or two fields, then lines beginning with the "
                      "fields A, C, G and T"},
                     false};
const Layout kConsensus{readConsensusInput, {"consensus", "a one-field header over one IUPAC word"}, true};
const Layout kMeme{readMEMEInput,
                   {"MEME output",
                    "a block whose fourth line begins with \"letter-probability\" under "
                    "one-field first and third lines"},
                   true};
const Layout kAligned{readSeqAlignInput,
                      {"aligned sequences",
                       "a one-field header over two or more one-word lines of A, C, G, "
                       "T and -, all as long as each other"},
                      true};
const Layout kRawPssm{
    readRawPSSMInput, {"raw PSSM", "a one-field header over two or more lines of four fields"}, true};
const Layout kLoneHeader{
    readRawPSSMInput, {"raw PSSM", "a one-field line standing alone as a motif without positions"}, true};
const Layout kMatrixByRow{readMatrixHInput,
                          {"matrix by row",
                           "four lines of numbers without a header, with as many values "
                           "on each line"},
                          false};
const Layout kMatrixByColumn{
    readMatrixVInput,
    {"matrix by column", "lines of numbers without a header, in any number but four"},
    false};

// The reading state of one input file: the block that waits for recognition (a block no rule reads
// is kept and grows by the lines that follow) with the file lines it came from, and the hold flag,
// which decides whether a lone header line is a motif of its own.
class FileRecogniser {
 public:
  FileRecogniser(std::int32_t fileIndex, FileNotes& notes) : fileIndex_(fileIndex), notes_(notes) {}

  // Takes in the block of consecutive lines from file line `firstLine` on.
  void addBlock(inputBlock lines, std::size_t firstLine) {
    starts_.push_back(pending_.size());
    for (auto& line : lines) {
      lineNumbers_.push_back(firstLine + pending_.size() - starts_.back());
      pending_.push_back(std::move(line));
      facts_.add(pending_, pending_.size());
    }
    recognise();
  }

  // The end of the file: what still waits gave no motif. A block joined to waiting lines is said as
  // joined to them, not as a block no layout takes.
  void finish() {
    if (starts_.empty()) return;
    if (starts_.size() == 1)
      notes_.noLayout({lineNumbers_.front(), lineNumbers_.back()});
    else
      notes_.joinedUnread(waitingLines(), joinedLines(), starts_.size() - 1);
  }

 private:
  // The file lines of the first block of a join (those that fit no layout by themselves), and of the
  // blocks joined to it.
  FileLines waitingLines() const { return {lineNumbers_.front(), lineNumbers_[starts_[1] - 1]}; }
  FileLines joinedLines() const { return {lineNumbers_[starts_[1]], lineNumbers_.back()}; }

  // A join reads as written when the waiting lines are a header over one row of four fields that the
  // next rows complete as a raw PSSM, or a lone header that heads the next block (after a matrix by
  // row); it is said otherwise, since the whole is then rarely what either part meant.
  bool joinReadsAsWritten(const Layout& layout) const {
    if (&layout == &kRawPssm) return true;
    return layout.headed && starts_[1] == 1 && pending_[0].size() == 1;
  }

  void read(const Layout& layout) {
    const bool joined = starts_.size() > 1 && !joinReadsAsWritten(layout);
    const FileLines waiting = joined ? waitingLines() : FileLines{};
    const FileLines rest = joined ? joinedLines() : FileLines{};
    const std::size_t blocks = starts_.size() - 1;
    const BlockOrigin origin{notes_, std::move(lineNumbers_), &layout.name};
    if (joined) notes_.hold();
    layout.reader(std::move(pending_), fileIndex_, origin);
    // Every reader appends exactly one motif.
    if (joined) notes_.joinedRead(waiting, rest, blocks, Datasets.back().motifName, layout.name);
    pending_.clear();
    lineNumbers_.clear();
    starts_.clear();
    facts_ = BlockFacts{};
  }
  const std::string& first(std::size_t k) const { return pending_[k - 1][0]; }  // lines are never empty

  // The layout rules, first match decides.
  void recognise() {
    const inputBlock& b = pending_;
    const std::size_t n = b.size();
    const std::size_t t = b[0].size();

    if (t == 2 && n >= 6) return read(kTransfac);
    if ((t == 1 || t == 2) && n == 5 && first(2) == "A" && first(3) == "C" && first(4) == "G" &&
        first(5) == "T")
      return read(kJaspar);
    if (t == 1 && n == 2) {
      if (b[1].size() == 1 && checkIUPAC(b[1][0])) read(kConsensus);
      return;
    }
    if (t == 1 && n >= 4 && b[2].size() == 1 && first(4) == "letter-probability") {
      if (n >= 5 && facts_.from5HaveFour && facts_.numericFrom5.passes()) read(kMeme);
      return;
    }
    if (t == 1 && n >= 3 && b[1].size() == 1) {
      if (!facts_.from3HaveOne) {
        hold_ = false;
        return;
      }
      if (!facts_.from2Aligned) {
        hold_ = true;
        return;
      }
      read(kAligned);
      hold_ = false;
      return;
    }
    if (t == 1 && n >= 3) {
      hold_ = false;
      if (facts_.from2HaveFour) read(kRawPssm);
      return;
    }
    if (t == 1 && n == 1) {
      if (!hold_) read(kLoneHeader);
      return;
    }
    // Headerless matrices: by row when exactly four lines of equal length, by column otherwise.
    if (!facts_.numericFrom1.passes()) return;
    if (n != 4) return read(kMatrixByColumn);
    if (facts_.from2HaveT) {
      read(kMatrixByRow);
      hold_ = true;
    } else {
      hold_ = false;
    }
  }

  std::int32_t fileIndex_;
  FileNotes& notes_;
  inputBlock pending_;
  std::vector<std::size_t> lineNumbers_;  // the file line of each pending line
  std::vector<std::size_t> starts_;       // where each block of the file begins in the pending block
  BlockFacts facts_;
  bool hold_ = false;
};

// What to check when an input file cannot be read: an input folder answer without its final "/"
// joins the file name to the folder's own name.
std::string inputFileAdvice() {
  if (inputPath.empty() || inputPath.back() == '/' || !isValidPath(inputPath)) return {};
  return "the input folder " + printableText(inputPath) + " does not end with \"/\"";
}

}  // namespace

void readInputFile(std::string fileName, std::int32_t fileIndex) {
  const std::string path = inputPath + fileName;
  FileNotes notes(path);
  FileRecogniser recogniser(fileIndex, notes);
  const std::size_t before = Datasets.size();
  std::string whyNot;
  if (!readBlocks(
          path,
          [&](inputBlock block, std::size_t firstLine) { recogniser.addBlock(std::move(block), firstLine); },
          &whyNot))
    failReading(path, whyNot, inputFileAdvice());
  // A block still waiting at the end of the file yields nothing.
  recogniser.finish();
  notes.finish(Datasets.size() - before);
  ++dNum;
  mNum = 1;
}

void readInput(const std::vector<fileNameAndType>& files) {
  for (std::size_t i = 0; i < files.size(); ++i)
    readInputFile(files[i].fileName, static_cast<std::int32_t>(i));
  for (const auto& motif : Datasets)
    motifNameLength = std::max(motifNameLength, static_cast<std::int32_t>(motif.motifName.size()));
}

}  // namespace korvelan
