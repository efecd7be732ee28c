#include "input/read_notes.h"

#include <algorithm>
#include <iostream>

#include "core/scoring.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "outputs/run_end.h"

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

// "N to M", or "N" for one line.
std::string lineSpan(FileLines lines) {
  return lines.last > lines.first ? std::to_string(lines.first) + " to " + std::to_string(lines.last)
                                  : std::to_string(lines.first);
}

// "lines N to M", or "line N" for one line.
std::string lineRange(FileLines lines) {
  return (lines.last > lines.first ? "lines " : "line ") + lineSpan(lines);
}

// "1 position", "2 positions": a count with its noun, which takes an "s" for any count but one.
std::string counted(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// "them" for lines, "it" for one line.
const char* them(FileLines lines) {
  return lines.last > lines.first ? "them" : "it";
}
}  // namespace

FileNotes::FileNotes(const std::string& path) : shownPath_(printableText(path)) {}

FileNotes& FileNotes::muted() {
  static FileNotes none = [] {
    FileNotes notes("");
    notes.muted_ = true;
    return notes;
  }();
  return none;
}

// Counts the note and keeps its text while it may still be printed: among the first kNotesShown of its
// kind, or naming what no kept note of its kind names. The text is made only then, so that a file of a
// million odd values costs no million messages. finish() prints them, notes on lost motifs first.
template <class Text>
void FileNotes::say(FileLines lines, const Text& what, const char* names, bool lost) {
  if (muted_) return;
  if (holding_) {
    held_.push_back({lines, what(), names, lost});
    return;
  }
  Kind& kind = kinds_[lost ? 0 : 1];
  ++kind.found;
  const bool newName =
      names != nullptr && std::find(kind.names.begin(), kind.names.end(), names) == kind.names.end();
  if (kind.kept.size() >= kNotesShown && !newName) return;
  if (newName) kind.names.emplace_back(names);
  kind.kept.push_back({lines, what(), names, lost});
}

void FileNotes::valueReadAs(FileLines lines, std::string_view token, double value) {
  say(lines, [&] { return ": the value " + quoted(token) + " was read as " + numberToString(value) + "."; });
}

namespace {
// True when the token holds a comma between digits, as a decimal comma is written.
bool decimalComma(std::string_view token) {
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  for (std::size_t i = 1; i + 1 < token.size(); ++i)
    if (token[i] == ',' && digit(token[i - 1]) && digit(token[i + 1])) return true;
  return false;
}
}  // namespace

bool commaFields(std::string_view token) {
  if (!decimalComma(token)) return false;
  const std::size_t commas = static_cast<std::size_t>(std::count(token.begin(), token.end(), ','));
  return commas >= 2 || token.find('.') != std::string_view::npos;
}

namespace {
}  // namespace

void FileNotes::notANumber(FileLines motif, FileLines at, std::string_view token) {
  say(
      motif,
      [&] {
        return " gave no motif: the value " + quoted(token) + " on " + lineRange(at) + " is not a number" +
               (commaFields(token)    ? "; its fields are separated by commas: " + std::string(kCommaAdvice) + "."
                : decimalComma(token) ? "; write decimals with a point."
                                      : ".");
      },
      "no number", true);
}

void FileNotes::positionEven(FileLines lines, std::string_view token) {
  say(lines, [&] {
    return ": the value " + quoted(token) +
           " is no count or frequency; its position was read as 0.25 for each base.";
  });
}

void FileNotes::valueTooSmall(FileLines lines, std::string_view token) {
  say(lines, [&] { return ": the value " + quoted(token) + " is too small for a number; it was read as 0."; });
}

void FileNotes::sumScaled(FileLines lines) {
  say(lines, [&] {
    return std::string(": the values sum past the largest number; the position was read from them divided by "
                       "their largest.");
  });
}

