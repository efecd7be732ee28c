// Cutting an input file into records where the field's motif formats end them, before any layout is
// tried: the boundaries stand in one table (kBoundaries in records.cpp), which docs/input-files.md
// documents line by line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "input/blocks.h"

namespace korvelan {

// The lines of one record: their tokens, their file line numbers (counted from 1) and their cleaned
// texts (a HOMER header's fields are told apart by its tabs).
struct Record {
  inputBlock lines;
  std::vector<std::size_t> numbers;
  std::vector<std::string> texts;
};

// A boundary of the table as docs/input-files.md names it: the line, and what it does to the record.
struct BoundaryName {
  const char* line;
  const char* does;
};
std::vector<BoundaryName> recordBoundaries();

// Takes the runs of non-empty lines of one file (an empty line ends each run) and hands on its records
// in file order. Comment lines and a MEME file's head are passed over; the comments' line numbers are
// kept for the file's one note on them.
class RecordCutter {
 public:
  explicit RecordCutter(std::function<void(Record)> onRecord) : onRecord_(std::move(onRecord)) {}

  // The run of lines `lines` (with their cleaned `texts`) from file line `firstLine` on.
  void addRun(const inputBlock& lines, const std::vector<std::string>& texts, std::size_t firstLine);
  // The end of the file: the last record is handed on.
  void finish() { flush(); }
  // The lines passed over as comments, in file order.
  const std::vector<std::size_t>& comments() const { return comments_; }

  // The parts of the cut the boundary table's tests read.
  struct State {
    bool values = false;          // the pending record holds a row of values
    bool transfacStart = false;   // its first line begins with a TRANSFAC field code ("AC", "ID", "VV")
    bool memeFile = false;        // a "MEME version" line was met: the file is MEME's
    bool memeHead = false;        // in a MEME file, before its first MOTIF line
    bool spanning = false;        // the pending record is a MEME motif: empty lines do not end it
    bool matrix = false;          // its letter-probability line was met
    bool matrixDone = false;      // the rows under it ended (outside a MEME file, the motif ends too)
    bool pendingEmpty = true;
    unsigned baseRows = 0;        // its rows labelled A, C, G, T in order under its first line (5: none such)
  };

 private:
  void flush();
  void append(const std::vector<std::string>& line, const std::string& text, std::size_t number);

  std::function<void(Record)> onRecord_;
  Record pending_;
  State state_;
  std::vector<std::size_t> comments_;
};

}  // namespace korvelan
