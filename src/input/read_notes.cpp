#include "input/read_notes.h"

#include <algorithm>
#include <iostream>

#include "core/scoring.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "system/run_end.h"

namespace korvelan {

namespace {
// The longest part of a token a note shows (bytes): a value is short, and a line may be 1 MiB.
constexpr std::size_t kShownTokenLength = 40;

// A token in quotes as a note shows it: printable, and cut (at a character's start) when long.
std::string quoted(std::string_view token) {
  if (token.size() <= kShownTokenLength) return "\"" + printableText(token) + "\"";
  std::size_t cut = 0;
  while (cut < kShownTokenLength) {
    const std::size_t next = cut + std::max<std::size_t>(utf8SequenceAt(token, cut), 1);
    if (next > kShownTokenLength) break;
    cut = next;
  }
  return "\"" + printableText(token.substr(0, cut)) + "...\"";
}

// "lines N to M" or "line N".
std::string lineRange(FileLines lines) {
  return lines.last > lines.first
             ? "lines " + std::to_string(lines.first) + " to " + std::to_string(lines.last)
             : "line " + std::to_string(lines.first);
}

// "them" for lines, "it" for one line.
const char* them(FileLines lines) {
  return lines.last > lines.first ? "them" : "it";
}
}  // namespace

FileNotes::FileNotes(const std::string& path) : shownPath_(printableText(path)) {}

// Counts the note, and prints it while the file has said fewer than kNotesShown; the text is made
// only then, so that a file of a million odd values costs no million messages.
template <class Text>
void FileNotes::say(FileLines lines, const Text& what) {
  if (holding_) {
    held_.emplace_back(lines, what());
    return;
  }
  if (++found_ > kNotesShown) return;
  std::cerr << "Warning: " << lineRange(lines) << " of " << shownPath_ << what() << std::endl;
}

void FileNotes::valueReadAs(FileLines lines, std::string_view token, double value) {
  say(lines, [&] { return ": the value " + quoted(token) + " was read as " + numberToString(value) + "."; });
}

void FileNotes::valueLeftOut(FileLines lines, std::string_view token) {
  say(lines, [&] {
    return ": the value " + quoted(token) +
           " gave no number and was left out; the values after it moved up a position.";
  });
}

void FileNotes::valueAsZero(FileLines lines, std::string_view token) {
  say(lines, [&] { return ": the value " + quoted(token) + " gave no number and was read as 0."; });
}

void FileNotes::positionEven(FileLines lines, std::string_view token) {
  say(lines, [&] {
    return ": the value " + quoted(token) +
           " is no count or frequency; its position was read as 0.25 for each base.";
  });
}

void FileNotes::lineSkipped(FileLines lines, std::string_view token) {
  say(lines, [&] {
    return " was skipped: its value " + quoted(token) + " is not a plain number (digits and a point).";
  });
}

void FileNotes::lineNotFour(FileLines lines, std::size_t count) {
  say(lines, [&] {
    return " was skipped: it holds " + std::to_string(count) + " values where a position needs 4.";
  });
}

void FileNotes::valueCount(FileLines lines, std::size_t count, std::size_t expected) {
  say(lines, [&] {
    std::string what = " holds " + std::to_string(count) + " values where the A line holds " +
                       std::to_string(expected) + "; ";
    if (count + 1 == expected) what += "the missing one was read as 0.";
    if (count + 1 < expected) what += "the missing ones were read as 0.";
    if (count == expected + 1) what += "the last one was not read.";
    if (count > expected + 1) what += "the last " + std::to_string(count - expected) + " were not read.";
    return what;
  });
}

void FileNotes::positionsCut(FileLines lines, std::size_t count, std::size_t kept) {
  say(lines, [&] {
    return ": only the first " + std::to_string(kept) + " of " + std::to_string(count) +
           " positions were read.";
  });
}

void FileNotes::noLayout(FileLines lines) {
  say(lines, [&] {
    return std::string(" gave no motif: no input layout takes ") + them(lines) +
           " (see \"Input files\" in the README).";
  });
}

void FileNotes::afterMotif(FileLines lines) {
  say(lines, [&] {
    return std::string(lines.last > lines.first ? " were" : " was") +
           " not read: a motif of this layout is its header and four lines, and an empty line ends it.";
  });
}

void FileNotes::shortMotif(FileLines lines, const std::string& name, std::size_t positions,
                           const LayoutName* layout) {
  say(lines, [&] {
    const std::string count = positions == 0   ? "no positions"
                              : positions == 1 ? "1 position"
                                               : std::to_string(positions) + " positions";
    std::string what = ": the motif " + quoted(name) + " has " + count + "; a motif shorter than " +
                       std::to_string(overlap) + " positions is not compared.";
    // What to change is the block's shape: say which layout took it, and why.
    if (layout != nullptr)
      what += std::string(" The ") + layout->name + " layout read " + them(lines) + ": it takes " +
              layout->takes + ".";
    return what;
  });
}

namespace {
// The start of a join note: the waiting lines fit no layout, and the blocks after them were joined.
std::string joinedBlocks(FileLines waiting, FileLines joined, std::size_t blocks) {
  const bool several = waiting.last > waiting.first;
  std::string what = several ? " fit no layout by themselves; " : " fits no layout by itself; ";
  what += blocks == 1 ? "the following block (" : "the following " + std::to_string(blocks) + " blocks (";
  what += lineRange(joined) + (blocks == 1 ? ") was joined to " : ") were joined to ");
  return what + (several ? "them" : "it");
}
}  // namespace

void FileNotes::joinedRead(FileLines waiting, FileLines joined, std::size_t blocks, const std::string& name,
                           const LayoutName& layout) {
  holding_ = false;
  say(waiting, [&] {
    return joinedBlocks(waiting, joined, blocks) + ", and the whole was read as one motif " + quoted(name) +
           " by the " + layout.name + " layout.";
  });
  for (const auto& [lines, text] : held_) say(lines, [&] { return text; });
  held_.clear();
}

void FileNotes::joinedUnread(FileLines waiting, FileLines joined, std::size_t blocks) {
  say(waiting, [&] {
    return joinedBlocks(waiting, joined, blocks) +
           ", and the whole gave no motif (see \"Input files\" in the README).";
  });
}

void FileNotes::recordsInOne(FileLines lines, const std::vector<FileLines>& records, const std::string& name,
                             std::size_t positions) {
  say(lines, [&] {
    // A file of a thousand records in one block is said in one line of sensible length.
    constexpr std::size_t kRecordsShown = 3;
    std::string what = ": " + std::to_string(records.size()) + " TRANSFAC records (";
    for (std::size_t i = 0; i < records.size() && i < kRecordsShown; ++i)
      what += i == 0 ? lineRange(records[i])
                     : ", " + std::to_string(records[i].first) + " to " + std::to_string(records[i].last);
    if (records.size() > kRecordsShown)
      what += " and " + std::to_string(records.size() - kRecordsShown) + " more";
    return what + ") were read as one motif " + quoted(name) + " of " + std::to_string(positions) +
           (positions == 1 ? " position" : " positions") +
           "; put an empty line after each \"//\" line to read them apart.";
  });
}

void FileNotes::finish(std::size_t motifs) {
  const std::size_t unshown = found_ > kNotesShown ? found_ - kNotesShown : 0;
  if (unshown == 1)
    std::cerr << "Warning: 1 more such warning on " << shownPath_ << " was not shown." << std::endl;
  if (unshown > 1)
    std::cerr << "Warning: " << unshown << " more such warnings on " << shownPath_ << " were not shown."
              << std::endl;
  if (motifs == 0) std::cerr << "Warning: " << shownPath_ << " gave no motif." << std::endl;
}

void failNotText(const std::string& path, const std::string& why) {
  failReading(path, why, "save the file as UTF-8 or ASCII");
}

void failReading(const std::string& path, const std::string& why, const std::string& advice) {
  std::cerr << "Error reading " << printableText(path) << ": " << why << (advice.empty() ? "" : "; ")
            << advice << std::endl;
  failInput();
}

}  // namespace korvelan
