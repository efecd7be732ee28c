// The distance-matrix CSV files, the R scripts and their runs: with a stand-in Rscript on the search
// path for the exact texts, and with the real interpreter for the images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/report_files.h"
#include "core/utilities.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "outputs/run_end.h"
#include "reports/framing.h"
#include "support/test_support.h"
#include "tree/tree.h"
#include "tree/tree_layout.h"

namespace korvelan {
namespace {

using testing::fileExists;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

struct TreeCase {
  const char* name;
  void (*draw)();
  distanceTable* matrix;
  const char* letter;
  const char* csv;
  const char* script;
  const char* image;
};

std::vector<TreeCase> treeCases() {
  return {
      {"all", getMotifCluster, &distanceMatrix, "I", "Distance_Matrix.csv", "Plot_File.R", "Motif_Tree.png"},
      {"global", getMotifClusterGlobal, &distanceMatrixGlobal, "G", "Global_Matching_Distance_Matrix.csv",
       "Global_Matching_Plot_File.R", "Global_Matching_Motif_Tree.png"},
  };
}

// The kept script: the packages, then the drawing (whose image the real R's tests check), with the
// two paths as R literals.
std::string expectedScript(const std::string& csvLiteral, const std::string& imageLiteral) {
  return "options(warn = -1)\n"
         "suppressMessages(require(ggplot2))\n"
         "suppressMessages(require(ggdendro))\n"
         "suppressMessages(require(dendextend))\n"
         "suppressMessages(library(ape))\n"
         "\n" +
         treeDrawingScript(csvLiteral, imageLiteral) + "options(warn = 0)\n";
}

// A distance table over the given names: 0 on the diagonal, (i + j) / 10 elsewhere (i, j from 1), as
// read back from its six-digit text.
distanceTable tableOf(const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  distanceTable table{.filled = true, .labels = names, .cells = std::vector<double>(n * n, 0.0)};
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      if (i != j) table.at(i - 1, j - 1) = sixDigitValue(static_cast<double>(i + j) / 10.0);
  return table;
}

class TreeDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGlobals();
    outputPath = dir.path();
    jobID = "J_TEST_";
    writeFile(image(), testing::kStandInPng);
    useStandIn(0);
    helpers.emplace();
  }
  void TearDown() override {
    helpers.reset();
    resetGlobals();
  }

  // An Rscript that notes the script path it was given, leaves image() (a whole PNG unless the
  // test changes it) as the tree image and ends with the status.
  void useStandIn(int status) {
    writeFile(bin.path() + "Rscript",
              testing::standInRscript(image(), status, "printf '%s\\n' \"$1\" >> '" + log() + "'\n"));
    std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
    searchPath(bin.path() + ":" + path.original());
  }
  // The helpers' environment is built with the scope: a search path set meanwhile needs a new one.
  void searchPath(const std::string& value) {
    path.set(value);
    if (!helpers) return;
    helpers.reset();
    helpers.emplace();
  }
  std::string log() const { return bin.path() + "calls.log"; }
  std::string image() const { return bin.path() + "image.png"; }
  // A file of the run's private folder: the copy of the script that Rscript is given, the table and
  // the image it names.
  std::string privateFile(const std::string& name) const {
    return runFolder().path() + "/J_TEST_" + name;
  }

  // Runs a stage that must end the run: returns what it printed.
  std::string expectRunEnds(void (*stage)()) {
    ::testing::internal::CaptureStdout();
    int status = -1;
    try {
      stage();
    } catch (const RunEnded& ended) {
      status = ended.status;
    }
    EXPECT_EQ(status, 1);
    return ::testing::internal::GetCapturedStdout();
  }

  TempDir dir;
  TempDir bin;
  testing::ScopedVariable path{"PATH"};
  std::optional<RunScope> helpers;  // the run's private folder and interrupt handling
};

TEST_F(TreeDrawingTest, WorkedExampleGivesNumberedLabelsTheCsvAndTheScript) {
  for (const TreeCase& c : treeCases()) {
    SCOPED_TRACE(c.name);
    const std::string L = c.letter;
    *c.matrix = {.filled = true, .labels = {"A", "B"}, .cells = {0.0, 0.25, 0.25, 0.0}};
    c.draw();
    EXPECT_EQ(readFile(dir.path() + "J_TEST_" + c.csv),
              "," + L + "1_A," + L + "2_B,\n" + L + "1_A,0,0.25,\n" + L + "2_B,0.25,0,\n");
    EXPECT_EQ(c.matrix->labels, (std::vector<std::string>{L + "1_A", L + "2_B"}));
    const std::string base = dir.path() + "J_TEST_";
    EXPECT_EQ(readFile(base + c.script), expectedScript(base + c.csv, base + c.image));
    EXPECT_EQ(readFile(log()), privateFile(c.script) + "\n");
    EXPECT_FALSE(fileExists(privateFile(c.script)));
    std::filesystem::remove(log());
  }
}

