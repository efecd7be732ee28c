// Shared helpers of the input tests: reading small motif files through the real reading loop, and
// collections through the real loaders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/utilities.h"
#include "input/input.h"
#include "support/test_support.h"

namespace korvelan::testing {

// Fresh globals and an input folder; files are written into it and read in the order given.
class InputRun {
 public:
  InputRun() {
    resetGlobals();
    inputPath = dir_.path();
  }
  const std::string& path() const { return dir_.path(); }
  void add(const std::string& name, const std::string& content) {
    writeFile(dir_.path() + name, content);
    addName(name);
  }
  void addName(const std::string& name) {
    FileNameType.push_back(fileNameAndType{name, 10, 0, static_cast<std::int32_t>(FileNameType.size() + 1)});
  }
  void read() { readInput(FileNameType); }

 private:
  TempDir dir_;
};

// A fresh run in a scratch working directory (where the loaders look for databases/), restored
// afterwards.
class CollectionRun {
 public:
  CollectionRun() : previous_(getCurrentDirectory()) {
    resetGlobals();
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_.path();
    cwd_ = getCurrentDirectory();
  }
  ~CollectionRun() {
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
  }
  const std::string& cwd() const { return cwd_; }  // the working directory as the loaders see it
  void write(const std::string& relative, const std::string& content) {
    writeFile(dir_.path() + relative, content);
  }

 private:
  TempDir dir_;
  std::string previous_;
  std::string cwd_;
};

// Collects what is written to a stream (std::cout by default) while it lives.
class CoutCapture {
 public:
  explicit CoutCapture(std::ostream& stream = std::cout)
      : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
  ~CoutCapture() { stream_.rdbuf(old_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// What is written to std::cerr while it lives.
class CerrCapture : public CoutCapture {
 public:
  CerrCapture() : CoutCapture(std::cerr) {}
};

// What reading one input file holding `content` gives: each motif as "name/positions", and the error
// stream's lines with the file's path written as F.
struct NotedReading {
  std::vector<std::string> motifs;
  std::vector<std::string> notes;
};
inline NotedReading readWithNotes(const std::string& content) {
  InputRun run;
  run.add("m.txt", content);
  NotedReading reading;
  {
    CerrCapture err;
    run.read();
    const std::string path = run.path() + "m.txt";
    for (std::string line : splitLines(err.text())) {
      for (std::size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + 1))
        line.replace(at, path.size(), "F");
      reading.notes.push_back(line);
    }
  }
  for (const data& motif : Datasets)
    reading.motifs.push_back(motif.motifName + "/" + std::to_string(motif.matrix.size()));
  return reading;
}

// A motif as its file writes it: its name and its values per position (A, C, G, T), before normalising.
struct WrittenMotif {
  std::string name;
  std::vector<std::array<double, 4>> positions;
};

// The motifs read are exactly `expected`, in order: each name, each position, each value to 1e-6.
inline void expectMotifs(const std::vector<WrittenMotif>& expected) {
  ASSERT_EQ(Datasets.size(), expected.size());
  for (std::size_t m = 0; m < expected.size(); ++m) {
    SCOPED_TRACE(expected[m].name);
    EXPECT_EQ(Datasets[m].motifName, expected[m].name);
    ASSERT_EQ(Datasets[m].matrix.size(), expected[m].positions.size());
    for (std::size_t p = 0; p < expected[m].positions.size(); ++p) {
      const auto& v = expected[m].positions[p];
      const double total = v[0] + v[1] + v[2] + v[3];
      for (std::size_t b = 0; b < 4; ++b) EXPECT_NEAR(Datasets[m].matrix[p][b], v[b] / total, 1e-6) << p;
    }
  }
}

}  // namespace korvelan::testing
