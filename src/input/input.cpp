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
#include "input/records.h"

namespace korvelan {

namespace {

// The reading state of one input file, which takes its records (records.h) in file order: the record
// that waits for recognition (one no layout reads is held, and the next is tried with it) with the file
// lines it came from, the hold flag, which decides whether a lone header line is a motif of its own, and
// the file's reading of rows under a header (by base or by position).
class FileRecogniser {
 public:
  FileRecogniser(std::int32_t fileIndex, FileNotes& notes) : fileIndex_(fileIndex), notes_(notes) {}

  // The end of the file: what still waits gave no motif, unless it reads on its own.
  void finish() {
    if (starts_.empty()) return;
    if (alone_ != nullptr) return read(*alone_);
    sayUnread(starts_.size(), pending_.size());
  }

  // Takes in one record in file order. A motif of four rows of four values under a header waits, with
  // the records after it, until a record shows how the file writes its rows; so it takes its file's
  // reading, wherever the record that shows it stands.
  void takeRecord(Record record) {
    if (deferred_.empty() && !(reading_ == FileReading::Unknown && ambiguousRows(record.lines)))
      return addRecord(std::move(record));
    const FileReading shown = readingShown(record.lines);
    deferred_.push_back(std::move(record));
    if (shown != FileReading::Unknown) {
      reading_ = shown;
      flushDeferred();
    }
  }

  // The end of the records: those still deferred take the reading the file showed, if any.
  void endRecords() {
    flushDeferred();
    finish();
  }

  // Takes in one record. Held lines are joined to it only where the whole reads as written (a header
  // over one row of four that the rows after it complete, or a lone header that heads them); otherwise
  // held lines that read on their own are read so, and held lines that do not give way to a record
  // that does: they give no motif, and it is read as if they had never been there. So one unreadable
  // record costs only itself, and no record is tried more than twice.
  void addRecord(Record record) {
    const bool joining = !pending_.empty();
    const bool holdBefore = hold_;
    starts_.push_back(pending_.size());
    BlockFacts alone;
    for (std::size_t i = 0; i < record.lines.size(); ++i) {
      lineNumbers_.push_back(record.numbers[i]);
      texts_.push_back(std::move(record.texts[i]));
      pending_.push_back(std::move(record.lines[i]));
      facts_.add(pending_, pending_.size());
      if (joining) alone.add(BlockLines(pending_).subspan(starts_.back()), pending_.size() - starts_.back());
    }
    const Recognition whole = recogniseBlock(pending_, facts_, hold_, reading_);
    const bool asWritten = joining && whole.layout != nullptr &&
                           (joinReadsAsWritten(*whole.layout) || whole.layout == waits_) &&
                           findsPosition(*whole.layout, pending_);
    if (joining && !asWritten) {
      if (alone_ != nullptr) return readHeldAlone();
      const BlockLines last = BlockLines(pending_).subspan(starts_.back());
      const Recognition own = recogniseBlock(last, alone, holdBefore, reading_);
      if (own.layout != nullptr && findsPosition(*own.layout, inputBlock(last.begin(), last.end())))
        return giveWay(*own.layout, std::move(alone), own.hold);
    }
    hold_ = whole.hold;
    alone_ = whole.alone;
    waits_ = whole.waits;
    if (whole.layout != nullptr) read(*whole.layout, asWritten);
  }

 private:
  void flushDeferred() {
    std::vector<Record> records = std::move(deferred_);
    deferred_.clear();
    for (Record& record : records) addRecord(std::move(record));
  }

  // The held lines read on their own, by the layout that holds them; the last record is then taken
  // in afresh.
  void readHeldAlone() {
    const std::size_t held = starts_.back();
    Record last;
    const auto from = static_cast<std::ptrdiff_t>(held);
    last.lines.assign(std::make_move_iterator(pending_.begin() + from), std::make_move_iterator(pending_.end()));
    last.numbers.assign(lineNumbers_.begin() + from, lineNumbers_.end());
    last.texts.assign(std::make_move_iterator(texts_.begin() + from), std::make_move_iterator(texts_.end()));
    pending_.resize(held);
    lineNumbers_.resize(held);
    texts_.resize(held);
    starts_.pop_back();
    facts_ = BlockFacts{};
    for (std::size_t k = 1; k <= pending_.size(); ++k) facts_.add(pending_, k);
    const Layout& layout = *alone_;
    alone_ = nullptr;
    read(layout);
    addRecord(std::move(last));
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
    texts_.erase(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(held));
    starts_ = {0};
    facts_ = std::move(facts);
    hold_ = hold;
    alone_ = waits_ = nullptr;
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

  // Reads the pending lines by `layout`; a join of several records that does not read as written
  // (`asWritten`) is said.
  void read(const Layout& layout, bool asWritten = false) {
    const bool joined = starts_.size() > 1 && !asWritten && !joinReadsAsWritten(layout);
    const FileLines waiting = joined ? waitingLines() : FileLines{};
    const FileLines rest = joined ? joinedLines(pending_.size()) : FileLines{};
    const std::size_t blocks = starts_.size() - 1;
    const BlockOrigin origin{
        notes_, std::move(lineNumbers_), &layout.name,
        [this, blocks = starts_.size(), lines = pending_.size()] { return looksOfBlocks(blocks, lines); },
        std::move(texts_)};
    const bool holding = notes_.holding();
    notes_.hold();
    if (reading_ == FileReading::Unknown) reading_ = readingOf(layout, pending_);
    // A reader appends one motif, or none for a block it finds broken.
    const std::size_t made = Datasets.size();
    layout.reader(pending_, fileIndex_, origin);
    if (joined)
      notes_.joinedRead(waiting, rest, blocks, Datasets.size() > made ? &Datasets[made].motifName : nullptr,
                        layout.name);
    else if (!holding)
      notes_.settle(Datasets.size() > made);
    pending_.clear();
    lineNumbers_.clear();
    texts_.clear();
    starts_.clear();
    facts_ = BlockFacts{};
    alone_ = waits_ = nullptr;
  }

  std::int32_t fileIndex_;
  FileNotes& notes_;
  inputBlock pending_;
  std::vector<std::size_t> lineNumbers_;  // the file line of each pending line
  std::vector<std::string> texts_;        // the cleaned text of each pending line
  std::vector<std::size_t> starts_;       // where each block of the file begins in the pending block
  BlockFacts facts_;
  bool hold_ = false;
  const Layout* alone_ = nullptr;  // the layout that reads the held lines on their own, if any
  const Layout* waits_ = nullptr;  // the layout that held them for the rows after them, if any
  FileReading reading_ = FileReading::Unknown;
  std::vector<Record> deferred_;  // records waiting for the file's reading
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
  RecordCutter cutter([&](Record record) { recogniser.takeRecord(std::move(record)); });
  const std::size_t before = Datasets.size();
  std::string whyNot;
  if (!readRuns(
          path,
          [&](inputBlock block, std::vector<std::string> texts, std::size_t firstLine) {
            cutter.addRun(block, texts, firstLine);
          },
          &whyNot))
    failReading(path, whyNot, inputFileAdvice());
  cutter.finish();
  // A record still waiting at the end of the file yields nothing, unless it reads on its own.
  recogniser.endRecords();
  notes.comments(cutter.comments());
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