void FileNotes::valueCount(FileLines lines, std::size_t count, std::size_t expected) {
  say(lines, [&] {
    std::string what =
        " holds " + counted(count, "value") + " where the A line holds " + std::to_string(expected) + "; ";
    if (count + 1 == expected) what += "the missing one was read as 0.";
    if (count + 1 < expected) what += "the missing ones were read as 0.";
    if (count == expected + 1) what += "the last one was not read.";
    if (count > expected + 1) what += "the last " + std::to_string(count - expected) + " were not read.";
    return what;
  });
}

void FileNotes::positionsCut(FileLines lines, std::size_t count, std::size_t kept) {
  say(lines, [&] {
    return ": only the first " + std::to_string(kept) + " of " + counted(count, "position") + " were read.";
  });
}

namespace {
// "it looks like WHAT: ADVICE.", with "they look like" for several lines and a capital for a sentence
// of its own: what lines look like is said so in every note.
std::string looksPhrase(const LooksLike& looks, bool several, bool sentence) {
  std::string subject = several ? "they look like " : "it looks like ";
  if (sentence) subject[0] = several ? 'T' : 'I';
  return subject + looks.what + ": " + looks.advice + ".";
}

// Why lines gave no motif, after "no input layout takes them": what they look like and what to do, or
// where the layouts are described.
std::string unreadCause(const LooksLike* looks, bool several) {
  if (looks == nullptr) return " (see \"How the layout is found\" in docs/input-files.md).";
  return "; " + looksPhrase(*looks, several, false);
}

// The note on lines that gave no motif, after "line N of FILE".
std::string unreadText(FileLines lines, const LooksLike* looks) {
  return std::string(" gave no motif: no input layout takes ") + them(lines) +
         unreadCause(looks, lines.last > lines.first);
}

// What to change in a motif that was read short or empty is the block's shape: which layout took the
// lines and what it takes, and what they look like.
std::string shapeAdvice(FileLines lines, const LayoutName* layout, const LooksLike* looks) {
  std::string what;
  if (layout != nullptr)
    what += std::string(" The ") + layout->name + " layout read " + them(lines) + ": it takes " +
            layout->takes + ".";
  if (looks != nullptr) what += " " + looksPhrase(*looks, lines.last > lines.first, true);
  return what;
}

// The kind such a note is counted under: what the lines look like, else the layout that took them.
const char* shapeKind(const LayoutName* layout, const LooksLike* looks) {
  return looks != nullptr ? looks->what : layout != nullptr ? layout->name : nullptr;
}

// What the lines that gave way gave way to.
std::string readAfter(const std::string* next) {
  return next != nullptr ? " The next block was read on its own, as the motif " + quoted(*next) + "."
                         : " The next block was read on its own.";
}
}  // namespace

void FileNotes::noLayout(FileLines lines, const LooksLike* looks) {
  say(
      lines, [&] { return unreadText(lines, looks); }, looks != nullptr ? looks->what : nullptr, true);
}

void FileNotes::brokenRow(FileLines motif, FileLines at, std::size_t count, std::size_t expected,
                          const char* where) {
  say(
      motif,
      [&] {
        return " gave no motif: " + lineRange(at) + " holds " + counted(count, "value") + " where " + where +
               " " + std::to_string(expected) + "; no position is read with a value left out or moved.";
      },
      nullptr, true);
}

void FileNotes::matrixShort(FileLines motif, FileLines at, std::size_t rows, std::size_t width) {
  say(
      motif,
      [&] {
        return " gave no motif: the matrix under " + lineRange(at) + " holds " + counted(rows, "row") +
               " where it says w= " + std::to_string(width) + ".";
      },
      nullptr, true);
}

void FileNotes::noPositions(FileLines lines, const std::string& name, const LayoutName* layout,
                            const LooksLike* looks) {
  say(
      lines,
      [&] {
        return " gave no motif: the motif " + quoted(name) + " has no positions." +
               shapeAdvice(lines, layout, looks);
      },
      shapeKind(layout, looks), true);
}

