// The field's motif files as their collections and tools publish them (../shared/data/published) read
// exactly: every motif's name, number of positions and values are checked against a reading of the file
// made here, by a few lines that know each file's layout and nothing of the program's reader.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "input_helpers.h"

namespace korvelan {
namespace {

// A motif as written: its name and its values per position (A, C, G, T), before normalising.
using Written = testing::WrittenMotif;
using Lines = std::vector<std::string>;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::array<double, 4> four(const std::vector<std::string>& w, std::size_t from) {
  return {std::stod(w.at(from)), std::stod(w.at(from + 1)), std::stod(w.at(from + 2)), std::stod(w.at(from + 3))};
}

// ">name" headers (the first word, without ">") over rows of four values, `skip` words before them; "#"
// lines are comments. `name` takes the header line and gives the motif's name.
template <class Name>
std::vector<Written> headedRows(const Lines& lines, std::size_t skip, const Name& name) {
  std::vector<Written> motifs;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '>') {
      motifs.push_back({name(line), {}});
      continue;
    }
    motifs.back().positions.push_back(four(words(line), skip));
  }
  return motifs;
}
std::string firstWord(const std::string& header) {
  return words(header.substr(1)).at(0);
}

// JASPAR rows "A [ 1 2 ]" (RSAT) or UniPROBE's "A:\t0.1\t0.2" under a name line: one row per base.
std::vector<Written> baseRows(const Lines& lines) {
  std::vector<Written> motifs;
  std::vector<std::vector<double>> bases;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const bool row = std::string("ACGT").find(line[0]) != std::string::npos && line.size() > 1 &&
                     (line[1] == ':' || line[1] == ' ' || line[1] == '\t');
    if (!row) {
      motifs.push_back({line[0] == '>' ? firstWord(line) : words(line).at(0), {}});
      bases.clear();
      continue;
    }
    std::string values = line.substr(2);
    for (char& ch : values)
      if (ch == '[' || ch == ']') ch = ' ';
    bases.emplace_back();
    for (const std::string& w : words(values)) bases.back().push_back(std::stod(w));
    if (bases.size() == 4)
      for (std::size_t p = 0; p < bases[0].size(); ++p)
        motifs.back().positions.push_back({bases[0][p], bases[1][p], bases[2][p], bases[3][p]});
  }
  return motifs;
}

// TRANSFAC records ended by "//": the name is the second word of the record's first line, each line
// starting with a position number a position; `afterHead` skips the table head up to the first "//".
std::vector<Written> transfacRecords(const Lines& lines, bool afterHead) {
  std::vector<Written> motifs;
  bool open = false, head = afterHead;
  for (const std::string& line : lines) {
    if (head) {
      head = line != "//";
      continue;
    }
    if (line == "//") {
      open = false;
      continue;
    }
    const std::vector<std::string> w = words(line);
    if (!open) {
      motifs.push_back({w.at(1), {}});
      open = true;
    } else if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      motifs.back().positions.push_back(four(w, 1));
    }
  }
  return motifs;
}

// MEME: "MOTIF name", then the rows right under its first "letter-probability" line.
std::vector<Written> memeMotifs(const Lines& lines) {
  std::vector<Written> motifs;
  bool rows = false, read = false;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words(line);
    if (!w.empty() && w[0] == "MOTIF") {
      motifs.push_back({w.at(1), {}});
      read = rows = false;
      continue;
    }
    if (!w.empty() && w[0].starts_with("letter-probability") && !read) {
      rows = read = true;
      continue;
    }
    if (rows && w.size() == 4 && std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      motifs.back().positions.push_back(four(w, 0));
      continue;
    }
    rows = false;
  }
  return motifs;
}

std::string homerName(const std::string& header) {
  const std::size_t tab = header.find('\t');
  std::string name = header.substr(tab + 1, header.find('\t', tab + 1) - tab - 1);
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name;
}

struct PublishedFile {
  const char* file;
  std::size_t motifs;  // as SOURCES.md says: the opening three, or the whole file
  std::vector<Written> (*written)(const Lines& lines);
};

const PublishedFile kFiles[] = {
    {"gimmemotifs_JASPAR2020_vertebrates.pfm", 3, [](const Lines& l) { return headedRows(l, 0, firstWord); }},
    {"gimmemotifs_HOCOMOCOv11_HUMAN.pfm", 3, [](const Lines& l) { return headedRows(l, 0, firstWord); }},
    {"gimmemotifs_ENCODE.pfm", 3, [](const Lines& l) { return headedRows(l, 1, firstWord); }},
    {"gimmemotifs_vertebrate_v5.0.pfm", 3, [](const Lines& l) { return headedRows(l, 0, firstWord); }},
    {"gimmemotifs_IMAGE.pfm", 3, [](const Lines& l) { return headedRows(l, 0, firstWord); }},
    {"homer_known.motifs", 3, [](const Lines& l) { return headedRows(l, 0, homerName); }},
    {"rsat_JASPAR2020_vertebrates.tf", 3, [](const Lines& l) { return transfacRecords(l, false); }},
    {"rsat_JASPAR2016_pfm_vertebrates.txt", 3, baseRows},
    {"uniprobe_minimal.txt", 2, baseRows},
    {"meme_minimal.meme", 3, memeMotifs},
    {"meme_full_output.txt", 3, memeMotifs},
    {"transfac_matrix_table.dat", 2, [](const Lines& l) { return transfacRecords(l, true); }},
};

TEST(PublishedFiles, EachReadsExactly) {
  const std::string shared = testing::sharedDataDir();
  const std::string folder = shared + "/published/";
  if (shared.empty() || !testing::fileExists(folder + "SOURCES.md"))
    GTEST_SKIP() << "the published files are not in " << folder;
  for (const PublishedFile& f : kFiles) {
    SCOPED_TRACE(f.file);
    Lines lines = testing::splitLines(testing::readFile(folder + f.file));
    for (std::string& line : lines)
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::vector<Written> expected = f.written(lines);
    ASSERT_EQ(expected.size(), f.motifs);

    resetGlobals();
    inputPath = folder;
    FileNameType.push_back(fileNameAndType{f.file, 10, 0, 1});
    testing::CerrCapture err;
    readInput(FileNameType);
    for (const std::string& note : testing::splitLines(err.text()))
      EXPECT_EQ(note.find("gave no motif"), std::string::npos) << note;

    testing::expectMotifs(expected);
  }
}

}  // namespace
}  // namespace korvelan
