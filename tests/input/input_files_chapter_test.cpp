// The chapter on input files (docs/input-files.md) checked against the program: its tables of record
// boundaries and layouts are the program's, in the words the notes use, and each command it gives to turn a file into one of the
// layouts (another tool's file, or one written almost right) reads, as written, as the motifs of that file,
// with plain and with Windows line ends. Read as they are, the other tools' files name their tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "input/layouts.h"
#include "input/records.h"
#include "input_helpers.h"

namespace korvelan {
namespace {

using testing::CerrCapture;
using testing::InputRun;

// The level of a Markdown heading line (the number of its leading "#"), 0 for any other line.
std::size_t headingLevel(const std::string& line) {
  const std::size_t hashes = line.find_first_not_of('#');
  return hashes != std::string::npos && hashes > 0 && line[hashes] == ' ' ? hashes : 0;
}

std::vector<std::string> chapter() {
  return testing::splitLines(testing::readFile(testing::sourceDir() + "/docs/input-files.md"));
}

// The lines of the chapter from the heading `heading` to the next heading of its level or above.
std::vector<std::string> chapterSection(const std::string& heading) {
  std::vector<std::string> section;
  for (const std::string& line : chapter()) {
    if (!section.empty() && headingLevel(line) > 0 && headingLevel(line) <= headingLevel(heading)) break;
    if (line == heading || !section.empty()) section.push_back(line);
  }
  return section;
}

// The code of a section: each indented block (its lines without the indent, a line end after each) and
// each inline code span of the prose (a span broken over lines joined by a blank, as it shows).
std::vector<std::string> codeOf(const std::vector<std::string>& section) {
  std::vector<std::string> code;
  std::string block, prose;
  for (const std::string& line : section) {
    if (line.starts_with("    ")) {
      block += line.substr(4) + "\n";
      continue;
    }
    if (!block.empty()) code.push_back(std::exchange(block, {}));
    prose += line + " ";
  }
  if (!block.empty()) code.push_back(block);
  for (std::size_t open = prose.find('`'); open != std::string::npos; open = prose.find('`', open + 1)) {
    const std::size_t close = prose.find('`', open + 1);
    if (close == std::string::npos) break;
    code.push_back(prose.substr(open + 1, close - open - 1));
    open = close;
  }
  return code;
}

// What reading one file gives: each motif as name/positions, and the notes with its path written as F.
struct Reading {
  std::vector<std::string> motifs;
  std::vector<std::string> notes;
};
Reading readFileAt(const std::string& path) {
  InputRun run;
  run.add("m.txt", testing::readFile(path));
  Reading reading;
  CerrCapture err;
  run.read();
  for (std::string line : testing::splitLines(err.text())) {
    for (std::size_t at = line.find(run.path() + "m.txt"); at != std::string::npos;
         at = line.find(run.path() + "m.txt"))
      line.replace(at, run.path().size() + 5, "F");
    reading.notes.push_back(line);
  }
  for (const data& motif : Datasets)
    reading.motifs.push_back(motif.motifName + "/" + std::to_string(motif.matrix.size()));
  return reading;
}

std::string windows(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at, "\r");
  return text;
}

const std::string kMemeMotifFile =
    "MEME version 4\n\nALPHABET= ACGT\n\nstrands: + -\n\nBackground letter frequencies\nA 0.25 C 0.25 G 0.25 "
    "T 0.25\n\n"
    "MOTIF crp MEME-1\nletter-probability matrix: alength= 4 w= 5 nsites= 17 E= 4.1e-009\n"
    "0.000000 0.176471 0.000000 0.823529\n0.000000 0.058824 0.647059 0.294118\n0.000000 0.000000 0.000000 "
    "1.000000\n"
    "0.764706 0.000000 0.117647 0.117647\n0.250000 0.250000 0.250000 0.250000\n\n"
    "MOTIF lexA\nletter-probability matrix: alength= 4 w= 4 nsites= 9 E= 1.2e-003\n"
    "0.1 0.2 0.3 0.4\n0.7 0.1 0.1 0.1\n0.0 0.0 1.0 0.0\n0.5 0.0 0.0 0.5\n";
// MEME's text output: each motif's scoring matrix (log-odds, negative values) comes before its
// probability matrix, and a dashed line follows each matrix.
const std::string kMemeText =
    "********************************************************************************\n"
    "MOTIF crp MEME-1\twidth =   4  sites =  17  llr = 100  E-value = 4.1e-009\n"
    "********************************************************************************\n"
    "--------------------------------------------------------------------------------\n"
    "\tMotif crp MEME-1 position-specific scoring matrix\n"
    "--------------------------------------------------------------------------------\n"
    "log-odds matrix: alength= 4 w= 4 n= 340 bayes= 5.2 E= 4.1e-009\n"
    " -1234   -345   -567    123 \n  -999    111   -222    -33 \n -1234  -1234  -1234    200 \n"
    "   190  -1234    -12    -12 \n"
    "--------------------------------------------------------------------------------\n\n"
    "--------------------------------------------------------------------------------\n"
    "\tMotif crp MEME-1 position-specific probability matrix\n"
    "--------------------------------------------------------------------------------\n"
    "letter-probability matrix: alength= 4 w= 4 nsites= 17 E= 4.1e-009\n"
    " 0.000000  0.176471  0.000000  0.823529 \n 0.000000  0.058824  0.647059  0.294118 \n"
    " 0.000000  0.000000  0.000000  1.000000 \n 0.764706  0.000000  0.117647  0.117647 \n"
    "--------------------------------------------------------------------------------\n\n";
// HOMER's motifs as its library and web pages give them: a comment line on top, and names holding
// blanks, brackets, slashes and question marks.
const std::string kHomer =
    "# Retrieved from: http://homer.example/motifs/known.motifs\n"
    ">TGACGTCA\tCRE(bZIP)/Promoter/Homer\t6.5\t-1.5\t0\tT:0(0.0%),B:0(0.0%),P:1e0\n"
    "0.001\t0.001\t0.001\t0.997\n0.001\t0.001\t0.997\t0.001\n0.997\t0.001\t0.001\t0.001\n0.001\t0.997\t0."
    "001\t0.001\n"
    "0.001\t0.001\t0.997\t0.001\n0.001\t0.001\t0.001\t0.997\n0.001\t0.997\t0.001\t0.001\n0.997\t0.001\t0."
    "001\t0.001\n"
    ">CACGTG\tUSF1(bHLH)/C2C12-Usf1-ChIP-Seq/Homer\t6.0\t-1.0\t0\tT:0(0.0%),B:0(0.0%),P:1e0\n"
    "0.001\t0.997\t0.001\t0.001\n0.997\t0.001\t0.001\t0.001\n0.001\t0.997\t0.001\t0.001\n0.001\t0.001\t0."
    "997\t0.001\n"
    "0.001\t0.001\t0.001\t0.997\n0.001\t0.001\t0.997\t0.001\n"
    ">AVCAGCTG\tUnknown ESC element(?)/mES-Nanog-ChIP-Seq(GSE11724)/Homer\t6.6\t-1.2\t0\tT:0(0.0%)\n"
    "0.419\t0.275\t0.277\t0.028\n0.001\t0.997\t0.001\t0.001\n0.997\t0.001\t0.001\t0.001\n"
    "0.001\t0.001\t0.997\t0.001\n0.001\t0.997\t0.001\t0.001\n";
const std::string kCisbp1 =
    "Pos\tA\tC\tG\tT\n1\t0.1\t0.2\t0.3\t0.4\n2\t0.7\t0.1\t0.1\t0.1\n3\t0.0\t0.0\t1.0\t0.0\n"
    "4\t0.5\t0.0\t0.0\t0.5\n5\t0.25\t0.25\t0.25\t0.25\n";
const std::string kCisbp2 =
    "Pos\tA\tC\tG\tT\n1\t0.9\t0.0\t0.1\t0.0\n2\t0.0\t0.9\t0.1\t0.0\n3\t0.0\t0.0\t0.9\t0.1\n"
    "4\t0.1\t0.0\t0.0\t0.9\n";
const std::string kRsat =
    "; MET4 matrix, from the RSAT tutorial\n"
    "a |   7   9   0   0  16   0   1   0   0  11\nc |   5   1   4  16   0  15   0   0   0   3\n"
    "g |   4  13   0   0   0   1   4  16  16   1\nt |   0   2  12   0   0   0  11   0   0   1\n//\n"
    "a | 1 2 3 4\nc | 4 3 2 1\ng | 0 0 5 0\nt | 5 0 0 0\n//\n";
const std::string kTransfacTableHead = "VV  TRANSFAC MATRIX TABLE, Rel.3.2 26-06-1997\nXX\n//\n";
const std::string kSeeOtherTools =
    ": see \"Files from other tools\" in docs/input-files.md for a command that turns such a file into an "
    "input layout.";

// A command of the chapter, known by the file it writes: the files it reads, and the motifs of those.
struct Conversion {
  const char* what;
  std::string writes;
  std::vector<std::pair<std::string, std::string>> files;  // name (under the command's folder), content
  std::vector<std::string> motifs;                         // name/positions of what it writes
};

const std::vector<Conversion>& conversions() {
  static const std::vector<Conversion> all = {
      {"CIS-BP",
       "cisbp_motifs.txt",
       {{"pwms/M0001_1.02.txt", kCisbp1}, {"pwms/M0002_1.02.txt", kCisbp2}},
       {"M0001_1.02/5", "M0002_1.02/4"}},
      {"RSAT", "rsat_motifs.txt", {{"matrices.tab", kRsat}}, {"rsat_1/10", "rsat_2/4"}},
      {"a CSV export: commas between the fields",
       "FILE.txt",
       {{"FILE.csv", ">m1\n0.1,0.2,0.3,0.4\n0.7,0.1,0.1,0.1\n0,0,1,0\n0.5,0,0,0.5\n\n>m2\n1,2,3,4\n4,3,2,1\n1,1,1,1\n2,2,2,2\n"}},
       {"m1/4", "m2/4"}},
      {"lower-case sites",
       "SITES.txt",
       {{"sites.txt", ">cre\ntgacgtca\n\n>ebox\ncacgtg\ncatgtg\n"}},
       {"CRE/8", "EBOX/6"}},
  };
  return all;
}

// The two-column table of a section of the chapter, its heading row left out; "\|" in a cell is "|".
std::vector<std::pair<std::string, std::string>> tableOf(const std::string& heading, const std::string& head) {
  std::vector<std::pair<std::string, std::string>> table;
  for (std::string line : chapterSection(heading)) {
    if (!line.starts_with("| ") || line.starts_with("| " + head) || line.starts_with("|---")) continue;
    for (std::size_t at = line.find("\\|"); at != std::string::npos; at = line.find("\\|", at)) line.erase(at, 1);
    const std::size_t bar = line.find(" | ");
    EXPECT_NE(bar, std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" |")) << line;
    if (bar == std::string::npos) continue;
    table.emplace_back(line.substr(2, bar - 2), line.substr(bar + 3, line.size() - bar - 5));
  }
  return table;
}

