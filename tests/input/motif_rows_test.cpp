// How values are read in every layout: numbers as written (exponent notation included), the leading
// number of digits and points, and a value that is no number, which costs its motif and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "input/collection_readers.h"
#include "input/input.h"
#include "input/readers.h"
#include "input_helpers.h"

namespace korvelan {
namespace {

using testing::CerrCapture;
using testing::CollectionRun;
using testing::InputRun;

TEST(NumberReading, TokensReadAsWrittenOrNotAtAll) {
  using R = Number::Reading;
  const struct {
    const char* token;
    R reading;
    double value;
  } cases[] = {
      {"12", R::AsWritten, 12},
      {"0.25", R::AsWritten, 0.25},
      {".5", R::AsWritten, 0.5},
      {"5.", R::AsWritten, 5},
      {"-1", R::AsWritten, -1},
      {"+2", R::AsWritten, 2},
      {"5e-06", R::AsWritten, 5e-06},
      {"1.2E-3", R::AsWritten, 1.2e-3},
      {"1.2e+01", R::AsWritten, 12},
      {"5E-3", R::AsWritten, 0.005},
      {"-.5e1", R::AsWritten, -5},
      {"1.5.5", R::Leading, 1.5},
      {"2..5", R::Leading, 2},
      {".", R::None, 0},
      {"NaN", R::None, 0},
      {"nan", R::None, 0},
      {"inf", R::None, 0},
      {"-Infinity", R::None, 0},
      {"NA", R::None, 0},
      {"x", R::None, 0},
      {"0,25", R::None, 0},
      {"2x", R::None, 0},
      {"1e", R::None, 0},
      {"1e-", R::None, 0},
      {"e5", R::None, 0},
      {"0x10", R::None, 0},
      {"-", R::None, 0},
      {"1.5e3.2", R::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const Number number = readNumber(c.token);
    EXPECT_EQ(number.reading, c.reading);
    if (c.reading != R::None) {
      EXPECT_DOUBLE_EQ(number.value, c.value);
    }
  }
  // Too large for a double: a number still, read as infinity (its position then reads even).
  EXPECT_EQ(readNumber("1e999").reading, R::AsWritten);
  EXPECT_TRUE(std::isinf(readNumber("1e999").value));
}

// Reads one input file; the error stream with the file's path written as F.
struct Reading {
  std::vector<data> motifs;
  std::string errors;
};
Reading readFileText(const std::string& content) {
  InputRun run;
  run.add("m.txt", content);
  Reading reading;
  CerrCapture err;
  run.read();
  reading.motifs = Datasets;
  reading.errors = err.text();
  const std::string path = run.path() + "m.txt";
  for (std::size_t at; (at = reading.errors.find(path)) != std::string::npos;)
    reading.errors.replace(at, path.size(), "F");
  return reading;
}

void expectSameMotifs(const std::vector<data>& actual, const std::vector<data>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].motifName, expected[i].motifName);
    ASSERT_EQ(actual[i].matrix.size(), expected[i].matrix.size()) << expected[i].motifName;
    for (std::size_t r = 0; r < expected[i].matrix.size(); ++r)
      for (std::size_t b = 0; b < 4; ++b)
        EXPECT_DOUBLE_EQ(actual[i].matrix[r][b], expected[i].matrix[r][b])
            << expected[i].motifName << " position " << r + 1 << " base " << b;
  }
}

