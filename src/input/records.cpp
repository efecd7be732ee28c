#include "input/records.h"

#include <string_view>
#include <utility>

#include "core/utilities.h"
#include "input/layouts.h"
#include "input/readers.h"

namespace korvelan {

namespace {

using Line = std::vector<std::string>;

// What a boundary does to the record being gathered.
enum class Cut {
  PassOver,    // the line is no part of any record (a comment), said once per file
  Rule,        // the line is no part of any record, and says nothing
  MemeHead,    // the file is MEME's: what came before and what follows up to the first MOTIF is its head
  StartsNext,  // the record ends before the line, which starts the next one
  EndsWith,    // the line ends the record it closes
  HeaderAfterValues,  // a header: it starts the next record once the pending one holds a row of values
};

// A "#" line is a header only where one can stand: a name glued to the "#" over a row of values or
// a sequence word. Any other "#" line is a comment.
bool commentLine(const Line& line, const Line* next, const RecordCutter::State&) {
  if (!line[0].starts_with('#')) return false;
  if (line[0].size() == 1 || line.size() > 2 || next == nullptr) return true;
  const bool word = next->size() == 1 && checkIUPAC((*next)[0]);
  return !(valueLine(*next, true) || word);
}

// A rule drawn across the page, as MEME's text output draws them: ten or more "*" or "-" only.
bool ruleLine(const Line& line, const Line*, const RecordCutter::State&) {
  const std::string& token = line[0];
  return line.size() == 1 && token.size() >= 10 &&
         (token.find_first_not_of('*') == std::string::npos || token.find_first_not_of('-') == std::string::npos);
}

bool memeVersionLine(const Line& line, const Line*, const RecordCutter::State&) {
  return line[0] == "MEME" && line.size() > 1 && line[1] == "version";
}

bool motifLine(const Line& line, const Line*, const RecordCutter::State&) {
  return line[0] == "MOTIF";
}

bool recordEnd(const Line& line, const Line*, const RecordCutter::State& state) {
  return line.size() == 1 && line[0] == "//" && (state.values || state.transfacStart);
}

// The base (0 to 3) of a row of values labelled "A", "A:", "A|" or "A[", or -1 for any other line.
int labelledBase(const Line& line) {
  const std::string& label = line[0];
  const std::size_t b = std::string_view("ACGT").find(label[0]);
  if (b == std::string_view::npos) return -1;
  if (label.size() > 1 && std::string_view(":|[").find(label[1]) == std::string_view::npos) return -1;
  return valueLine(line, true) ? static_cast<int>(b) : -1;
}

// A line other than a labelled row, once the record's rows are A, C, G and T in this order right under its
// first line (UniPROBE's and JASPAR's motifs written one under the other without a ">" header; ENCODE's
// rows, one letter per position, go on).
bool afterBaseRows(const Line& line, const Line*, const RecordCutter::State& state) {
  return state.baseRows == 4 && labelledBase(line) < 0;
}

bool headerLine(const Line& line, const Line* next, const RecordCutter::State& state) {
  return line[0].starts_with('>') || (line[0].starts_with('#') && !commentLine(line, next, state));
}

struct Boundary {
  BoundaryName name;
  bool (*test)(const Line& line, const Line* next, const RecordCutter::State& state);
  Cut cut;
};

// In the order they are asked; an empty line ends every record but a MEME file's motif before these.
constexpr Boundary kBoundaries[] = {
    {{"a line starting with \"#\" where no header can stand (a bare \"#\", more than two fields, or not "
      "over a row of values or a sequence word)",
      "is passed over as a comment, said once per file with its line numbers"},
     commentLine,
     Cut::PassOver},
    {{"a rule of ten or more \"*\" or \"-\" alone on its line", "is passed over (MEME's text output draws them)"},
     ruleLine,
     Cut::Rule},
    {{"a \"MEME version\" line",
      "makes the file MEME's: its lines up to the first MOTIF line are passed over, and each motif runs from "
      "its MOTIF line to the next"},
     memeVersionLine,
     Cut::MemeHead},
    {{"a \"MOTIF\" line",
      "ends the record before it and starts the next, which runs over empty lines to the end of its first "
      "letter-probability matrix (in a MEME file, to the next MOTIF line)"},
     motifLine,
     Cut::StartsNext},
    {{"a \"//\" line", "ends the record with it once the record holds a row of values or starts with a TRANSFAC "
                       "field (a record starting with \"VV\", TRANSFAC's table head, is passed over)"},
     recordEnd,
     Cut::EndsWith},
    {{"a line other than a labelled row, under a record's first line and its rows labelled A, C, G and T",
      "ends the record before it"},
     afterBaseRows,
     Cut::StartsNext},
    {{"a header line (\">\", or \"#\" glued to a name)",
      "ends the record before it once the record holds a row of values (sites in FASTA form stay one record)"},
     headerLine,
     Cut::HeaderAfterValues},
};

// A TRANSFAC field code: two capital letters ("AC", "ID", "VV").
bool transfacCode(const std::string& token) {
  return token.size() == 2 && token[0] >= 'A' && token[0] <= 'Z' && token[1] >= 'A' && token[1] <= 'Z';
}

}  // namespace

std::vector<BoundaryName> recordBoundaries() {
  std::vector<BoundaryName> names{{"an empty line", "ends the record (but not a MEME file's motif)"}};
  for (const Boundary& b : kBoundaries) names.push_back(b.name);
  return names;
}

void RecordCutter::append(const Line& line, const std::string& text, std::size_t number) {
  if (state_.pendingEmpty) state_.transfacStart = transfacCode(line[0]);
  state_.pendingEmpty = false;
  state_.values = state_.values || valueLine(line, true) || transfacPositionLine(line);
  // The rows A, C, G and T in order under the first line.
  if (!pending_.lines.empty())
    state_.baseRows = labelledBase(line) == static_cast<int>(state_.baseRows) ? state_.baseRows + 1 : 5;
  pending_.lines.push_back(line);
  pending_.texts.push_back(text);
  pending_.numbers.push_back(number);
}

void RecordCutter::flush() {
  if (!state_.pendingEmpty) {
    // TRANSFAC's table head ("VV" over "XX" and "//") holds no motif.
    const bool tableHead = pending_.lines[0][0] == "VV" && pending_.lines.back()[0] == "//";
    if (!tableHead) onRecord_(std::move(pending_));
  }
  pending_ = Record{};
  state_.values = state_.transfacStart = state_.spanning = state_.matrix = state_.matrixDone = false;
  state_.baseRows = 0;
  state_.pendingEmpty = true;
}

void RecordCutter::addRun(const inputBlock& lines, const std::vector<std::string>& texts, std::size_t firstLine) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const Line* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
    const std::size_t number = firstLine + i;
    const Boundary* boundary = nullptr;
    for (const Boundary& b : kBoundaries)
      if (b.test(line, next, state_)) {
        boundary = &b;
        break;
      }
    const Cut cut = boundary != nullptr ? boundary->cut : Cut::HeaderAfterValues;
    if (boundary != nullptr && cut == Cut::PassOver) {
      // A comment is never part of a motif: one after a row of values ends its record.
      comments_.push_back(number);
      if (state_.values && !state_.spanning) flush();
      continue;
    }
    if (boundary != nullptr && cut == Cut::Rule) continue;
    if (boundary != nullptr && cut == Cut::MemeHead) {
      pending_ = Record{};
      state_ = State{.memeFile = true, .memeHead = true};
      continue;
    }
    if (boundary != nullptr && cut == Cut::StartsNext && boundary->test == motifLine) {
      flush();
      state_.memeHead = false;
      state_.spanning = true;
      append(line, texts[i], number);
      continue;
    }
    if (state_.memeHead) continue;
    // Outside a MEME file a ">" header is another layout's motif: a MOTIF record never runs over it.
    if (state_.spanning && !state_.memeFile && line[0].starts_with('>')) flush();
    if (state_.spanning) {
      // Outside a MEME file the motif ends with its first matrix: the first line under it that is no
      // row of numbers.
      if (state_.matrix && !state_.memeFile && !valueLine(line, false)) state_.matrixDone = true;
      state_.matrix = state_.matrix || line[0].starts_with("letter-probability");
      append(line, texts[i], number);
      continue;
    }
    if (boundary != nullptr && cut == Cut::EndsWith) {
      append(line, texts[i], number);
      flush();
      continue;
    }
    if (boundary != nullptr && (cut == Cut::StartsNext || state_.values)) flush();
    append(line, texts[i], number);
  }
  if (!state_.spanning || state_.matrixDone) flush();
}

}  // namespace korvelan
