// What an input or collection file gave otherwise than it is written, said on the error stream as
// the file is read. The notes change nothing of what is read, and standard output and the reports
// never show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvelan {

// The lines of a file a note is about, counted from 1 in the file.
struct FileLines {
  std::size_t first = 0;
  std::size_t last = 0;
};

// An input layout as the notes name it: its name as the layout table of docs/input-files.md gives it,
// and what makes a block its own, said after "it takes".
struct LayoutName {
  const char* name;
  const char* takes;
};

// What lines read otherwise than meant look like, when the notes can name it (another tool's motif
// file, say), and what to do about it.
struct LooksLike {
  const char* what;    // "HOMER motifs"
  const char* advice;  // what to do, said after what they look like
};

// The notes of one file, each a line "Warning: line N of FILE ..." on the error stream. At most
// kNotesShown are printed per file, so that a large file cannot flood the terminal; finish() then
// says how many more there were. A note that names what read the lines, or what they look like, is
// printed past that limit when nothing of that name has been said for the file yet: it says what to
// change, where the others say only where. FILE is the path as read, shown by printableText.
class FileNotes {
 public:
  static constexpr std::size_t kNotesShown = 5;

  explicit FileNotes(const std::string& path);
  // Notes that say nothing, for reading a block only to see what it gives.
  static FileNotes& muted();

  // A value token of which only the leading number was read, as `value`.
  void valueReadAs(FileLines lines, std::string_view token, double value);
  // The lines of a motif (`motif`) that gave no motif, since the value `token` on lines `at` is no
  // number.
  void notANumber(FileLines motif, FileLines at, std::string_view token);
  // A value that is no count or frequency (negative, infinite or not a number): its position was
  // read as 0.25 for each base.
  void positionEven(FileLines lines, std::string_view token);
  // A value too small for a number, read as 0.
  void valueTooSmall(FileLines lines, std::string_view token);
  // A position whose values sum past the largest number: read from them divided by their largest.
  void sumScaled(FileLines lines);
  // A value line of the JASPAR layout holding `count` values where the A line holds `expected`.
  void valueCount(FileLines lines, std::size_t count, std::size_t expected);
  // A word or an alignment of `count` positions of which only the first `kept` were read.
  void positionsCut(FileLines lines, std::size_t count, std::size_t kept);
  // Lines that no input layout takes: they gave no motif. `looks`, when given, is what they look like.
  void noLayout(FileLines lines, const LooksLike* looks = nullptr);
  // The lines of a motif (`motif`) that gave no motif, since line `at` holds `count` values where
  // `where` (such as "a position needs") `expected`.
  void brokenRow(FileLines motif, FileLines at, std::size_t count, std::size_t expected, const char* where);
  // A MEME motif whose matrix under line `at` holds `rows` rows where its header says `width`.
  void matrixShort(FileLines motif, FileLines at, std::size_t rows, std::size_t width);
  // Lines read by `layout` as the motif `name` without positions: it is no motif.
  void noPositions(FileLines lines, const std::string& name, const LayoutName* layout, const LooksLike* looks);
  // The file's comment lines, passed over: said once, at the end of the file's notes.
  void comments(const std::vector<std::size_t>& lines);
  // Lines after the four value lines of a JASPAR-layout motif: not read.
  void afterMotif(FileLines lines);
  // A motif of `positions` positions, fewer than a scan aligns: it is never compared. `layout`, when
  // given, is the input layout that read the lines, said with what made it take them, and `looks` what
  // the lines look like.
  void shortMotif(FileLines lines, const std::string& name, std::size_t positions,
                  const LayoutName* layout = nullptr, const LooksLike* looks = nullptr);
  // The notes said from now on wait for joinedRead or gaveWay, which says them after its own: what a
  // reader found in a block reads best after the note on the lines before it.
  void hold() { holding_ = true; }
  bool holding() const { return holding_; }
  // Ends holding and says what was held; what was said about the values of a block that then gave no
  // motif (`made` false) is dropped.
  void settle(bool made);
  // Lines `waiting` that fit no layout by themselves, with the `blocks` blocks after them (lines
  // `joined`) joined to them, the whole read by `layout` as the motif `name` (null: taken by it, but it
  // gave no motif); then what was held.
  void joinedRead(FileLines waiting, FileLines joined, std::size_t blocks, const std::string* name,
                  const LayoutName& layout);
  // The same, the whole gave no motif; `looks`, when given, is what it looks like.
  void joinedUnread(FileLines waiting, FileLines joined, std::size_t blocks,
                    const LooksLike* looks = nullptr);
  // Lines that waited gave way to the block after them, which was read on its own as the motif `next`
  // (none: it gave no motif): said as noLayout says `waiting` (`blocks` 0) or as joinedUnread says
  // them, naming that motif; then what was held.
  void gaveWay(FileLines waiting, FileLines joined, std::size_t blocks, const LooksLike* looks,
               const std::string* next);
  // TRANSFAC records (`records`) in one block, read as the one motif `name` of `positions` positions.
  // `endedBySlashes`: each record but the last ends with a "//" line (only the empty line after it is
  // missing); otherwise a record starts with a second "ID" or "P0" line, under no "//".
  // `inputFile`: the records are in an input file, where a "//" line ends a record; a collection file's
  // records need an empty line after it too.
  void recordsInOne(FileLines lines, const std::vector<FileLines>& records, const std::string& name,
                    std::size_t positions, bool endedBySlashes, bool inputFile);

  // Ends the file, which gave `motifs` motifs: says how many notes were not shown, and that the file
  // gave no motif when it gave none.
  void finish(std::size_t motifs);

 private:
  // Says "Warning: line N of FILE" + what() (a callable giving the rest of the line). `names`, when
  // given, is the layout or kind of file the note names.
  template <class Text>
  void say(FileLines lines, const Text& what, const char* names = nullptr, bool lost = false);
  template <class First>
  void release(const First& first, bool made);

  struct HeldNote {
    FileLines lines;
    std::string text;
    const char* names;
    bool lost;  // the note is on lines that gave no motif
  };
  // The notes of one kind (on lost motifs, or on motifs read): how many, and those that may be printed.
  struct Kind {
    std::size_t found = 0;
    std::vector<HeldNote> kept;
    std::vector<std::string> names;
  };
  std::string shownPath_;
  Kind kinds_[2];  // lost, read
  std::string commentNote_;
  bool holding_ = false;
  bool muted_ = false;
  std::vector<HeldNote> held_;
};

// True when a token holds fields separated by commas (two commas or more between digits, or one beside
// a decimal point), as a CSV file writes them.
bool commaFields(std::string_view token);
// What to do with a file whose fields are separated by commas.
constexpr const char* kCommaAdvice =
    "replace each comma with a tab (tr ',' '\\t' does it)";

// Ends the run with the input failure after a line on the error stream naming the file that could not
// be read and the reason, "Error reading PATH: REASON", and then "; " + `advice` unless it is empty.
[[noreturn]] void failReading(const std::string& path, const std::string& why, const std::string& advice);

}  // namespace korvelan