// The chapter's layout table is the recognition table: the same layouts in the same order, each said in
// the words the notes use for what it takes.
TEST(InputFilesChapter, LayoutTableIsTheRecognitionTable) {
  std::vector<std::pair<std::string, std::string>> table;
  for (const Layout& layout : inputLayouts()) table.emplace_back(layout.name.takes, layout.name.name);
  EXPECT_EQ(tableOf("## How the layout is found", "the block"), table);
}

// The chapter's table of record boundaries is the cutter's table, row for row.
TEST(InputFilesChapter, BoundaryTableIsTheCuttersTable) {
  std::vector<std::pair<std::string, std::string>> table;
  for (const BoundaryName& b : recordBoundaries()) table.emplace_back(b.line, b.does);
  EXPECT_EQ(tableOf("## How a file is cut into records", "the line"), table);
}

// Each command the chapter gives runs as written on a small file of its kind as published, saved with
// plain or with Windows line ends, and what it writes reads as the motifs of that file, without a note;
// no command of the chapter is left untried.
TEST(InputFilesChapter, EachCommandReadsAsTheMotifsWrittenThere) {
  const std::vector<std::string> code = codeOf(chapter());
  for (const std::string& command : code) {
    if (command.find(" > ") == std::string::npos) continue;
    const bool tried = std::any_of(conversions().begin(), conversions().end(), [&](const Conversion& c) {
      return command.find(" > " + c.writes) != std::string::npos;
    });
    EXPECT_TRUE(tried) << "no test runs the chapter's command " << command;
  }
  for (const Conversion& c : conversions()) {
    std::vector<std::string> found;
    for (const std::string& command : code)
      if (command.find(" > " + c.writes) != std::string::npos) found.push_back(command);
    ASSERT_EQ(found.size(), 1u) << "the chapter's command writing " << c.writes;
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", Windows line ends" : ""));
      testing::TempDir dir;
      for (const auto& [name, content] : c.files)
        testing::writeFile(dir.path() + name, crlf ? windows(content) : content);
      testing::writeFile(dir.path() + "command.sh", found[0]);
      ASSERT_EQ(std::system(("cd " + dir.path() + " && bash command.sh 2>command.err").c_str()), 0)
          << testing::readFile(dir.path() + "command.err");
      const Reading reading = readFileAt(dir.path() + c.writes);
      EXPECT_EQ(reading.motifs, c.motifs);
      EXPECT_EQ(reading.notes, std::vector<std::string>{});
    }
  }
}