// Each layout written with values in exponent notation reads, without a word, as the same file
// written with plain decimals: the values are read, not their digits joined or their lines skipped.
TEST(NumberReading, ExponentNotationReadsAsItsValueInEveryLayout) {
  const struct {
    const char* layout;
    std::string withExponents, plain;
  } cases[] = {
      {"TRANSFAC",
       "ID  e\nXX\nP0 A C G T\n01 1e-05 5 0 0 N\n02 5E-3 1 1.2e+01 0 G\n03 1 1 1 1\n04 0 0 0 1E0 T\nXX\n//\n",
       "ID  e\nXX\nP0 A C G T\n01 0.00001 5 0 0 N\n02 0.005 1 12 0 G\n03 1 1 1 1\n04 0 0 0 1 T\nXX\n//\n"},
      {"JASPAR: 1e-05 is no 105, so the first position's top base is C",
       ">MA1 X\nA [ 1e-05 10 5E-3 1 ]\nC [ 5 0 1 1.2e+01 ]\nG [ 0 5 0 0 ]\nT [ 0 0 0 0 ]\n",
       ">MA1 X\nA [ 0.00001 10 0.005 1 ]\nC [ 5 0 1 12 ]\nG [ 0 5 0 0 ]\nT [ 0 0 0 0 ]\n"},
      {"MEME",
       "crp\nBL MOTIF crp\n//\nletter-probability matrix:\n"
       "1 0 0 0\n5e-06 0.5 0.25 0.249995\n0 1.2E-3 0.9988 0\n0 0 0 1\n",
       "crp\nBL MOTIF crp\n//\nletter-probability matrix:\n"
       "1 0 0 0\n0.000005 0.5 0.25 0.249995\n0 0.0012 0.9988 0\n0 0 0 1\n"},
      {"raw PSSM (a header over rows)",
       ">r\n5e-06 0.5 0.25 0.249995\n1.2E-3 0.9988 0 0\n1e+00 0 0 0\n0 0 2.5e-1 7.5e-1\n",
       ">r\n0.000005 0.5 0.25 0.249995\n0.0012 0.9988 0 0\n1 0 0 0\n0 0 0.25 0.75\n"},
      {"matrix by row", "1 2.5e-1 0 3\n0 1e0 0 1\n0 0 1E+0 0\n5e-06 0 0 1\n",
       "1 0.25 0 3\n0 1 0 1\n0 0 1 0\n0.000005 0 0 1\n"},
      {"matrix by column", "1 0 0 0\n5e-06 1 0 0\n0 1.2e+01 0 1\n0 0 1E-3 0\n0 0 0 1\n",
       "1 0 0 0\n0.000005 1 0 0\n0 12 0 1\n0 0 0.001 0\n0 0 0 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const Reading written = readFileText(c.withExponents + "\n");
    const Reading plain = readFileText(c.plain + "\n");
    ASSERT_EQ(plain.motifs.size(), 1u);
    EXPECT_GE(plain.motifs[0].matrix.size(), 4u);
    expectSameMotifs(written.motifs, plain.motifs);
    EXPECT_EQ(written.errors, "");
  }
  EXPECT_EQ(readFileText(cases[1].withExponents + "\n").motifs.at(0).consensus.substr(0, 1), "C");
}

// The motifs part of the input listing: after "Input Motifs" and its empty line.
std::string listedMotifs() {
  testing::TempDir out;
  outputPath = out.path();
  jobID = "J_x_";
  writeMotifInput();
  const std::string listing = testing::readFile(out.path() + "J_x_input_motifs.txt");
  const std::string start = "Input Motifs\n\n";
  return listing.substr(listing.find(start) + start.size());
}

// A motif as the listing shows it, numbered `id` in dataset 1.
std::string listed(int id, const std::string& name, const motifMatrix& rows) {
  std::string text = "Dataset #: 1\tMotif ID: " + std::to_string(id) + "\tMotif name: " + name + "\n\n";
  for (const auto& row : rows) {
    for (double value : row) {
      char cell[32];
      std::snprintf(cell, sizeof cell, "%f\t", value);
      text += cell;
    }
    text += "\n";
  }
  return text + "\n\n";
}

const motifMatrix kAcgt = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
const std::string kAcgtRows = "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
const std::string kAcgtJaspar = "A [ 1 0 0 0 ]\nC [ 0 1 0 0 ]\nG [ 0 0 1 0 ]\nT [ 0 0 0 1 ]\n";

// A value that is no number (a letter, NA, NaN, inf, a decimal comma) in any layout: its block gives
// no motif, said with its lines, the value and the value's line; the motifs before and after it are
// read whole, numbered without a gap, and no motif is read with a position left out.
TEST(NumberReading, ValueThatIsNoNumberCostsItsMotifOnly) {
  const std::string gave = " gave no motif: the value ";
  const struct {
    const char* what;
    std::string content;
    std::string listing;
    std::string errors;
  } cases[] = {
      {"a header over rows with a letter",
       ">bad\n1 0 0 0\n0 1 x 0\n0 0 1 0\n0 0 0 1\n\n>next\n" + kAcgtRows + "\n", listed(1, "next", kAcgt),
       "Warning: lines 1 to 5 of F" + gave + "\"x\" on line 3 is not a number.\n"},
      {"a header over rows with NA, between two motifs",
       ">first\n" + kAcgtRows +
           "\n>bad\n0.1 0.2 0.3 0.4\nNA NA NA NA\n0.1 0.2 0.3 0.4\n0.1 0.2 0.3 0.4\n\n>next\n" + kAcgtRows +
           "\n",
       listed(1, "first", kAcgt) + listed(2, "next", kAcgt),
       "Warning: lines 7 to 11 of F" + gave + "\"NA\" on line 9 is not a number.\n"},
      {"a header over rows with a decimal comma",
       ">bad\n0.25 0.25 0.25 0.25\n0,25 0,25 0,25 0,25\n1 0 0 0\n0 1 0 0\n\n>next\n" + kAcgtRows + "\n",
       listed(1, "next", kAcgt),
       "Warning: lines 1 to 5 of F" + gave +
           "\"0,25\" on line 3 is not a number; write decimals with a point.\n"},
      {"JASPAR with NaN: no values move up a position",
       ">MA1 bad\nA [ 1 NaN 0 0 ]\nC [ 0 1 0 0 ]\nG [ 0 0 1 0 ]\nT [ 0 0 0 1 ]\n\n>MA2 next\n" + kAcgtJaspar +
           "\n",
       listed(1, "MA2", kAcgt), "Warning: lines 1 to 5 of F" + gave + "\"NaN\" on line 2 is not a number.\n"},
      {"TRANSFAC with NA on a position line",
       "ID  bad\nXX\nP0 A C G T\n01 1 0 0 0 A\n02 0 NA 0 0 C\n03 0 0 1 0 G\n04 0 0 0 1 T\nXX\n//\n\n"
       "ID  next\nXX\nP0 A C G T\n01 1 0 0 0 A\n02 0 1 0 0 C\n03 0 0 1 0 G\n04 0 0 0 1 T\nXX\n//\n\n",
       listed(1, "next", kAcgt), "Warning: lines 1 to 9 of F" + gave + "\"NA\" on line 5 is not a number.\n"},
      {"MEME with nan",
       "crp\nBL MOTIF crp\n//\nletter-probability matrix:\n1 0 0 0\n0 1 0 0\nnan 0 1 0\n0 0 0 1\n\n>next\n" +
           kAcgtRows + "\n",
       listed(1, "next", kAcgt),
       "Warning: lines 1 to 8 of F" + gave + "\"nan\" on line 7 is not a number.\n"},
      {"a matrix by row with a letter", "1 0 0 0\n0 1 0 0\n0 0 1 G\n0 0 0 1\n\n>next\n" + kAcgtRows + "\n",
       listed(1, "next", kAcgt), "Warning: lines 1 to 4 of F" + gave + "\"G\" on line 3 is not a number.\n"},
      {"a matrix by column with inf", "1 0 0 0\n0 1 0 0\n0 inf 1 0\n\n>next\n" + kAcgtRows + "\n",
       listed(1, "next", kAcgt),
       "Warning: lines 1 to 3 of F" + gave + "\"inf\" on line 3 is not a number.\n"},
      {"a block joined to waiting lines, the whole taken by a layout that then meets a letter",
       "1 2 3 4\n5 6 7 8\n1 1 1 1\n2 2 2\n\n3 3 x 3\n\n>next\n" + kAcgtRows + "\n", listed(1, "next", kAcgt),
       "Warning: lines 1 to 4 of F fit no layout by themselves; the following block (line 6) was joined to "
       "them, and the whole, taken by the matrix by column layout, gave no motif.\n"
       "Warning: lines 1 to 6 of F gave no motif: line 4 holds 3 values where a position needs 4; no position "
       "is read with a value left out or moved.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = readFileText(c.content);
    EXPECT_EQ(listedMotifs(), c.listing);
    EXPECT_EQ(reading.errors, c.errors);
  }
}

// In a collection, a block holding a value that is no number gives no record and takes no number.
TEST(NumberReading, CollectionMotifWithNoNumberGivesNoRecord) {
  CollectionRun run;
  DBName = "jasparVertebrates";
  run.write("databases/jaspar/jaspar_pfm_vertebrates.txt",
            ">MA1 first\n" + kAcgtJaspar +
                "\n>MA2 bad\nA [ 1 0 NA 0 ]\nC [ 0 1 0 0 ]\n"
                "G [ 0 0 1 0 ]\nT [ 0 0 0 1 ]\n\n>MA3 third\n" +
                kAcgtJaspar + "\n");
  CerrCapture err;
  readJasparDatabase();
  ASSERT_EQ(DatabaseDatasets.size(), 2u);
  EXPECT_EQ(DatabaseDatasets[0].motifName, "first");
  EXPECT_EQ(DatabaseDatasets[1].motifName, "third");
  EXPECT_EQ(DatabaseDatasets[1].motifID, 2);
  EXPECT_EQ(DatabaseDatasets[1].motifNumInFile, 2);
  EXPECT_EQ(DatabaseDatasets[1].matrix, kAcgt);
  EXPECT_EQ(err.text(), "Warning: lines 7 to 11 of " + run.cwd() +
                            "/databases/jaspar/jaspar_pfm_vertebrates.txt gave no motif: the value \"NA\" on "
                            "line 8 is not a number.\n");
}

// A value as %g writes it.
std::string g(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The JASPAR vertebrates file, read as input, with its values written as %g writes them (counts
// scaled to 1e-7, so most come out in exponent notation), and as a header over rows of frequencies
// in %g (with a pseudo-frequency, so the zeros come out as 1e-05 and 9.9996e-06), with and without
// empty lines between the motifs: the same motifs, names, lengths and values, to the rounding of %g.
TEST(NumberReading, RealJasparFileWrittenInGNotation) {
  const std::string shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "no shared data folder beside the project (../shared/data)";
  const std::string path = shared + "/databases/jaspar/jaspar_pfm_vertebrates.txt";
  if (!testing::fileExists(path)) GTEST_SKIP() << "no " << path;
  const std::string text = testing::readFile(path);
  const Reading original = readFileText(text);
  ASSERT_EQ(original.motifs.size(), 519u);

  // Every count, inside the brackets, scaled and written by %g.
  std::string scaled;
  const std::regex count("\\b[0-9]+\\b");
  for (const std::string& line : testing::splitLines(text)) {
    if (line.empty() || line[0] == '>') {
      scaled += line + "\n";
      continue;
    }
    const std::size_t open = line.find('[');
    std::string values = line.substr(open);
    std::string rewritten;
    std::sregex_iterator it(values.begin(), values.end(), count), end;
    std::size_t at = 0;
    for (; it != end; ++it) {
      rewritten += values.substr(at, it->position() - at) + g(std::stod(it->str()) * 1e-7);
      at = it->position() + it->length();
    }
    scaled += line.substr(0, open) + rewritten + values.substr(at) + "\n";
  }
  ASSERT_NE(scaled.find("e-05"), std::string::npos);
  const Reading jaspar = readFileText(scaled);
  EXPECT_EQ(jaspar.errors, "");

  // The same rows with and without an empty line after each motif: a header after rows in %g starts
  // the next motif as one after plain decimals does.
  std::string rows, underEachOther;
  for (const data& motif : original.motifs) {
    std::string text = ">" + motif.motifName + "\n";
    for (const auto& row : motif.matrix)
      text += g((row[0] + 1e-5) / (1 + 4e-5)) + " " + g((row[1] + 1e-5) / (1 + 4e-5)) + " " +
              g((row[2] + 1e-5) / (1 + 4e-5)) + " " + g((row[3] + 1e-5) / (1 + 4e-5)) + "\n";
    rows += text + "\n";
    underEachOther += text;
  }
  ASSERT_NE(rows.find("e-06"), std::string::npos);
  const Reading headed = readFileText(rows);
  EXPECT_EQ(headed.errors, "");
  const Reading together = readFileText(underEachOther);
  EXPECT_EQ(together.errors, "");

  for (const Reading* reading : {&jaspar, &headed, &together}) {
    SCOPED_TRACE(reading == &jaspar   ? "JASPAR in %g"
                 : reading == &headed ? "header over rows in %g"
                                      : "header over rows in %g, without empty lines");
    ASSERT_EQ(reading->motifs.size(), original.motifs.size());
    for (std::size_t i = 0; i < original.motifs.size(); ++i) {
      const data& want = original.motifs[i];
      const data& got = reading->motifs[i];
      EXPECT_EQ(got.motifName, want.motifName);
      ASSERT_EQ(got.matrix.size(), want.matrix.size()) << want.motifName;
      const double within = reading == &jaspar ? 1e-12 : 3e-5;  // %g keeps six digits of a frequency
      for (std::size_t r = 0; r < want.matrix.size(); ++r)
        for (std::size_t b = 0; b < 4; ++b)
          EXPECT_NEAR(got.matrix[r][b], want.matrix[r][b], within) << want.motifName << " position " << r + 1;
    }
  }
}

}  // namespace
}  // namespace korvelan
