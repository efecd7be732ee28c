// Motif files laid out as the field's collections publish them read as written: motifs one under the
// other without empty lines (a ">" line starts the next motif once the lines before it hold values),
// JASPAR with letters, with and without brackets, JASPAR's plain matrices, and ">name" over one row of
// four values per position under a header of one field or two. Each file is checked against the name,
// the positions and the values of every motif in it; sites in FASTA form stay one block.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/globals.h"
#include "input_helpers.h"

namespace korvelan {
namespace {

using testing::readWithNotes;

// A motif as the test expects it: its name and its values per position, as written (counts or
// frequencies, A, C, G, T).
using Expected = testing::WrittenMotif;
using testing::expectMotifs;

// Three motifs of the JASPAR collection, in their counts.
const std::vector<Expected> kCounts = {
    {"MA0004.1", {{4, 16, 0, 0}, {19, 0, 1, 0}, {0, 20, 0, 0}, {0, 0, 20, 0}, {0, 0, 0, 20}, {0, 0, 20, 0}}},
    {"MA0006.1", {{3, 8, 2, 11}, {0, 0, 23, 1}, {0, 23, 0, 1}, {0, 0, 23, 1}, {0, 0, 0, 24}, {0, 0, 24, 0}}},
    {"MA0019.1", {{0, 0, 2, 10}, {0, 0, 0, 12}, {12, 0, 0, 0}, {12, 0, 0, 0}, {0, 0, 0, 12}}},
};
const char* const kNames[] = {"Arnt", "Ahr::Arnt", "Ddit3::Cebpa"};

// The motifs of kCounts written as JASPAR blocks: `line` writes base b's values (a list of numbers).
template <class Line>
std::string jasparFile(const Line& line, const std::string& between) {
  std::string file;
  for (std::size_t m = 0; m < kCounts.size(); ++m) {
    file += ">" + kCounts[m].name + " " + kNames[m] + "\n";
    for (int b = 0; b < 4; ++b) {
      std::string values;
      for (const auto& position : kCounts[m].positions)
        values += " " + std::to_string(static_cast<int>(position[b]));
      file += line(b, values) + "\n";
    }
    file += between;
  }
  return file;
}

// The same motifs as frequencies, one row of four per position, under `header(m)`.
template <class Header>
std::string rowsFile(const Header& header) {
  std::string file;
  for (std::size_t m = 0; m < kCounts.size(); ++m) {
    file += header(m) + "\n";
    for (const auto& position : kCounts[m].positions) {
      const double total = position[0] + position[1] + position[2] + position[3];
      for (int b = 0; b < 4; ++b) file += (b ? "\t" : "") + std::to_string(position[b] / total);
      file += "\n";
    }
  }
  return file;
}

TEST(PublishedLayouts, EachMotifIsReadAsWritten) {
  const auto letters = [](int b, const std::string& values) {
    return std::string(1, "ACGT"[b]) + " " + values;
  };
  const auto brackets = [](int b, const std::string& values) {
    return std::string(1, "ACGT"[b]) + "  [" + values + " ]";
  };
  const auto plain = [](int, const std::string& values) { return values.substr(1); };
  const struct {
    const char* what;
    std::string file;
  } files[] = {
      {"JASPAR with letters and brackets, without empty lines (as Biopython writes it)",
       jasparFile(brackets, "")},
      {"JASPAR with letters only, without empty lines", jasparFile(letters, "")},
      {"JASPAR with letters and brackets, with empty lines", jasparFile(brackets, "\n")},
      {"JASPAR's plain matrices, without empty lines", jasparFile(plain, "")},
      {"JASPAR's plain matrices, with empty lines", jasparFile(plain, "\n")},
      {"JASPAR's plain matrices, with Windows line ends",
       [&] {
         std::string text = jasparFile(plain, "\n");
         for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
           text.insert(at, "\r");
         return text;
       }()},
      {"\">name\" over rows of four frequencies, without empty lines",
       rowsFile([](std::size_t m) { return ">" + kCounts[m].name; })},
      {"\">name description\" over rows of four frequencies, without empty lines",
       rowsFile([](std::size_t m) { return ">" + kCounts[m].name + "\t" + kNames[m]; })},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    const testing::NotedReading reading = readWithNotes(f.file);
    EXPECT_EQ(reading.notes, std::vector<std::string>{});
    expectMotifs(kCounts);  // each named by its header's first field, without the ">"
  }
}

// Rows of four values under a header of one field, or a ">" header of two, are one position each, even
// when there are four of them; the same four rows under a two-field header without ">" are JASPAR's A,
// C, G and T (the header's first letter kept: only a mark that is no letter or digit is dropped).
TEST(PublishedLayouts, FourRowsOfFourValues) {
  const std::string rows = "1 2 3 4\n0 0 0 1\n5 0 0 5\n0 8 0 2\n";
  readWithNotes(">m\n" + rows);
  expectMotifs({{"m", {{1, 2, 3, 4}, {0, 0, 0, 1}, {5, 0, 0, 5}, {0, 8, 0, 2}}}});
  readWithNotes(">m described\n" + rows);
  expectMotifs({{"m", {{1, 2, 3, 4}, {0, 0, 0, 1}, {5, 0, 0, 5}, {0, 8, 0, 2}}}});
  readWithNotes("Xm described\n" + rows);
  expectMotifs({{"Xm", {{1, 0, 5, 0}, {2, 0, 0, 8}, {3, 0, 0, 0}, {4, 1, 5, 2}}}});
}

// Sites in FASTA form (a header over each sequence) hold no values: they stay one block, which no
// layout takes, as before; so do headers over words that are not values.
TEST(PublishedLayouts, FastaSitesStayOneBlock) {
  const testing::NotedReading sites = readWithNotes(">site1\nCACGTG\n>site2\nCACGTG\n>site3\nCATGTG\n");
  EXPECT_EQ(sites.motifs, std::vector<std::string>{});
  EXPECT_EQ(sites.notes,
            (std::vector<std::string>{
                "Warning: lines 1 to 6 of F gave no motif: no input layout takes them (see \"How the "
                "layout is found\" in docs/input-files.md).",
                "Warning: F gave no motif."}));
  // A header after values starts the next motif; one after words does not.
  const testing::NotedReading mixed = readWithNotes(">a\nACGT\n>b\n1 2 3 4\n2 2 2 2\n>c\nACGT\n");
  EXPECT_EQ(mixed.motifs, std::vector<std::string>{"c/4"});
}

}  // namespace
}  // namespace korvelan