// The other tools' files read as they are: MEME's, HOMER's and TRANSFAC's table give their motifs; what no
// layout takes (CIS-BP, RSAT) gives no motif, and the note names the tool and points to the chapter's
// commands.
TEST(InputFilesChapter, OtherToolsFilesReadOrNameTheirTool) {
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> motifs;
    std::vector<std::string> notes;
  } cases[] = {
      {"a MEME motif file, read as it is", kMemeMotifFile, {"crp/5", "lexA/4"}, {}},
      {"MEME text output, read as it is: the probability matrix, not the scoring one", kMemeText, {"crp/4"}, {}},
      {"HOMER, read as it is, named by the header's second field with its blanks made _",
       kHomer,
       {"CRE(bZIP)/Promoter/Homer/8", "USF1(bHLH)/C2C12-Usf1-ChIP-Seq/Homer/6",
        "Unknown_ESC_element(?)/mES-Nanog-ChIP-Seq(GSE11724)/Homer/5"},
       {"Warning: line 1 of F was passed over: a comment line (starting with \"#\")."}},
      {"CIS-BP",
       kCisbp1,
       {},
       {"Warning: lines 1 to 6 of F gave no motif: no input layout takes them; they look like a CIS-BP PWM "
        "file" +
            kSeeOtherTools,
        "Warning: F gave no motif."}},
      {"TRANSFAC's public matrix table, read as it is: its \"VV\" head passed over, each record ended by \"//\"",
       kTransfacTableHead +
           "AC  M00001\nXX\nID  V$MYOD_01\nXX\nP0 A C G T\n01 1 2 2 0 S\n02 2 1 2 0 R\n03 3 0 1 1 A\n"
           "04 0 5 0 0 C\nXX\n//\nAC  M00002\nXX\nID  V$E47_01\nXX\nP0 A C G T\n01 4 1 1 0 A\n02 0 5 0 0 C\n"
           "03 0 0 5 0 G\n04 1 1 1 1 N\nXX\n//\n",
       {"M00001/4", "M00002/4"},
       {}},
      {"RSAT",
       kRsat,
       {},
       {"Warning: lines 1 to 6 of F fit no layout by themselves; the following block (lines 7 to 11) was joined "
        "to them, and the whole gave no motif: it looks like RSAT tab matrices" +
            kSeeOtherTools,
        "Warning: F gave no motif."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::writeFile(dir.path() + "file", c.content);
    const Reading reading = readFileAt(dir.path() + "file");
    EXPECT_EQ(reading.motifs, c.motifs);
    EXPECT_EQ(reading.notes, c.notes);
  }
}

}  // namespace
}  // namespace korvelan
