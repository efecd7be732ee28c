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