void FileNotes::comments(const std::vector<std::size_t>& lines) {
  if (muted_ || lines.empty()) return;
  // Runs of consecutive lines, a few of them, then how many more lines.
  constexpr std::size_t kRunsShown = 5;
  std::string list;
  std::size_t runs = 0, i = 0;
  while (i < lines.size() && runs < kRunsShown) {
    std::size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
    list += (runs == 0 ? "" : ", ") + lineSpan({lines[i], lines[j]});
    ++runs;
    i = j + 1;
  }
  if (i < lines.size()) list += " and " + std::to_string(lines.size() - i) + " more";
  commentNote_ = std::string(lines.size() == 1 ? "line " : "lines ") + list + " of " + shownPath_ +
                 (lines.size() == 1 ? " was passed over: a comment line" : " were passed over: comment lines") +
                 " (starting with \"#\").";
}

void FileNotes::afterMotif(FileLines lines) {
  say(lines, [&] {
    return std::string(lines.last > lines.first ? " were" : " was") +
           " not read: a motif of this layout is its header and four lines, and an empty line ends it.";
  });
}

void FileNotes::shortMotif(FileLines lines, const std::string& name, std::size_t positions,
                           const LayoutName* layout, const LooksLike* looks) {
  say(
      lines,
      [&] {
        const std::string count = positions == 0 ? "no positions" : counted(positions, "position");
        return ": the motif " + quoted(name) + " has " + count + "; a motif shorter than " +
               counted(static_cast<std::size_t>(overlap), "position") + " is not compared." +
               shapeAdvice(lines, layout, looks);
      },
      shapeKind(layout, looks));
}

namespace {
// The start of a join note: the waiting lines fit no layout, and the blocks after them were joined.
std::string joinedBlocks(FileLines waiting, FileLines joined, std::size_t blocks) {
  const bool several = waiting.last > waiting.first;
  std::string what = several ? " fit no layout by themselves; " : " fits no layout by itself; ";
  what += blocks == 1 ? "the following block (" : "the following " + counted(blocks, "block") + " (";
  what += lineRange(joined) + (blocks == 1 ? ") was joined to " : ") were joined to ");
  return what + (several ? "them" : "it");
}
}  // namespace

// Ends holding, says the note `first` gives, then what was held: what a reader found in a block reads
// best after the note on the lines before it.
template <class First>
void FileNotes::release(const First& first, bool made) {
  holding_ = false;
  first();
  // What a reader found in values of a block that then gave no motif is moot: only why it gave none is
  // said.
  for (const HeldNote& note : held_)
    if (made || note.lost)
      say(
          note.lines, [&] { return note.text; }, note.names, note.lost);
  held_.clear();
}

void FileNotes::settle(bool made) {
  release([] {}, made);
}

void FileNotes::joinedRead(FileLines waiting, FileLines joined, std::size_t blocks, const std::string* name,
                           const LayoutName& layout) {
  release([&] {
    say(
        waiting,
        [&] {
          if (name == nullptr)
            return joinedBlocks(waiting, joined, blocks) + ", and the whole, taken by the " + layout.name +
                   " layout, gave no motif.";
          return joinedBlocks(waiting, joined, blocks) + ", and the whole was read as one motif " +
                 quoted(*name) + " by the " + layout.name + " layout.";
        },
        layout.name, name == nullptr);
  }, name != nullptr);
}

namespace {
// The note on waiting lines joined by blocks, the whole giving no motif, after "line N of FILE".
std::string joinedUnreadText(FileLines waiting, FileLines joined, std::size_t blocks,
                             const LooksLike* looks) {
  const std::string start = joinedBlocks(waiting, joined, blocks) + ", and the whole gave no motif";
  return looks == nullptr ? start + unreadCause(looks, false)
                          : start + ": " + looksPhrase(*looks, false, false);
}
}  // namespace

