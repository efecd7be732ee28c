// A broken motif costs only itself: a JASPAR motif missing one of its four lines and one with N written
// for G each give no motif wherever they stand in the file (a comment line is passed over), the motifs around them are
// read, and the one note on the broken lines names them, why no layout takes them, and the motif read
// after them. The listing is checked by its names and lengths, as the count alone looked right before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input_helpers.h"

namespace korvelan {
namespace {

using testing::readWithNotes;

// JASPAR motif k (1-based) of five positions, in the layout's five lines.
std::string motif(int k) {
  const std::string v = std::to_string(k);
  return ">MA" + v + ".1 F" + v + "\nA [ " + v + " 0 0 9 1 ]\nC [ 0 " + v + " 0 0 1 ]\nG [ 0 0 " + v +
         " 0 1 ]\nT [ 9 0 0 " + v + " 1 ]\n";
}

// The lines of the motif with one of its lines dropped (`drop`, 1-based) or its G line written under N.
std::string withoutLine(const std::string& text, int drop) {
  std::vector<std::string> lines = testing::splitLines(text);
  lines.erase(lines.begin() + drop - 1);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}
std::string nForG(std::string text) {
  text[text.find("\nG") + 1] = 'N';
  return text;
}

const std::string kNext = " The next block was read on its own, as the motif ";
// A comment line is passed over, said as such.
const std::string kComment = "comment";
const std::string kLooksNearJaspar =
    "; they look like a JASPAR motif without the four lines A, C, G and T: write its header over the lines "
    "A, C, G and T, one each, in this order.";

TEST(BrokenMotifs, EachCostsOnlyItselfFirstInTheMiddleAndLast) {
  const struct {
    const char* what;
    std::string broken;  // the lines put in place of motif 2 of 3, or before or after them
    std::size_t lines;   // how many lines they are
    std::string why;     // why no layout takes them, as the note says it
    bool replaces;       // they stand for a motif of the file, which is then missing
  } slips[] = {
      {"a two-word comment line", "# vertebrates\n", 1, kComment, false},
      {"a JASPAR motif missing its G line", withoutLine(motif(9), 4), 4, kLooksNearJaspar, true},
      {"a JASPAR motif missing its A line", withoutLine(motif(9), 2), 4, kLooksNearJaspar, true},
      {"a JASPAR motif with N for G", nForG(motif(9)), 5, kLooksNearJaspar, true},
  };
  for (const auto& slip : slips) {
    for (const int at : {0, 1, 3}) {  // before motif 1, in place of or before motif 2, after motif 3
      SCOPED_TRACE(std::string(slip.what) + " at " + std::to_string(at));
      std::string file;
      std::vector<std::string> names;
      std::size_t line = 1, brokenLine = 0;
      std::string next;
      for (int k = 1; k <= 4; ++k) {
        if (k - 1 == at) {
          brokenLine = line;
          file += slip.broken + "\n";
          line += slip.lines + 1;
          if (slip.replaces && k == 2) continue;  // the broken motif stands in for motif 2
        }
        if (k == 4) break;
        if (brokenLine != 0 && next.empty()) next = "MA" + std::to_string(k) + ".1";
        file += motif(k) + "\n";
        line += 6;
        names.push_back("MA" + std::to_string(k) + ".1/5");
      }
      const testing::NotedReading reading = readWithNotes(file);
      EXPECT_EQ(reading.motifs, names);
      const std::string where = slip.lines == 1 ? "line " + std::to_string(brokenLine)
                                                : "lines " + std::to_string(brokenLine) + " to " +
                                                      std::to_string(brokenLine + slip.lines - 1);
      std::string why = slip.why;
      if (const auto they = why.find("they look"); slip.lines == 1 && they != std::string::npos)
        why.replace(they, 9, "it looks");
      const std::string them = slip.lines == 1 ? "it" : "them";
      if (slip.why == kComment) {
        EXPECT_EQ(reading.notes, std::vector<std::string>{"Warning: " + where +
                                                          " of F was passed over: a comment line (starting with "
                                                          "\"#\")."});
        continue;
      }
      EXPECT_EQ(reading.notes,
                std::vector<std::string>{"Warning: " + where + " of F gave no motif: no input layout takes " +
                                         them + why + (next.empty() ? "" : kNext + "\"" + next + "\".")});
    }
  }
}

// Joins that read with positions stay joined: a TRANSFAC record cut by an empty line between XX and P0,
// and a header over one row that the rows after an empty line complete.
TEST(BrokenMotifs, JoinsThatReadWithPositionsStay) {
  const testing::NotedReading transfac = readWithNotes(
      "AC  M00001\nXX\nID  V$MYOD_01\nXX\n\nP0 A C G T\n01 1 2 2 0 S\n02 2 1 2 0 R\n03 3 0 1 1 A\n"
      "04 0 5 0 0 C\nXX\n//\n\n" +
      motif(1));
  EXPECT_EQ(transfac.motifs, (std::vector<std::string>{"M00001/4", "MA1.1/5"}));
  const testing::NotedReading pssm = readWithNotes(">M1\n3 0 5 2\n\n0 10 0 0\n1 1 1 7\n0.5 0.5 0 0\n\n");
  EXPECT_EQ(pssm.motifs, std::vector<std::string>{"M1/4"});
  EXPECT_EQ(pssm.notes, std::vector<std::string>{});
}

// A whole that a layout takes but whose reader meets a value that is no number gives no motif, so it
// holds no position either: the lines that wait give way to the next block, which reads with positions
// (the matrix by column the whole was taken as would have given nothing).
TEST(BrokenMotifs, ValueThatIsNoNumberInAJoin) {
  const testing::NotedReading reading =
      readWithNotes("1 2 3\nNaN 2 3 4\n1 2 3\n1 2 3\n\n>m\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n\n");
  EXPECT_EQ(reading.motifs, std::vector<std::string>{"m/4"});
  EXPECT_EQ(reading.notes,
            std::vector<std::string>{
                "Warning: lines 1 to 4 of F gave no motif: no input layout takes them (see \"How "
                "the layout is found\" in docs/input-files.md)." +
                kNext + "\"m\"."});
}

// Lines that give way leave the hold flag as it stood when the next block came: a matrix by row sets it,
// a comment that waits and gives way to a JASPAR motif leaves it, and a lone header then heads the rows
// after it.
TEST(BrokenMotifs, HoldFlagIsTheOneBeforeTheJoin) {
  const testing::NotedReading reading =
      readWithNotes("1 2\n3 4\n5 6\n7 8\n\n# rows\n\n" + motif(1) + "\n>X\n\n3 0 5 2\n0 10 0 0\n\n");
  EXPECT_EQ(reading.motifs, (std::vector<std::string>{"NA/2", "MA1.1/5", "X/2"}));
}

// JASPAR's vertebrate collection read as input, with those slips put in (a comment line at the top, a
// motif missing its G line in the middle, one with N for G, and the last missing its T line): every
// other motif is read, with the names and lengths the clean file gives.
TEST(BrokenMotifs, RealJasparFileWithSlips) {
  const std::string shared = testing::sharedDataDir();
  const std::string path = shared + "/databases/jaspar/jaspar_pfm_vertebrates.txt";
  if (shared.empty() || !testing::fileExists(path)) GTEST_SKIP() << "the JASPAR collection files are absent";
  const std::string clean = testing::readFile(path);
  const testing::NotedReading cleanReading = readWithNotes(clean);
  ASSERT_EQ(cleanReading.motifs.size(), 519u);

  std::vector<std::string> lines = testing::splitLines(clean);
  // Motif i starts at line 6 * i (0-based), as every motif of the file is five lines and an empty one.
  const auto lineOf = [&](std::size_t i, char base) {
    std::size_t at = 6 * i;
    while (lines[at][0] != base) ++at;
    return at;
  };
  ASSERT_EQ(lines[6 * 518][0], '>');
  lines[lineOf(300, 'G')][0] = 'N';
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lineOf(518, 'T')));
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lineOf(100, 'G')));
  std::string broken = "# vertebrates\n\n";
  for (const std::string& line : lines) broken += line + "\n";
  const testing::NotedReading reading = readWithNotes(broken);

  std::vector<std::string> expected = cleanReading.motifs;
  expected.erase(expected.begin() + 518);
  expected.erase(expected.begin() + 300);
  expected.erase(expected.begin() + 100);
  EXPECT_EQ(reading.motifs, expected);
  ASSERT_EQ(reading.notes.size(), 4u);
  EXPECT_EQ(reading.notes[3], "Warning: line 1 of F was passed over: a comment line (starting with \"#\").");
}

}  // namespace
}  // namespace korvelan