TEST_F(TreeDrawingTest, LabelsCountOnAndOddCellsAreQuoted) {
  std::vector<std::string> names(11, "M");
  names[1] = "a,b";
  names[2] = "say \"hi\"";
  names[3] = "two\nlines";
  names[4] = "cr\rend";
  distanceMatrix = tableOf(names);
  distanceMatrix.at(0, 1) = distanceMatrix.at(1, 0) = 4.0;  // a default distance: a whole number
  getMotifCluster();
  const std::string csv = readFile(dir.path() + "J_TEST_Distance_Matrix.csv");
  const std::vector<std::string> lines = testing::splitLines(csv);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], ",I1_M,\"I2_a,b\",\"I3_say \"\"hi\"\"\",\"I4_two");
  EXPECT_EQ(lines[1], "lines\",\"I5_cr\rend\",I6_M,I7_M,I8_M,I9_M,I10_M,I11_M,");
  EXPECT_NE(csv.find("\nI1_M,0,4,0.4,0.5,0.6,0.7,0.8,0.9,1,1.1,1.2,\n\"I2_a,b\",4,0,"), std::string::npos);
  EXPECT_NE(csv.find("\nI11_M,1.2,1.3,1.4,1.5,1.6,1.7,1.8,1.9,2,2.1,0,\n"), std::string::npos);
  EXPECT_EQ(csv.back(), '\n');
  EXPECT_EQ(distanceMatrix.labels[10], "I11_M");
}

