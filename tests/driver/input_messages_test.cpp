// Whole runs on input the program reads otherwise than written, or cannot read at all: the error
// stream names each file and line or the path that failed, while standard output and every report
// stay what they were (the golden files of the plainly written input, the console lines of a failure).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::Answers;
using testing::fileExists;
using testing::maskRun;
using testing::readFile;
using testing::RunFolder;
using testing::runOutputNames;
using testing::withoutJob;
using testing::writeFile;

std::string fixture(const std::string& relative) {
  return readFile(testing::sourceDir() + "/tests/driver/fixtures/" + relative);
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The error stream with each file's path written as its short name.
std::string shortNames(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [path, name] : names)
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
      text.replace(at, path.size(), name);
  return text;
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kUnread =
    " gave no motif: no input layout takes them (see \"How the layout is found\" in docs/input-files.md).\n";

// The two fixture files and a collection written otherwise than plainly, but read as the plain ones
// are: the golden reports and console of the plain run come out, and the error stream says what
// was read otherwise (files_a.txt as A, files_b.txt as B, the collection as C).
struct Variant {
  const char* what;
  const char* golden;
  int collection;  // 14: none
  std::string filesA, filesB, collectionText;
  std::string error;
  bool windowsAnswers = false;  // the answers file saved with "\r\n" line ends
};

TEST(InputMessages, ReadingOtherwiseThanWrittenChangesNoOutput) {
  const std::string a = fixture("files_a.txt");
  const std::string b = fixture("files_b.txt");
  const std::string jaspar = fixture("collections/jaspar.txt");
  const std::string unreadBlock =
      "\nthe quick brown fox\njumps over the lazy dog\n";
  const Variant variants[] = {
      {"values read in part, and values in exponent notation", "two_files_text", 14,
       replaced(replaced(a, " 79 ", " 79.0.0 "), " 66 ", " 6.6e1 "),
       replaced(replaced(b, "      9      T", "      9.0.0      T"), "     10      0      0      C",
                "     1.0E+1      0      0      C"),
       "",
       "Warning: line 2 of A: the value \"79.0.0\" was read as 79.\n"
       "Warning: line 5 of B: the value \"9.0.0\" was read as 9.\n"},
      {"byte-order marks and a block no layout takes", "two_files_text", 14, kBom + a + unreadBlock, kBom + b,
       "", "Warning: lines 16 to 17 of A" + kUnread},
      {"a collection with a byte-order mark, a value read in part and one in exponent notation",
       "database_two_files_jaspar_text", 1, a, b,
       kBom + replaced(replaced(jaspar, " 95 ", " 95.0.0 "), " 95 ", " 9.5e+1 "),
       "Warning: line 2 of C: the value \"95.0.0\" was read as 95.\n"
       "Warning: lines 31 to 35 of C: the motif \"TRI\" has 3 positions; a motif shorter than 4 positions is "
       "not compared.\n"},
      {"answers saved with Windows line ends", "two_files_text", 14, a, b, "", "", true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    RunFolder folder;
    writeFile(folder.motifs() + "files_a.txt", v.filesA);
    writeFile(folder.motifs() + "files_b.txt", v.filesB);
    const std::string collectionPath = folder.root() + "databases/jaspar/jaspar_pfm_all.txt";
    if (v.collection != 14) writeFile(collectionPath, v.collectionText);
    Answers answers;
    answers.files = {"files_a.txt", "files_b.txt"};
    answers.collection = v.collection;
    std::string in = testing::dialogueInput(folder, answers);
    if (v.windowsAnswers)
      for (std::size_t at = in.find('\n'); at != std::string::npos; at = in.find('\n', at + 2))
        in.insert(at, "\r");
    const auto run = testing::runProgramApart(in, folder.root());
    ASSERT_EQ(run.status, 0) << run.output << run.error;
    EXPECT_EQ(shortNames(run.error, {{folder.motifs() + "files_a.txt", "A"},
                                     {folder.motifs() + "files_b.txt", "B"},
                                     {collectionPath, "C"}}),
              v.error);

    const std::string golden = "driver/golden/" + std::string(v.golden) + "/";
    int compared = 0;
    for (const auto& name : runOutputNames(folder.result())) {
      if (!fileExists(testing::sourceDir() + "/tests/" + golden + withoutJob(name))) continue;
      testing::expectGolden(golden + withoutJob(name),
                            maskRun(readFile(folder.result() + name), folder.root()));
      ++compared;
    }
    EXPECT_GE(compared, 3);
    if (fileExists(testing::sourceDir() + "/tests/" + golden + "console.txt")) {
      const std::size_t from = run.output.find("\nReading input ...");
      ASSERT_NE(from, std::string::npos) << run.output;
      testing::expectGolden(golden + "console.txt", maskRun(run.output.substr(from), folder.root()));
    }
  }
}

// Runs that end for a path that cannot be read, or for answers that end early: standard output ends
// as it did (the path is never named there), and the error stream holds one line saying what failed.
// A file that gives no motif is no failure: its count is 0 and the error stream says why.
TEST(InputMessages, FailedPathsAndEarlyEndsAreNamed) {
  RunFolder folder;  // the folder the answers name; each case runs in a folder of its own
  Answers plain;
  plain.files = {"files_a.txt", "files_b.txt"};
  const std::string answers = testing::dialogueInput(folder, plain);
  const std::string motifs = folder.motifs();
  const std::string bare = motifs.substr(0, motifs.size() - 1);
  const auto pad = [](const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
  };
  const std::string invalid = "Invalid input path or file name.\n";
  const struct {
    const char* what;
    std::string answers;
    int status;
    std::string outputEnd;  // how standard output ends
    std::string error;      // the error stream, the run folder written as <root>/
  } cases[] = {
      {"a file that is not there", replaced(answers, "files_b.txt\n", "nothere.txt\n"), 1,
       "Reading input ...\n" + invalid,
       "Error reading <root>/motifs/nothere.txt: No such file or directory\n"},
      {"an input folder without its final slash", replaced(answers, motifs + "\n", bare + "\n"), 1,
       "Reading input ...\n" + invalid,
       "Error reading <root>/motifsfiles_a.txt: No such file or directory; the input folder <root>/motifs "
       "does not end with \"/\"\n"},
      {"a collection that is not there", replaced(answers, "\n14\n", "\n1\n"), 1, "\n" + invalid,
       "Error reading <root>/databases/jaspar/jaspar_pfm_all.txt: No such file or directory; see \"Motif "
       "collections\" in docs/collections.md for where to get the collection files and where they go\n"},
      {"answers that end before the second file's format",
       answers.substr(0, answers.find("files_b.txt\n") + 12), 1, "Please, enter file format:\n",
       "Error: the answers ended before an accepted answer to \"Please, enter file format:\" "
       "(file 2 of 2).\n"},
      {"answers that end after a refused one", "2\n77\n", 1, "Invalid input. Please, re-enter.\n",
       "Error: the answers ended before an accepted answer to \"Please, enter number of top significant "
       "motifs (must be > 0 and <= 50):\".\n"},
      {"a file name with a control character", replaced(answers, "files_b.txt\n", "files\x1B[2J.txt\n"), 1,
       "Please, enter file name (in text format .txt, name without spaces):\n" + invalid,
       "Error: the file name \"files\\x1B[2J.txt\" holds a control character.\n"},
      {"a file that gives no motif", replaced(answers, "files_b.txt\n", "meme.txt\n"), 0, "",
       "Warning: lines 3 to 6 of <root>/motifs/meme.txt gave no motif: line 5 holds 3 values where a position "
       "needs 4; no position is read with a value left out or moved.\n"
       "Warning: <root>/motifs/meme.txt gave no motif.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolder run;
    run.addFixture("files_a.txt");
    run.addFixture("files_b.txt");
    writeFile(
        run.motifs() + "meme.txt",
        "MEME version 4\n\nMOTIF crp\nletter-probability matrix: alength= 4 w= 2\n0.5 0.5 0\n0 0 0 1\n");
    // The answers name the run's own folder.
    std::string in = c.answers;
    for (std::size_t at = in.find(folder.root()); at != std::string::npos;
         at = in.find(folder.root(), at + 1))
      in.replace(at, folder.root().size(), run.root());
    const auto result = testing::runProgramApart(in, run.root());
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.output.ends_with(c.outputEnd)) << result.output;
    EXPECT_EQ(result.output.find("Error"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Warning"), std::string::npos) << result.output;
    EXPECT_EQ(maskRun(result.error, run.root()), c.error);
    if (c.status == 0) {
      EXPECT_NE(result.output.find(pad("meme.txt", 21) + pad("0", 20) + pad("2", 15) + "\n"),
                std::string::npos)
          << result.output;
    }
  }
}

// Field files that are no motif text: a motif file saved as UTF-16 (with its byte-order mark, as Windows
// editors write it), a gzip-compressed one and a logo image end the run as a file that cannot be read,
// saying what the file is, before anything is written: nothing of it reaches a listing or a report.
TEST(InputMessages, FileThatIsNoTextEndsTheRunBeforeAnythingIsWritten) {
  std::string utf16 = "\xFF\xFE";
  for (char ch : fixture("files_b.txt")) utf16 += std::string{ch, '\0'};
  const struct {
    const char* what;
    std::string content, error;  // the error after the path
  } cases[] = {
      {"UTF-16", utf16,
       ": it is saved as UTF-16 (it starts with a UTF-16 byte-order mark); save the file as UTF-8 or ASCII"},
      {"gzip",
       testing::commandOutput("gzip -c < " + testing::sourceDir() + "/tests/driver/fixtures/files_b.txt"),
       ": it is compressed with gzip; unpack it first, gunzip <path>"},
      {"a PNG logo", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), ": it is a PNG image, not motifs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolder folder;
    folder.addFixture("files_a.txt");
    writeFile(folder.motifs() + "files_b.txt", c.content);
    Answers answers;
    answers.files = {"files_a.txt", "files_b.txt"};
    const auto run = testing::runProgramApart(testing::dialogueInput(folder, answers), folder.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with("\nReading input ...\nInvalid input path or file name.\n"))
        << run.output;
    const std::string path = folder.motifs() + "files_b.txt";
    std::string error = c.error;  // a command to run names the file
    if (const std::size_t at = error.find("<path>"); at != std::string::npos) error.replace(at, 6, path);
    EXPECT_EQ(run.error, "Error reading " + path + error + "\n");
    EXPECT_EQ(runOutputNames(folder.result()), std::vector<std::string>{});
  }
}

// A block no layout takes before the motifs of a file (a JASPAR motif with N written for G) costs only
// that motif: the others are read, compared and reported, and the error stream names
// the lines lost.
TEST(InputMessages, BlockNoLayoutTakesCostsOnlyItself) {
  RunFolder folder;
  folder.addFixture("files_a.txt");
  const std::string b = fixture("files_b.txt");
  writeFile(folder.motifs() + "files_b.txt",
            ">lost\tname\nA [ 1 2 3 4 ]\nC [ 1 2 3 4 ]\n"
            "N [ 1 2 3 4 ]\nT [ 1 2 3 4 ]\n\n" +
                b);
  Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  const auto run = testing::runProgramApart(testing::dialogueInput(folder, answers), folder.root());
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error,
            "Warning: lines 1 to 5 of " + folder.motifs() +
                "files_b.txt gave no motif: no input layout takes them; they look like a JASPAR motif without the "
                "four lines A, C, G and T: write its header over the lines A, C, G and T, one each, in this order. "
                "The next block was read on its own, as the motif \"CREB_like\".\n");
  // The same motifs as the file without those lines.
  RunFolder plainFolder;
  plainFolder.addFixture("files_a.txt");
  plainFolder.addFixture("files_b.txt");
  const auto plain =
      testing::runProgramApart(testing::dialogueInput(plainFolder, answers), plainFolder.root());
  EXPECT_EQ(maskRun(run.output, folder.root()), maskRun(plain.output, plainFolder.root()));
}

// An input folder whose name is not six letters long leads the reports to a folder that does not exist
// (here proj/data/ to pro/result/): the error stream says so, naming the folder and the rule, before
// the input is read, while standard output and the status stay those of the run failing at its first
// report.
TEST(InputMessages, MissingResultFolderIsSaidBeforeTheScans) {
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  const std::string deeper = folder.root() + "proj/data/";
  writeFile(deeper + "files_a.txt", fixture("files_a.txt"));
  writeFile(deeper + "files_b.txt", fixture("files_b.txt"));
  Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  const std::string plain = testing::dialogueInput(folder, answers);
  const std::string in = replaced(plain, folder.motifs() + "\n", deeper + "\n");
  const std::string kMissing = " does not exist, and the run does not create it";
  const std::string note =
      "Warning: the result folder " + folder.root() + "pro/result/" + kMissing +
      ": the reports go to \"result/\" in the input folder's answer (" + deeper +
      ") less its last seven characters (see \"The run folder\" in docs/outputs.md), so the run will end at "
      "its first report.\n";

  const auto apart = testing::runProgramApart(in, folder.root());
  EXPECT_EQ(apart.status, 1);
  EXPECT_TRUE(apart.error.starts_with(note)) << apart.error;
  EXPECT_EQ(apart.output.find("Warning"), std::string::npos) << apart.output;
  EXPECT_TRUE(apart.output.ends_with("Invalid output path or output filename.")) << apart.output;
  // Said once, before "Reading input ..." and so before any scan.
  const auto merged = testing::runProgram(in, folder.root());
  const std::size_t said = merged.output.find(note);
  ASSERT_NE(said, std::string::npos) << merged.output;
  EXPECT_EQ(merged.output.find(note, said + 1), std::string::npos);
  EXPECT_LT(said, merged.output.find("Reading input ...")) << merged.output;

  // A plain file in the folder's place is said as such.
  writeFile(folder.root() + "pro/result", "not a folder\n");
  const auto file = testing::runProgramApart(in, folder.root());
  EXPECT_EQ(file.status, 1);
  const std::string inTheWay = " is a file, not a folder, and the run does not replace it";
  EXPECT_TRUE(file.error.starts_with(replaced(note, kMissing, inTheWay))) << file.error;

  // With the folder there, the same answers say nothing of it.
  const auto there = testing::runProgramApart(plain, folder.root());
  EXPECT_EQ(there.status, 0) << there.error;
  EXPECT_EQ(there.error.find("result folder"), std::string::npos) << there.error;
}

// A full disk while the input listing is written (here a file-size limit of 512 bytes) names the
// listing, where the run used to go on with a listing cut short and fail at a later report.
TEST(InputMessages, ListingThatCannotBeWrittenIsNamed) {
  RunFolder folder;
  folder.addFixture("files_a.txt");
  Answers a;
  a.files = {"files_a.txt"};
  const auto run =
      testing::runProgram(testing::dialogueInput(folder, a), folder.root(), "trap '' XFSZ; ulimit -f 1;");
  EXPECT_EQ(run.status, 1);
  const std::string console =
      "Invalid output path or output filename.\nError writing " + folder.result() + "J_";
  const std::size_t at = run.output.rfind(console);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_TRUE(run.output.ends_with("_input_motifs.txt: the file would pass the size limit of 512 bytes for the "
                                   "run's files (ulimit -f) (File too large)\n"))
      << run.output;
  EXPECT_EQ(run.output.find('\n', at + console.size()), run.output.size() - 1) << run.output;
  EXPECT_EQ(run.output.find("Processing input ..."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace korvelan
