/*
 * Checks how a read run is reported: writeMotifInput writes a listing file from the globals
 * outputPath and jobID, and printFileNameTypeCount prints a per-file summary to standard output.
 * The same two input texts, kFileA and kFileLong, feed both the direct calls and a whole-program
 * run driven by dialogue answers, so expectedListing and expectedSummary serve both. Each test
 * reads its files first, then sets the output globals, then writes. The program runs also check
 * the warnings on the error stream and the error exits, which leave the output folder holding only
 * its placeholder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "input/input.h"
#include "input_helpers.h"

namespace korvelan {
namespace {

using testing::CoutCapture;
using testing::InputRun;

// Two files: a.txt gives three motifs (its last line has no line end), longname.txt two.
const char* const kFileA = ">m1\nACGT\n\n>m2\n3 0 5 2\n0 10 0 0\n\n>m3\nTTAA";
// Two motifs: four numbers per line with no header, read by column into two positions, then a
// header over the single letter N, read as one even position.
const char* const kFileLong = "7 1 1 1\n1 1 2 6\n\n>x\nN\n";

// Left-aligns text in a column; text as wide as or wider than `width` gets no padding and is not
// cut.
std::string pad(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string tableRow(const std::string& a, const std::string& b, const std::string& c) {
  return pad(a, 22) + pad(b, 20) + pad(c, 15) + "\n";  // 22 = "longname.txt" + 10
}

// Each position is a row of four %f values, each followed by a tab, and each motif ends with two
// empty lines; m3's word TTAA gives the rows T, T, A, A.
std::string expectedListing() {
  const std::string one = "1.000000\t0.000000\t0.000000\t0.000000\t\n";
  const std::string c = "0.000000\t1.000000\t0.000000\t0.000000\t\n";
  const std::string g = "0.000000\t0.000000\t1.000000\t0.000000\t\n";
  const std::string t = "0.000000\t0.000000\t0.000000\t1.000000\t\n";
  std::string s;
  s += "KORVELAN - KORVELAN Detection Tool\n";
  s += "Version 2.1\n\n";
  s += "Total number of motifs: 5\n\n";
  s += "Input files and motif counts\n";
  s += tableRow("File name", "Count of motifs", "Dataset #");
  s += tableRow("a.txt", "3", "1");
  s += tableRow("longname.txt", "2", "2");
  s += "\nInput Motifs\n\n";
  s += "Dataset #: 1\tMotif ID: 1\tMotif name: m1\n\n" + one + c + g + t + "\n\n";
  s += "Dataset #: 1\tMotif ID: 2\tMotif name: m2\n\n";
  s += "0.300000\t0.000000\t0.500000\t0.200000\t\n" + c + "\n\n";
  s += "Dataset #: 1\tMotif ID: 3\tMotif name: m3\n\n" + t + t + one + one + "\n\n";
  s += "Dataset #: 2\tMotif ID: 4\tMotif name: NA\n\n";
  s += "0.700000\t0.100000\t0.100000\t0.100000\t\n0.100000\t0.100000\t0.200000\t0.600000\t\n\n\n";
  s += "Dataset #: 2\tMotif ID: 5\tMotif name: x\n\n";
  s += "0.250000\t0.250000\t0.250000\t0.250000\t\n\n\n";
  return s;
}

// The summary shows the same table as the listing, with capitalised headings and framed by empty
// lines; each line is kept without its line end, so joinLines adds one back.
std::vector<std::string> expectedSummary() {
  auto row = [](const std::string& a, const std::string& b, const std::string& c) {
    std::string r = tableRow(a, b, c);
    r.pop_back();
    return r;
  };
  return {"",
          "Your input files, types, and counts are:",
          "",
          row("File Name", "Count of Motifs", "Dataset #"),
          row("a.txt", "3", "1"),
          row("longname.txt", "2", "2"),
          ""};
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(InputListing, TwoFileRunWritesListingAndSummary) {
  InputRun run;
  run.add("a.txt", kFileA);
  run.add("longname.txt", kFileLong);
  run.read();
  ASSERT_EQ(Datasets.size(), 5u);
  testing::TempDir out;
  outputPath = out.path();
  jobID = "J_2026-12-10_1234_";
  writeMotifInput();
  EXPECT_EQ(testing::readFile(out.path() + "J_2026-12-10_1234_input_motifs.txt"), expectedListing());

  CoutCapture console;
  printFileNameTypeCount();
  EXPECT_EQ(console.text(), joinLines(expectedSummary()));
}

TEST(InputListing, FileWithoutMotifsAndMissingOutputFolder) {
  InputRun run;
  run.add("e.txt", "\n\n  \n");
  run.add("b.txt", ">a\nAC\n\n>b\nGT\n\n");
  run.read();
  // This folder does not exist; the call is expected to return without creating it.
  outputPath = run.path() + "no-such-folder/";
  jobID = "J_x_";
  writeMotifInput();  // silently not written
  EXPECT_FALSE(testing::fileExists(outputPath));

  CoutCapture console;
  printFileNameTypeCount();
  const auto lines = testing::splitLines(console.text());
  ASSERT_EQ(lines.size(), 7u);
  // Here the first column is 15 wide, five letters plus ten, where the two-file run used 22, so it
  // follows the longest file name; e.txt holds only blank lines, gives no motif, yet still takes
  // dataset number 1.
  EXPECT_EQ(lines[4], pad("e.txt", 15) + pad("0", 20) + pad("1", 15));
  EXPECT_EQ(lines[5], pad("b.txt", 15) + pad("2", 20) + pad("2", 15));
}

// The dialogue answers of a run over the given files with no database, text output only.
std::string dialogue(const std::string& inputFolder, const std::vector<std::string>& files,
                     const std::string& outputFolder) {
  // Answers are fed in order: the file count, fixed settings, the input folder, each file name
  // followed by 4, then closing answers ending with the output folder.
  std::string answers = std::to_string(files.size()) + "\n5\n5\n0.5\n1\n" + inputFolder + "\n";
  for (const auto& file : files) answers += file + "\n4\n";
  return answers + "14\nN\nN\nGlobal-Only\nText\n" + outputFolder + "\n";
}

TEST(InputProgram, RunReadsFilesAndWritesListing) {
  testing::TempDir dir;
  testing::writeFile(dir.path() + "motifs/a.txt", kFileA);
  testing::writeFile(dir.path() + "motifs/longname.txt", kFileLong);
  testing::writeFile(dir.path() + "result/.keep", "");
  // Standard output alone: the error stream says which motifs are too short to be compared.
  const auto run = testing::runProgramApart(
      dialogue(dir.path() + "motifs/", {"a.txt", "longname.txt"}, dir.path()), dir.path());
  EXPECT_EQ(run.status, 0) << run.output;

  // The summary must follow "Reading input ..." directly, with an empty line before it, and be
  // followed by "Processing input ...".
  const auto lines = testing::splitLines(run.output);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "Reading input ...") ++at;
  ASSERT_LT(at, lines.size()) << run.output;
  ASSERT_GE(at, 1u);
  EXPECT_EQ(lines[at - 1], "");
  std::vector<std::string> expected = {"Reading input ..."};
  for (const auto& line : expectedSummary()) expected.push_back(line);
  expected.push_back("Processing input ...");
  ASSERT_GE(lines.size(), at + expected.size()) << run.output;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + at, lines.begin() + at + expected.size()), expected);
  // Only motifs under four positions are warned about: m2 and NA have 2, x has 1, while m1 and m3
  // have 4; each warning names the layout that read the motif.
  const std::string shortMotif = "; a motif shorter than 4 positions is not compared. The ";
  const std::string motifs = dir.path() + "motifs/";
  EXPECT_EQ(run.error, "Warning: lines 4 to 6 of " + motifs + "a.txt: the motif \"m2\" has 2 positions" +
                           shortMotif +
                           "raw PSSM layout read them: it takes a one-field header over lines of values.\n"
                           "Warning: lines 1 to 2 of " +
                           motifs + "longname.txt: the motif \"NA\" has 2 positions" + shortMotif +
                           "matrix by column layout read them: it takes lines of numbers without a header, "
                           "in any number but four.\nWarning: lines 4 to 5 of " +
                           motifs + "longname.txt: the motif \"x\" has 1 position" + shortMotif +
                           "consensus layout read them: it takes a one-field header over one IUPAC word.\n");

  // The listing is found by its "J_" prefix and "input_motifs.txt" ending, because the run picks
  // its own job ID; the length test leaves room for a prefix.
  std::string listing;
  for (const auto& name : testing::listDir(dir.path() + "result/"))
    if (name.size() > 16 && name.compare(name.size() - 16, 16, "input_motifs.txt") == 0 &&
        name.rfind("J_", 0) == 0)
      listing = testing::readFile(dir.path() + "result/" + name);
  EXPECT_EQ(listing, expectedListing());
}

// Each case builds a fresh folder, exits with status 1, names its error on the last line of
// standard output, and leaves result/ holding only .keep.
TEST(InputProgram, ErrorExits) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string lastLine;
  };
  const Case cases[] = {
      {"one motif in all", {"one.txt"}, "Error: insufficient number of motifs."},
      {"one motif with positions, and motifs without any (a lone header, a MEME motif whose matrix is cut "
       "short) that are no motifs",
       {"one.txt", "none.txt"},
       "Error: insufficient number of motifs."},
      {"a file that does not exist", {"a.txt", "missing.txt"}, "Invalid input path or file name."},
      {"an empty file name names the folder", {"a.txt", ""}, "Invalid input path or file name."},
      {"a fifo in place of a file", {"a.txt", "pipe.txt"}, "Invalid input path or file name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::writeFile(dir.path() + "motifs/a.txt", kFileA);
    testing::writeFile(dir.path() + "motifs/one.txt", ">only\nACGT\n");
    testing::writeFile(dir.path() + "motifs/none.txt",
                       ">lone\n\nMEME version 4\n\nMOTIF crp\nletter-probability matrix: alength= 4 w= 2\n"
                       "0.5 0.5 0 0\n");
    // A fifo stands where a regular file is expected.
    ASSERT_EQ(mkfifo((dir.path() + "motifs/pipe.txt").c_str(), 0644), 0);
    testing::writeFile(dir.path() + "result/.keep", "");
    const auto run = testing::runProgram(dialogue(dir.path() + "motifs/", c.files, dir.path()), dir.path());
    EXPECT_EQ(run.status, 1);
    const auto lines = testing::splitLines(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.lastLine);
    EXPECT_EQ(testing::listDir(dir.path() + "result/"), std::vector<std::string>{".keep"});
  }
}

}  // namespace
}  // namespace korvelan