// R cannot cluster fewer than two motifs: the CSV file and the script are written all the same, R
// is not started, and the error stream says why.
TEST_F(TreeDrawingTest, FewerThanTwoMotifsAreWrittenButNotDrawn) {
  const struct {
    const char* what;
    distanceTable table;
    const char* csv;
  } cases[] = {
      {"no motif", {.filled = true, .labels = {}, .cells = {}}, ",\n"},
      {"one motif", {.filled = true, .labels = {"A"}, .cells = {0.0}}, ",G1_A,\nG1_A,0,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    distanceMatrixGlobal = c.table;
    ::testing::internal::CaptureStderr();
    getMotifClusterGlobal();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string base = dir.path() + "J_TEST_Global_Matching_";
    EXPECT_EQ(readFile(base + "Distance_Matrix.csv"), c.csv);
    EXPECT_EQ(readFile(base + "Plot_File.R"),
              expectedScript(base + "Distance_Matrix.csv", base + "Motif_Tree.png"));
    EXPECT_FALSE(fileExists(log()));
    EXPECT_FALSE(fileExists(base + "Motif_Tree.png"));
    EXPECT_EQ(errors, "Motif tree not drawn: its distance matrix " + base +
                          "Distance_Matrix.csv holds fewer than two motifs.\n");
  }
}

// Quotes and backslashes in the output folder stay inside the R literals, and the path reaches
// Rscript as one word.
TEST_F(TreeDrawingTest, OddOutputFolderStaysOnePathForRAndTheShell) {
  outputPath = dir.path() + "it's a \\dir $HOME/";
  std::filesystem::create_directories(outputPath);
  distanceMatrix = tableOf({"A", "B"});
  getMotifCluster();
  const std::string literal = dir.path() + "it\\'s a \\\\dir $HOME/J_TEST_";
  EXPECT_EQ(readFile(outputPath + "J_TEST_Plot_File.R"),
            expectedScript(literal + "Distance_Matrix.csv", literal + "Motif_Tree.png"));
  EXPECT_EQ(readFile(log()), privateFile("Plot_File.R") + "\n");
}

TEST_F(TreeDrawingTest, FailingOrMissingRscriptIsReportedAndTheRunGoesOn) {
  const struct {
    const char* what;
    int status;  // -1: no Rscript on the search path
    std::string note;
  } cases[] = {{"succeeds", 0, ""},
               {"fails", 3, "Rscript ended with status 3 on " + dir.path() + "J_TEST_Plot_File.R\n"},
               {"missing", -1, "Rscript was not found, so " + dir.path() + "J_TEST_Plot_File.R was not run.\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() + "J_TEST_Motif_Tree.png");  // drawn by the case before
    if (c.status >= 0)
      useStandIn(c.status);
    else
      searchPath(dir.path());
    distanceMatrix = tableOf({"A", "B"});
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (c.status == 0) {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_NE(printed.find("Motif tree not drawn: " + c.note), std::string::npos)
          << printed;
    }
  }
}

// The image is taken only from an Rscript that ended with status 0, and only whole: the PNG
// signature first and the IEND chunk last, nothing after it (png() on a full disk leaves the file
// without its end, and R ends with status 0). Any other image stays out of the result folder, and
// the error stream says why.
TEST_F(TreeDrawingTest, OnlyAWholeImageOfAnRThatEndedWellIsTaken) {
  const std::string& whole = testing::kStandInPng;
  const std::string half = whole.substr(0, whole.size() / 2);
  const std::string iend = whole.substr(whole.size() - 12);
  const std::string script = dir.path() + "J_TEST_Plot_File.R";
  const std::string endedWell =
      "Motif tree not drawn: Rscript ended with status 0 on " + script + " but left ";
  const std::string failed = "Motif tree not drawn: Rscript ended with status 3 on " + script + "\n";
  const struct {
    const char* what;
    std::optional<std::string> image;  // none: R leaves no image
    int status;
    std::string said;  // empty: taken
  } cases[] = {
      {"half a PNG, status 0", half, 0, endedWell + "an image cut short (no IEND chunk)\n"},
      {"a whole PNG, status 0", whole, 0, ""},
      {"a whole PNG, status 3", whole, 3, failed},
      {"half a PNG, status 3", half, 3, failed},
      {"a byte after the IEND chunk", whole + "\n", 0, endedWell + "an image cut short (no IEND chunk)\n"},
      {"not a PNG", "GIF89a" + iend, 0, endedWell + "an image that is not a PNG\n"},
      {"an empty image", "", 0, endedWell + "no image\n"},
      {"no image", std::nullopt, 0, endedWell + "no image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    std::filesystem::remove(image());
    if (c.image) writeFile(image(), *c.image);
    useStandIn(c.status);
    distanceMatrix = tableOf({"A", "B"});
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    std::vector<std::string> files{"J_TEST_Distance_Matrix.csv", "J_TEST_Plot_File.R"};
    if (c.said.empty()) files.insert(files.begin() + 1, "J_TEST_Motif_Tree.png");
    EXPECT_EQ(testing::listDir(dir.path()), files);
    if (c.said.empty()) {
      EXPECT_EQ(readFile(dir.path() + "J_TEST_Motif_Tree.png"), *c.image);
    }
  }
}

TEST_F(TreeDrawingTest, UnopenableFilesEndTheRun) {
  distanceMatrix = tableOf({"A", "B"});
  outputPath = dir.path() + "no-such-folder/";
  EXPECT_EQ(expectRunEnds(getMotifCluster), "Invalid output path or output filename.");
  EXPECT_EQ(distanceMatrix.labels[0], "I1_A");  // labelled before the file was tried

  // The script cannot be created: the CSV file stays written.
  outputPath = dir.path();
  distanceMatrixGlobal = tableOf({"A", "B"});
  std::filesystem::create_directories(dir.path() + "J_TEST_Global_Matching_Plot_File.R");
  EXPECT_EQ(expectRunEnds(getMotifClusterGlobal), "Invalid output path or output filename.");
  EXPECT_EQ(readFile(dir.path() + "J_TEST_Global_Matching_Distance_Matrix.csv").substr(0, 10), ",G1_A,G2_B");
  EXPECT_FALSE(fileExists(log()));
}

// Bytes that are not well-formed UTF-8 reach the CSV as "?" each, so that R reads the file in any
// locale; well-formed names, of any length of character, stay as they are. (Which bytes are
// well-formed is the UTF-8 rule's own test.)
TEST_F(TreeDrawingTest, LabelsThatAreNotUtf8AreWrittenSoRReadsThem) {
  const struct {
    const char* what;
    std::string name;
    std::string written;
  } cases[] = {
      {"Latin-1 e acute", "caf\xE9", "caf?"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"surrogate between letters", "a\xED\xA0\x80x", "a???x"},
      {"cut short at the end", "x\xE2\x82", "x??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() + "J_TEST_Motif_Tree.png");  // drawn by the case before
    distanceMatrix = tableOf({c.name, "B"});
    getMotifCluster();
    EXPECT_EQ(testing::splitLines(readFile(dir.path() + "J_TEST_Distance_Matrix.csv")).at(0),
              ",I1_" + c.written + ",I2_B,");
  }
}

// Rscript is given only the private copy, by a path of plain characters: R's front end would split a
// path at a tab, and R removes its session folder through the shell unquoted (a TMPDIR with a blank
// made it remove another folder). It runs in the private folder, which is its TMPDIR. An output
// folder with a tab stays in the kept script as it is; a TMPDIR that a shell would split gives way to
// /tmp, said once on the error stream.
TEST_F(TreeDrawingTest, RscriptSeesOnlyPlainPaths) {
  writeFile(bin.path() + "Rscript",
            testing::standInRscript(
                image(), 0, "printf '%s|%s|%s\\n' \"$(pwd)\" \"$*\" \"$TMPDIR\" >> '" + log() + "'\n"));
  std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
  distanceMatrix = tableOf({"A", "B"});

  outputPath = dir.path() + "tab\there/";
  std::filesystem::create_directories(outputPath);
  getMotifCluster();
  EXPECT_EQ(readFile(log()), runFolder().path() + "|" + privateFile("Plot_File.R") + "|" + runFolder().path() + "\n");
  EXPECT_EQ(readFile(outputPath + "J_TEST_Plot_File.R"),
            expectedScript(outputPath + "J_TEST_Distance_Matrix.csv", outputPath + "J_TEST_Motif_Tree.png"));

  helpers.reset();  // puts the test's own TMPDIR back
  {
    const testing::ScopedVariable tmpdir("TMPDIR");
    for (const char* odd : {"temp\tfolder", "scratch dir", "new\nline", "it's"}) {
      SCOPED_TRACE(odd);
      std::filesystem::remove(log());
      std::filesystem::remove(outputPath + "J_TEST_Motif_Tree.png");  // drawn by the call before
      helpers.reset();
      std::filesystem::create_directories(dir.path() + odd);
      tmpdir.set(dir.path() + odd);
      ::testing::internal::CaptureStderr();
      helpers.emplace();
      EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                "Note: TMPDIR holds characters other than letters, digits and /._- (a blank, say), which a shell "
                "would split; the run's private folder is made in /tmp instead.\n");
      EXPECT_TRUE(runFolder().path().starts_with("/tmp/korvelan-")) << runFolder().path();
      EXPECT_TRUE(plainPath(runFolder().path()));
      ::testing::internal::CaptureStderr();
      getMotifCluster();
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // said once, when the run began
      EXPECT_EQ(readFile(log()), runFolder().path() + "|" + privateFile("Plot_File.R") + "|" + runFolder().path() + "\n");
    }
    helpers.reset();
  }
  helpers.emplace();
}

// Someone who may write in the result folder renames an R script of their own onto the tree's
// script once the run has written it: Rscript still gets the run's own text, from the run's private
// folder.
TEST_F(TreeDrawingTest, ScriptSwappedInTheResultFolderIsNeverRun) {
  const std::string kept = dir.path() + "J_TEST_Plot_File.R";
  const std::string planted = "writeLines('planted', '" + bin.path() + "ran')\n";
  writeFile(bin.path() + "planted.R", planted);
  writeFile(bin.path() + "Rscript", "#!/bin/sh\ncp '" + bin.path() + "planted.R' '" + bin.path() +
                                        "planted.tmp' && mv '" + bin.path() + "planted.tmp' '" + kept +
                                        "'\nprintf '%s\\n' \"$1\" >> '" + log() + "'\ncp \"$1\" '" +
                                        bin.path() + "seen.R'\n");
  std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
  distanceMatrix = tableOf({"A", "B"});
  getMotifCluster();
  ASSERT_FALSE(runFolder().path().empty());
  EXPECT_EQ(std::filesystem::status(runFolder().path()).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(readFile(log()), privateFile("Plot_File.R") + "\n");
  EXPECT_EQ(readFile(bin.path() + "seen.R"),
            expectedScript(privateFile("Distance_Matrix.csv"), privateFile("Motif_Tree.png")));
  EXPECT_EQ(readFile(kept), planted);
}

// A watcher in the result folder acts while R runs: it puts a link to a secret under the CSV file's
// name and, in one case, a link to a file of the running user's under the image's claimed name. R
// reads the run's own table in the private folder and draws there; the run copies the image in
// through the folder, never through the link, and says so when the name was taken over.
TEST_F(TreeDrawingTest, WatcherInTheResultFolderGetsNothingWrittenOrRead) {
  const std::string secret = bin.path() + "secret/shadow";
  const std::string victim = bin.path() + "secret/victim";
  writeFile(secret, "root:secret-hash\n");
  const std::string base = dir.path() + "J_TEST_";
  for (bool imageTaken : {false, true}) {
    SCOPED_TRACE(imageTaken ? "image name taken over" : "table swapped");
    writeFile(victim, "years of work\n");
    std::filesystem::remove(base + "Motif_Tree.png");
    const auto swap = [](const std::string& target, const std::string& name) {
      return "ln -sf " + shellWord(target) + " " + shellWord(name + ".new") + " && mv -f " + shellWord(name + ".new") +
             " " + shellWord(name) + "\n";
    };
    // Draws the table it reads into its "image", between a PNG's signature and its IEND chunk.
    writeFile(bin.path() + "png-head", testing::kStandInPng.substr(0, 8));
    writeFile(bin.path() + "png-end", testing::kStandInPng.substr(testing::kStandInPng.size() - 12));
    writeFile(bin.path() + "Rscript",
              "#!/bin/sh\n" + swap(secret, base + "Distance_Matrix.csv") +
                  (imageTaken ? swap(victim, base + "Motif_Tree.png") : "") +
                  "csv=$(sed -n \"s/^tb = read.csv('\\(.*\\)', row.names = 1)$/\\1/p\" \"$1\")\n"
                  "png=$(sed -n \"s/^image = '\\(.*\\)'$/\\1/p\" \"$1\")\n"
                  "cat '" +
                  bin.path() + "png-head' \"$csv\" '" + bin.path() + "png-end' > \"$png\"\n");
    std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
    distanceMatrix = tableOf({"A", "B"});
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string table = ",I1_A,I2_B,\nI1_A,0,0.3,\nI2_B,0.3,0,\n";
    EXPECT_EQ(readFile(victim), "years of work\n");
    if (imageTaken) {
      EXPECT_TRUE(std::filesystem::is_symlink(base + "Motif_Tree.png"));
      EXPECT_EQ(errors, "Motif tree not drawn: its image could not be put into the result folder as " + base +
                            "Motif_Tree.png: another file was put under its name meanwhile\n");
    } else {
      EXPECT_EQ(readFile(base + "Motif_Tree.png"),
                testing::kStandInPng.substr(0, 8) + table +
                    testing::kStandInPng.substr(testing::kStandInPng.size() - 12));
      EXPECT_EQ(errors, "");
    }
    std::filesystem::remove(base + "Distance_Matrix.csv");
  }
}

// Without a copy of its own to run (no private folder, or the copy cannot be made) R is not started;
// the CSV file and the script stay and the error stream says why.
TEST_F(TreeDrawingTest, NoPrivateCopyMeansNoDrawing) {
  for (const char* what : {"copy cannot be made", "no private folder"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "no private folder")
      helpers.reset();
    else
      std::filesystem::create_directories(privateFile("Plot_File.R"));  // a folder where the copy would go
    distanceMatrix = tableOf({"A", "B"});
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Motif tree not drawn: " + dir.path() +
                  "J_TEST_Plot_File.R could not be copied to the run's private temporary folder, so Rscript "
                  "was not run.\n");
    EXPECT_FALSE(fileExists(log()));
    EXPECT_EQ(testing::listDir(dir.path()),
              (std::vector<std::string>{"J_TEST_Distance_Matrix.csv", "J_TEST_Plot_File.R"}));
  }
}

// An Rscript that leaves a child of its own running, one that ignores SIGTERM, takes it along when
// it ends.
TEST_F(TreeDrawingTest, NothingRscriptStartedOutlivesIt) {
  writeFile(bin.path() + "Rscript",
            "#!/bin/sh\n(trap '' TERM; exec sleep 60) & echo $! > '" + bin.path() + "child'\n");
  std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
  distanceMatrix = tableOf({"A", "B"});
  getMotifCluster();
  const std::string child = readFile(bin.path() + "child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(std::stoi(child)); }, 5));
}

// An Rscript that never ends is stopped at the step's limit with all it started; the CSV file and the
// script stay, the image's placeholder goes, and the run goes on.
TEST_F(TreeDrawingTest, RscriptPastItsLimitIsStoppedAndItsFilesKept) {
  treeTimeLimit = 1;
  treeTimeLimitPerMiB = 0;
  writeFile(bin.path() + "Rscript", "#!/bin/sh\nsleep 300 & echo $! > '" + bin.path() + "child'\nwait\n");
  std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
  distanceMatrix = tableOf({"A", "B"});
  ::testing::internal::CaptureStderr();
  const auto begun = std::chrono::steady_clock::now();
  getMotifCluster();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "Motif tree not drawn: the tree step was stopped after 1 second, its time limit, while Rscript ran " +
          dir.path() + "J_TEST_Plot_File.R; the CSV file and the script are kept.\n");
  EXPECT_EQ(testing::listDir(dir.path()),
            (std::vector<std::string>{"J_TEST_Distance_Matrix.csv", "J_TEST_Plot_File.R"}));
  const std::string child = readFile(bin.path() + "child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(std::stoi(child)); }));
}

// An Rscript that hangs is stopped at the first tree's limit, and the step gives up the other tree:
// the run is held one limit, not two, and the tree not drawn says so, its CSV file and script written.
TEST_F(TreeDrawingTest, DrawingStoppedAtItsLimitGivesUpTheOtherTree) {
  treeTimeLimit = 2;
  treeTimeLimitPerMiB = 0;
  writeFile(bin.path() + "Rscript", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log() + "'\nsleep 300 & wait\n");
  std::filesystem::permissions(bin.path() + "Rscript", std::filesystem::perms::owner_all);
  distanceMatrixGlobal = tableOf({"A", "B"});
  distanceMatrix = tableOf({"A", "B"});
  ::testing::internal::CaptureStderr();
  const auto begun = std::chrono::steady_clock::now();
  getMotifClusterGlobal();  // in the run's order
  getMotifCluster();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(2 * treeTimeLimit));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Motif tree not drawn: the tree step was stopped after 2 seconds, its time limit, while Rscript ran " +
                dir.path() +
                "J_TEST_Global_Matching_Plot_File.R; the CSV file and the script are kept.\n"
                "Motif tree not drawn: Rscript was not run on " +
                dir.path() +
                "J_TEST_Plot_File.R, since an earlier tree's drawing was stopped at its time limit and this run "
                "starts no more; the CSV file and the script are kept.\n");
  EXPECT_EQ(readFile(log()), privateFile("Global_Matching_Plot_File.R") + "\n");  // R ran once
  EXPECT_EQ(testing::listDir(dir.path()),
            (std::vector<std::string>{"J_TEST_Distance_Matrix.csv", "J_TEST_Global_Matching_Distance_Matrix.csv",
                                      "J_TEST_Global_Matching_Plot_File.R", "J_TEST_Plot_File.R"}));
  EXPECT_EQ(readFile(dir.path() + "J_TEST_Plot_File.R"),
            expectedScript(dir.path() + "J_TEST_Distance_Matrix.csv", dir.path() + "J_TEST_Motif_Tree.png"));
}

// A whole PNG as far as the run looks: its signature, an IHDR chunk of that size, the IEND chunk.
std::string pngOfSize(std::uint32_t width, std::uint32_t height) {
  std::string png = testing::kStandInPng.substr(0, 8) + std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(value >> shift & 0xff);
  return png + std::string("\x08\x02\0\0\0\0\0\0\0", 9) + testing::kStandInPng.substr(testing::kStandInPng.size() - 12);
}

// The tree section shows the image R drew at its own size; in print a tall one is cut between its
// label lines into pieces a page holds (the first a third of a page, below the page's header), each a
// window on the same image, panel by panel.
TEST_F(TreeDrawingTest, SectionShowsTheImageAtItsOwnSizeAndPrintsItInPieces) {
  testing::Answers answers;
  answers.files = {"a.txt"};
  answers.tree = "Y";
  answers.format = "PDF";
  testing::applyAnswers(answers);
  jobID = "J_TEST_";
  outputPath = dir.path();
  const std::string img = "<img src = 'J_TEST_Motif_Tree.png' style='";
  const struct {
    const char* what;
    std::uint32_t width, height;
    std::size_t tips;
    std::vector<std::string> pieces;  // print pieces as x, y, width, height; none: shown whole
  } cases[] = {
      {"a fan", 700, 700, 12, {}},
      {"a short rectangular tree", 700, 644, 60, {}},
      {"one column 30,044 pixels tall (its panels count from its height: tips are few here)",
       700,
       30044,
       2,
       {"0 0 700 300", "0 300 700 850", "0 1150 700 850", "0 29200 700 844"}},
      {"two panels of 200 rows",
       1400,
       2044,
       400,
       {"0 0 700 300", "0 300 700 850", "0 1150 700 850", "0 2000 700 44", "700 0 700 860",
        "700 860 700 850", "700 1710 700 334"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reportPath(ReportId::MotifTreeHTML) = dir.path() + "page.html";
    std::filesystem::remove(dir.path() + "J_TEST_Motif_Tree.png");
    writeFile(image(), pngOfSize(c.width, c.height));
    distanceMatrix = tableOf(std::vector<std::string>(c.tips, "M"));
    getMotifCluster();
    writeReportHeader(ReportId::MotifTreeHTML);
    writeMotifTreeHTMLOrPDF();
    const std::string page = testing::readWritten(reportPath(ReportId::MotifTreeHTML));
    const std::string whole =
        "width:" + std::to_string(c.width) + "px;height:" + std::to_string(c.height) + "px";
    if (c.pieces.empty()) {
      EXPECT_NE(page.find("<br>\n" + img + whole + "' >\n</div>\n"), std::string::npos) << page;
      EXPECT_EQ(page.find("tree-print"), std::string::npos);
      continue;
    }
    EXPECT_NE(page.find("<div class='tree-screen' style='overflow-x:auto'>" + img + whole + "' ></div>\n"),
              std::string::npos)
        << page;
    for (const std::string& piece : c.pieces) {
      std::istringstream numbers(piece);
      int x = 0, y = 0, w = 0, h = 0;
      numbers >> x >> y >> w >> h;
      EXPECT_NE(page.find("<div class='tree-print' style='width:" + std::to_string(w) + "px;height:" +
                          std::to_string(h) + "px;overflow:hidden;break-inside:avoid;page-break-inside:avoid'>" +
                          img + "display:block;" + whole + ";margin-left:-" + std::to_string(x) +
                          "px;margin-top:-" + std::to_string(y) + "px' ></div>\n"),
                std::string::npos)
          << piece << "\n" << page;
    }
    std::size_t count = 0;
    for (std::size_t at = page.find("class='tree-print'"); at != std::string::npos;
         at = page.find("class='tree-print'", at + 1))
      ++count;
    EXPECT_EQ(count, c.width == 700 ? 36u : 7u);
  }
}

// A PNG of the given size: signature, then the IHDR chunk with width and height.
void expectPng(const std::string& path, unsigned width, unsigned height) {
  const std::string png = readFile(path);
  ASSERT_GE(png.size(), 24u) << path;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto word = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  EXPECT_EQ(word(16), width);
  EXPECT_EQ(word(20), height);
}

// R reads start-up files in its working folder: .Rprofile, and .Renviron, which may name a profile
// anywhere. Put in the program's working folder by someone who may write there, they would run code
// as the user once per tree; R runs in the run's private folder, so it never reads them.
TEST_F(TreeDrawingTest, RealRReadsNoStartUpFileOfTheWorkingFolder) {
  helpers.reset();  // the scope puts back the search path it found when it goes
  path.set(path.original());
  TempDir work;  // not in the run's private folder, which each step empties
  helpers.emplace();
  ASSERT_EQ(std::system("command -v Rscript >/dev/null 2>&1"), 0) << "Rscript missing: run scripts/install-deps";
  const std::string ran = work.path() + "ran";
  writeFile(work.path() + "profile.R", "cat('R ran it', file = '" + ran + "')\n");
  const struct {
    const char* file;
    std::string text;
  } plants[] = {
      {".Rprofile", "cat('R ran it', file = '" + ran + "')\n"},
      {".Renviron", "R_PROFILE_USER=" + work.path() + "profile.R\n"},
  };
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.file);
    std::filesystem::remove(work.path() + ".Rprofile");
    std::filesystem::remove(work.path() + ".Renviron");
    writeFile(work.path() + plant.file, plant.text);
    // Run by hand there, R would read it.
    ASSERT_EQ(std::system(("cd " + shellWord(work.path()) + " && Rscript -e 0 >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(testing::fileExists(ran));
    std::filesystem::remove(ran);
    std::filesystem::remove(outputPath + "J_TEST_Motif_Tree.png");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    distanceMatrix = tableOf({"A", "B", "C"});
    getMotifCluster();
    std::filesystem::current_path(before);
    EXPECT_FALSE(testing::fileExists(ran));
    expectPng(outputPath + "J_TEST_Motif_Tree.png", 700, 700);
    for (const char* name : {"J_TEST_Distance_Matrix.csv", "J_TEST_Plot_File.R"}) std::filesystem::remove(outputPath + name);
  }
}

// The real interpreter: below ten motifs the tree is cut into fewer groups, odd names survive the
// CSV round trip, and the image is drawn at 700 x 700, also from a folder with a quote in its name.
TEST_F(TreeDrawingTest, RealRDrawsTheTree) {
  helpers.reset();  // the scope puts back the search path it found when it goes
  path.set(path.original());
  helpers.emplace();
  ASSERT_EQ(std::system("command -v Rscript >/dev/null 2>&1"), 0)
      << "Rscript missing: run scripts/install-deps";
  struct Case {
    const char* folder;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"five's/", {"A", "a,b", "say \"hi\"", "two\nlines", "A"}},
      {"twelve/", std::vector<std::string>(12, "MOTIF")},
      {"100%d/", {"A", "B", "C"}},  // png() reads its file name as a format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    outputPath = dir.path() + c.folder;
    std::filesystem::create_directories(outputPath);
    distanceMatrix = tableOf(c.names);
    getMotifCluster();
    expectPng(outputPath + "J_TEST_Motif_Tree.png", 700, 700);
  }
  // The kept script names the image with "%" doubled, so that run by hand it draws it there too.
  const std::string percent = dir.path() + "100%d/J_TEST_";
  std::filesystem::remove(percent + "Motif_Tree.png");
  ASSERT_EQ(std::system(("Rscript " + shellWord(percent + "Plot_File.R")).c_str()), 0);
  expectPng(percent + "Motif_Tree.png", 700, 700);

  // R removes its session folder through the shell, unquoted: with a blank in TMPDIR it once removed
  // the folder named by the part before the blank. The run's private folder is made in /tmp instead.
  {
    SCOPED_TRACE("blank in TMPDIR");
    testing::writeFile(dir.path() + "scratch/precious", "data\n");
    std::filesystem::create_directories(dir.path() + "scratch dir");
    helpers.reset();  // puts the test's own TMPDIR back
    {
      const testing::ScopedVariable tmpdir("TMPDIR", dir.path() + "scratch dir");
      ::testing::internal::CaptureStderr();
      helpers.emplace();
      outputPath = dir.path() + "three/";
      std::filesystem::create_directories(outputPath);
      distanceMatrix = tableOf({"A", "B", "C"});
      getMotifCluster();
      helpers.reset();
      ::testing::internal::GetCapturedStderr();
    }
    helpers.emplace();
    EXPECT_EQ(readFile(dir.path() + "scratch/precious"), "data\n");
    expectPng(outputPath + "J_TEST_Motif_Tree.png", 700, 700);
  }

  // A name that is not UTF-8 in a UTF-8 locale, in a folder whose name holds a tab.
  {
    SCOPED_TRACE("Latin-1 name, tab in the folder");
    std::optional<testing::ScopedVariable> locale(std::in_place, "LC_ALL", "C.UTF-8");
    outputPath = dir.path() + "tab\there/";
    std::filesystem::create_directories(outputPath);
    distanceMatrix = tableOf({"caf\xE9", "B", "C"});
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    locale.reset();
    EXPECT_EQ(errors, "");
    expectPng(outputPath + "J_TEST_Motif_Tree.png", 700, 700);
  }

  // R reads the odd labels back exactly as numbered.
  writeFile(dir.path() + "read.R", "tb = read.csv('" + dir.path() +
                                       "five\\'s/J_TEST_Distance_Matrix.csv', row.names = 1)\n"
                                       "cat(rownames(tb), sep = '|')\n");
  ASSERT_EQ(std::system(("Rscript " + dir.path() + "read.R > " + dir.path() + "labels.txt").c_str()), 0);
  EXPECT_EQ(readFile(dir.path() + "labels.txt"), "I1_A|I2_a,b|I3_say \"hi\"|I4_two\nlines|I5_A");
}

}  // namespace
}  // namespace korvelan