void FileNotes::joinedUnread(FileLines waiting, FileLines joined, std::size_t blocks,
                             const LooksLike* looks) {
  say(
      waiting, [&] { return joinedUnreadText(waiting, joined, blocks, looks); },
      looks != nullptr ? looks->what : nullptr, true);
}

void FileNotes::gaveWay(FileLines waiting, FileLines joined, std::size_t blocks, const LooksLike* looks,
                        const std::string* next) {
  release([&] {
    say(
        waiting,
        [&] {
          return (blocks == 0 ? unreadText(waiting, looks)
                              : joinedUnreadText(waiting, joined, blocks, looks)) +
                 readAfter(next);
        },
        looks != nullptr ? looks->what : nullptr, true);
  }, next != nullptr);
}

void FileNotes::recordsInOne(FileLines lines, const std::vector<FileLines>& records, const std::string& name,
                             std::size_t positions, bool endedBySlashes, bool inputFile) {
  say(
      lines,
      [&] {
        // A file of a thousand records in one block is said in one line of sensible length.
        constexpr std::size_t kRecordsShown = 3;
        std::string what = ": " + counted(records.size(), "TRANSFAC record") + " (";
        for (std::size_t i = 0; i < records.size() && i < kRecordsShown; ++i)
          what += i == 0 ? lineRange(records[i]) : ", " + lineSpan(records[i]);
        if (records.size() > kRecordsShown)
          what += " and " + std::to_string(records.size() - kRecordsShown) + " more";
        return what + ") were read as one motif " + quoted(name) + " of " + counted(positions, "position") +
               (endedBySlashes
                    ? "; put an empty line after each \"//\" line to read them apart."
                    : inputFile ? "; end each record with a \"//\" line to read them apart."
                                : "; end each record with a \"//\" line and an empty line to read them apart.");
      },
      "TRANSFAC");
}

void FileNotes::finish(std::size_t motifs) {
  if (muted_) return;
  // Notes on lost motifs first: the first kNotesShown of all, and each that names what none before it
  // named.
  std::size_t shown = 0;
  std::size_t unshown[2] = {0, 0};
  std::vector<const char*> named;
  for (std::size_t k = 0; k < 2; ++k) {
    std::size_t printed = 0;
    for (const HeldNote& note : kinds_[k].kept) {
      const bool newName =
          note.names != nullptr && std::find(named.begin(), named.end(), std::string_view(note.names)) == named.end();
      if (shown >= kNotesShown && !newName) continue;
      if (note.names != nullptr) named.push_back(note.names);
      ++shown;
      ++printed;
      std::cerr << "Warning: " << lineRange(note.lines) << " of " << shownPath_ << note.text << std::endl;
    }
    unshown[k] = kinds_[k].found - printed;
  }
  if (!commentNote_.empty()) std::cerr << "Warning: " << commentNote_ << std::endl;
  const std::size_t more = unshown[0] + unshown[1];
  if (more > 0) {
    std::cerr << "Warning: " << counted(more, "more such warning") << " on " << shownPath_
              << (more == 1 ? " was" : " were") << " not shown";
    if (unshown[0] > 0 && unshown[1] > 0)
      std::cerr << ": " << unshown[0] << " on lines that gave no motif, " << unshown[1] << " on motifs read.";
    else
      std::cerr << (unshown[0] > 0 ? (more == 1 ? ", on lines that gave no motif." : ", all on lines that gave no motif.")
                                   : (more == 1 ? ", on a motif read." : ", all on motifs read."));
    std::cerr << std::endl;
  }
  if (motifs == 0) std::cerr << "Warning: " << shownPath_ << " gave no motif." << std::endl;
}

void failReading(const std::string& path, const std::string& why, const std::string& advice) {
  std::cerr << "Error reading " << printableText(path) << ": " << why << (advice.empty() ? "" : "; ")
            << advice << std::endl;
  failInput();
}

}  // namespace korvelan