namespace korvelan {
namespace {

// The everyday slips of the field's files: each loses only the broken motif, and the first note names the
// broken line; the motifs around it are read with their names and lengths. Slips that lose nothing (a
// value too large or too small for a number, exponent notation, a header over one position, a motif of
// four rows of four) are read as written and said where something was read otherwise.
TEST(BrokenMotifs, EachSlipLosesOnlyItsMotifAndNamesItsLine) {
  const std::string rows5 = "1 2 3 4\n4 3 2 1\n1 1 1 1\n9 0 0 1\n0 0 9 1\n";
  const struct {
    const char* what;
    std::string file;
    std::vector<std::string> motifs;
    std::string firstNote;  // a part of the first note
  } slips[] = {
      {"a plain JASPAR row one value short, without empty lines (once joined with its neighbour)",
       ">a\n1 2 3 4 5\n5 4 3 2 1\n1 1 1 1 1\n0 0 9 9 0\n>b\n1 2 3 4 5\n5 4 3 2\n1 1 1 1 1\n0 0 9 9 0\n"
       ">c\n1 2 3 4 5\n5 4 3 2 1\n1 1 1 1 1\n0 0 9 9 0\n",
       {"a/5", "c/5"},
       "lines 6 to 10 of F gave no motif: line 8 holds 4 values where the A line holds 5"},
      {"a TRANSFAC position line of five values and a letter",
       "ID a\nP0 A C G T\n01 1 2 3 4 N\n02 1 2 3 4 N\n03 1 2 3 4 N\n04 1 2 3 4 N\n//\n"
       "ID b\nP0 A C G T\n01 1 2 3 4 N\n02 1 1 1 1 1 N\n03 1 2 3 4 N\n04 1 2 3 4 N\n//\n"
       "ID c\nP0 A C G T\n01 1 2 3 4 N\n02 1 2 3 4 N\n03 1 2 3 4 N\n04 1 2 3 4 N\n//\n",
       {"a/4", "c/4"},
       "lines 8 to 14 of F gave no motif: line 11 holds 5 values where a position needs 4"},
      {"a matrix by column with a short line", rows5 + "\n1 2 3 4\n4 3 2\n1 1 1 1\n9 0 0 1\n0 0 9 1\n\n" + rows5,
       {"NA/5", "NA/5"}, "lines 7 to 11 of F gave no motif: line 8 holds 3 values where a position needs 4"},
      {"a raw PSSM row with a value that is no number", ">a\n" + rows5 + ">b\n1 2 3 4\nNaN 1 1 1\n>c\n" + rows5,
       {"a/5", "c/5"}, "lines 7 to 9 of F gave no motif: the value \"NaN\" on line 9 is not a number"},
      {"a MEME matrix shorter than its w=",
       "MEME version 4\n\nMOTIF a\nletter-probability matrix: alength= 4 w= 2\n0.1 0.2 0.3 0.4\n1 0 0 0\n\n"
       "MOTIF b\nletter-probability matrix: alength= 4 w= 3\n0.1 0.2 0.3 0.4\n1 0 0 0\n\n"
       "MOTIF c\nletter-probability matrix: alength= 4 w= 2\n0.1 0.2 0.3 0.4\n1 0 0 0\n",
       {"a/2", "c/2"},
       "lines 8 to 11 of F gave no motif: the matrix under line 9 holds 2 rows where it says w= 3"},
      {"an Excel CSV export", "A,C,G,T\n0.1,0.2,0.3,0.4\n0.7,0.1,0.1,0.1\n\n>b\n" + rows5, {"b/5"},
       "they look like a file with commas between its fields: replace each comma with a tab"},
      {"a sum too large for a number", ">a\n1e308 1e308 1 0\n" + rows5, {"a/6"},
       "line 2 of F: the values sum past the largest number"},
      {"a value too small for a number", ">a\n1e-400 1 1 1\n" + rows5, {"a/6"},
       "line 2 of F: the value \"1e-400\" is too small for a number; it was read as 0."},
      {"a matrix without a header in %g notation, as numpy's savetxt writes it",
       "5e-06 0.5 0.5 1e-05\n0.25 0.25 0.25 0.25\n1.2E-3 0 0 1\n0 1 0 0\n0 0 1 0\n", {"NA/5"}, ""},
      {"a header over one position", ">a\n1 2 3 4\n>b\n" + rows5, {"a/1", "b/5"},
       "lines 1 to 2 of F: the motif \"a\" has 1 position"},
  };
  for (const auto& slip : slips) {
    SCOPED_TRACE(slip.what);
    const testing::NotedReading reading = readWithNotes(slip.file);
    EXPECT_EQ(reading.motifs, slip.motifs);
    if (slip.firstNote.empty()) {
      EXPECT_EQ(reading.notes, std::vector<std::string>{});
      continue;
    }
    ASSERT_FALSE(reading.notes.empty());
    EXPECT_NE(reading.notes[0].find(slip.firstNote), std::string::npos) << reading.notes[0];
  }
  // The values of the sum too large and of the value too small: shares kept, and 0.
  readWithNotes(">a\n1e308 1e308 1 0\n1e-400 1 1 1\n");
  ASSERT_EQ(Datasets.size(), 1u);
  EXPECT_DOUBLE_EQ(Datasets[0].matrix[0][0], 0.5);
  EXPECT_DOUBLE_EQ(Datasets[0].matrix[0][1], 0.5);
  EXPECT_DOUBLE_EQ(Datasets[0].matrix[1][0], 0.0);
}

// A plain JASPAR motif of four positions (four rows of four under a header) among motifs of five is
// read by base, as they are, wherever it stands; in a file of rows by position it is read by position.
TEST(BrokenMotifs, FourRowsOfFourTakeTheirFilesReading) {
  const std::string four = ">f\n1 2 3 4\n0 0 0 9\n0 9 0 0\n9 0 0 0\n";
  const std::string byBase = ">j\n1 2 3 4 5\n5 4 3 2 1\n1 1 1 1 1\n0 0 9 9 0\n";
  const std::string byPosition = ">p\n1 2 3 4\n4 3 2 1\n1 1 1 1\n9 0 0 1\n0 0 9 1\n";
  for (const std::string& file : {four + byBase, byBase + four, four + "\n" + byBase + byBase}) {
    SCOPED_TRACE(file);
    readWithNotes(file);
    const auto at = std::find_if(Datasets.begin(), Datasets.end(), [](const data& m) { return m.motifName == "f"; });
    ASSERT_NE(at, Datasets.end());
    // Position 1 is the first value of each row: A 1, C 0, G 0, T 9.
    EXPECT_DOUBLE_EQ(at->matrix[0][3], 0.9);
  }
  for (const std::string& file : {four + byPosition, byPosition + four}) {
    SCOPED_TRACE(file);
    readWithNotes(file);
    const auto at = std::find_if(Datasets.begin(), Datasets.end(), [](const data& m) { return m.motifName == "f"; });
    ASSERT_NE(at, Datasets.end());
    EXPECT_DOUBLE_EQ(at->matrix[0][3], 0.4);  // position 1 is the first row
  }
}

}  // namespace
}  // namespace korvelan
