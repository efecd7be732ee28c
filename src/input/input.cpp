#include "input/input.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/globals.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "input/blocks.h"
#include "input/layouts.h"
#include "input/other_tools.h"
#include "input/read_notes.h"
#include "input/readers.h"

namespace korvelan {

namespace {

// The reading state of one input file: the block that waits for recognition (a block no layout reads
// is held, and the block after it is joined to it) with the file lines it came from, and the hold
// flag, which decides whether a lone header line is a motif of its own.
class FileRecogniser {
 public:
  FileRecogniser(std::int32_t fileIndex, FileNotes& notes) : fileIndex_(fileIndex), notes_(notes) {}

  // Takes in the run of consecutive lines from file line `firstLine` on. A header line (">...") in it
  // ends the block before it, as an empty line would, once the pending lines hold a line of values: so
  // motifs written one under the other are read apart, and sites in FASTA form (a header over each
  // sequence, no values) stay one block.
  void addLines(inputBlock lines, std::size_t firstLine) {
    std::size_t from = 0;
    bool values = facts_.anyValueLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > from && values && lines[i][0].starts_with('>')) {
        addBlock(inputBlock(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(from)),
                            std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(i))),
                 firstLine + from);
        from = i;
        values = facts_.anyValueLine;
      }
      values = values || valueLine(lines[i], true);
    }
    if (from == 0) return addBlock(std::move(lines), firstLine);
    addBlock(inputBlock(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(from)),
                        std::make_move_iterator(lines.end())),
             firstLine + from);
  }

  // The end of the file: what still waits gave no motif.
  void finish() {
    if (!starts_.empty()) sayUnread(starts_.size(), pending_.size());
  }

 private:
  // Takes in the block of consecutive lines from file line `firstLine` on. Held lines that the block
  // does not complete give way to it: when the whole is read by no layout, or gives a motif without
  // positions or none (a value that is no number), but the block alone is read (with positions, in the
  // second case), the held lines give no motif and the block is read as if they had never been there.
  // So one unreadable block costs only itself, and no block is tried more than twice.
  void addBlock(inputBlock lines, std::size_t firstLine) {
    const bool joining = !pending_.empty();
    const bool holdBefore = hold_;
    starts_.push_back(pending_.size());
    BlockFacts alone;
    for (auto& line : lines) {
      lineNumbers_.push_back(firstLine + pending_.size() - starts_.back());
      pending_.push_back(std::move(line));
      facts_.add(pending_, pending_.size());
      if (joining) alone.add(BlockLines(pending_).subspan(starts_.back()), pending_.size() - starts_.back());
    }
    const Recognition whole = recogniseBlock(pending_, facts_, hold_);
    if (joining && (whole.layout == nullptr || !findsPosition(*whole.layout, pending_))) {
      const BlockLines last = BlockLines(pending_).subspan(starts_.back());
      const Recognition own = recogniseBlock(last, alone, holdBefore);
      if (own.layout != nullptr &&
          (whole.layout == nullptr || findsPosition(*own.layout, inputBlock(last.begin(), last.end()))))
        return giveWay(*own.layout, std::move(alone), own.hold);
    }
    hold_ = whole.hold;
    if (whole.layout != nullptr) read(*whole.layout);
  }

  // The file lines of the first block of a join (those that fit no layout by themselves), and of the
  // blocks joined to it up to pending line `end` (counted from 1).
  FileLines waitingLines() const { return {lineNumbers_.front(), lineNumbers_[starts_[1] - 1]}; }
  FileLines joinedLines(std::size_t end) const { return {lineNumbers_[starts_[1]], lineNumbers_[end - 1]}; }

  // Says that the first `blocks` pending blocks (`lines` pending lines) gave no motif: a block joined to
  // waiting lines is said as joined to them, not as a block no layout takes.
  void sayUnread(std::size_t blocks, std::size_t lines) const {
    const LooksLike* looks = looksOfBlocks(blocks, lines);
    if (blocks == 1)
      notes_.noLayout({lineNumbers_.front(), lineNumbers_[lines - 1]}, looks);
    else
      notes_.joinedUnread(waitingLines(), joinedLines(lines), blocks - 1, looks);
  }

  // What the first `blocks` pending blocks (`lines` pending lines) look like: the first block that
  // looks like something says it. Each block is looked at apart, as the empty lines between them
  // are part of what a file of another tool looks like.
  const LooksLike* looksOfBlocks(std::size_t blocks, std::size_t lines) const {
    for (std::size_t i = 0; i < blocks; ++i) {
      const std::size_t end = i + 1 < blocks ? starts_[i + 1] : lines;
      if (const LooksLike* looks = looksLike(BlockLines(pending_).subspan(starts_[i], end - starts_[i])))
        return looks;
    }
    return nullptr;
  }

  // The held blocks give way to the last block, which `layout` reads on its own, with `facts` and the
  // hold flag `hold`; the note on the held lines names the motif read after them.
  void giveWay(const Layout& layout, BlockFacts facts, bool hold) {
    const std::size_t blocks = starts_.size() - 1;
    const std::size_t held = starts_.back();
    const LooksLike* looks = looksOfBlocks(blocks, held);
    const FileLines waiting =
        blocks == 1 ? FileLines{lineNumbers_.front(), lineNumbers_[held - 1]} : waitingLines();
    const FileLines joined = blocks == 1 ? FileLines{} : joinedLines(held);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(held));
    lineNumbers_.erase(lineNumbers_.begin(), lineNumbers_.begin() + static_cast<std::ptrdiff_t>(held));
    starts_ = {0};
    facts_ = std::move(facts);
    hold_ = hold;
    notes_.hold();
    const std::size_t made = Datasets.size();
    read(layout);
    notes_.gaveWay(waiting, joined, blocks - 1, looks,
                   Datasets.size() > made ? &Datasets[made].motifName : nullptr);
  }

  // A join reads as written when the waiting lines are a header over one row of four fields that the
  // next rows complete as a raw PSSM, or a lone header that heads the next block (after a matrix by
  // row); it is said otherwise, since the whole is then rarely what either part meant.
  bool joinReadsAsWritten(const Layout& layout) const {
    if (isRawPssm(layout)) return true;
    return layout.headed && starts_[1] == 1 && pending_[0].size() == 1;
  }

  void read(const Layout& layout) {
    const bool joined = starts_.size() > 1 && !joinReadsAsWritten(layout);
    const FileLines waiting = joined ? waitingLines() : FileLines{};
    const FileLines rest = joined ? joinedLines(pending_.size()) : FileLines{};
    const std::size_t blocks = starts_.size() - 1;
    const BlockOrigin origin{
        notes_, std::move(lineNumbers_), &layout.name,
        [this, blocks = starts_.size(), lines = pending_.size()] { return looksOfBlocks(blocks, lines); }};
    if (joined) notes_.hold();
    // A reader appends one motif, or none for a block holding a value that is no number.
    const std::size_t made = Datasets.size();
    layout.reader(pending_, fileIndex_, origin);
    if (joined)
      notes_.joinedRead(waiting, rest, blocks, Datasets.size() > made ? &Datasets[made].motifName : nullptr,
                        layout.name);
    pending_.clear();
    lineNumbers_.clear();
    starts_.clear();
    facts_ = BlockFacts{};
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
          [&](inputBlock block, std::size_t firstLine) { recogniser.addLines(std::move(block), firstLine); },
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
