// Whole runs with the tree answer "Y" and a stand-in Rscript: which trees are drawn, in which order,
// and what the tree pages hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/shell.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::Answers;
using testing::readFile;
using testing::RunFolder;
using testing::runOutputNames;
using testing::withoutJob;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TreeRun, DrawsTheTreesTheAnswersAskForAndShowsThem) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    const char* type;
    const char* format;
    std::vector<std::string> rCalls;
    bool globalPage, allPage;
    int globalImages;  // on the global page; -1: the one-file note instead
  } cases[] = {
      {"two files, All",
       {"files_a.txt", "files_b.txt"},
       "All",
       "HTML",
       {"Global_Matching_Plot_File.R", "Plot_File.R"},
       true,
       true,
       1},
      {"one file, All", {"files_b.txt"}, "All", "HTML", {"Plot_File.R"}, true, true, -1},
      {"one file, Global-Only", {"files_b.txt"}, "Global-Only", "HTML", {}, true, false, 0},
      {"two files, Global-Only, Text",
       {"files_a.txt", "files_b.txt"},
       "Global-Only",
       "Text",
       {"Global_Matching_Plot_File.R"},
       false,
       false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolder folder;
    for (const auto& f : c.files) folder.addFixture(f);
    // Notes the script and how many tree sections the pages hold by then (both trees come first), and
    // leaves a whole image.
    testing::writeFile(folder.root() + "image.png", testing::kStandInPng);
    folder.addProgram("bin/Rscript",
                      testing::standInRscript(folder.root() + "image.png", 0,
                                              "echo $(basename \"$1\") $(cat '" + folder.result() +
                                                  "'*Tree.html 2>/dev/null | grep -c '<img') >> '" +
                                                  folder.root() + "r-calls.log'\n"));
    Answers a;
    a.files = c.files;
    a.tree = "Y";
    a.type = c.type;
    a.format = c.format;
    const auto run = testing::runProgram(testing::dialogueInput(folder, a), folder.root(),
                                         "PATH='" + folder.root() + "bin':\"$PATH\"");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Motif tree not drawn"), std::string::npos) << run.output;

    std::vector<std::string> calls, expectedCalls;
    for (const auto& call : testing::splitLines(readFile(folder.root() + "r-calls.log")))
      calls.push_back(withoutJob(call));
    for (const auto& script : c.rCalls) expectedCalls.push_back(script + " 0");
    EXPECT_EQ(calls, expectedCalls);

    const std::vector<std::string> names = runOutputNames(folder.result());
    ASSERT_FALSE(names.empty());
    const std::string job = names.front().substr(0, names.front().size() - withoutJob(names.front()).size());
    const std::string base = folder.result() + job;
    for (const auto& script : c.rCalls) {
      EXPECT_TRUE(testing::fileExists(base + script)) << script;
      const std::string csv =
          script == "Plot_File.R" ? "Distance_Matrix.csv" : "Global_Matching_Distance_Matrix.csv";
      const std::string firstLine = testing::splitLines(readFile(base + csv)).at(0);
      EXPECT_EQ(firstLine.rfind(script == "Plot_File.R" ? ",I1_" : ",G1_", 0), 0u) << firstLine;
      EXPECT_EQ(firstLine.back(), ',');
    }

    const std::string globalPage = base + "Global_Matching_Motif_Tree.html";
    const std::string allPage = base + "Motif_Tree.html";
    EXPECT_EQ(testing::fileExists(globalPage), c.globalPage);
    EXPECT_EQ(testing::fileExists(allPage), c.allPage);
    if (c.globalPage) {
      const std::string page = readFile(globalPage);
      EXPECT_EQ(count(page, "<img src = '" + job + "Global_Matching_Motif_Tree.png'"),
                c.globalImages < 0 ? 0u : static_cast<std::size_t>(c.globalImages));
      EXPECT_EQ(page.find("There is no phylogenetic tree") != std::string::npos, c.globalImages < 0);
      // The header closes its INPUT box, each section its own: nothing else opens one.
      EXPECT_EQ(count(page, "<div class = 'boxed'>"), c.globalImages == 0 ? 1u : 2u);
      EXPECT_EQ(count(page, "</div>"), count(page, "<div"));
      EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
    }
    if (c.allPage) {
      const std::string page = readFile(allPage);
      EXPECT_EQ(count(page, "<img src = '" + job + "Motif_Tree.png'"), 1u);
      EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
    }
  }
}

// Whole runs with the format "PDF" whose R leaves the tree image cut short (png() on a full disk
// leaves no IEND chunk, and R ends with status 0) or ends with status 3 after a whole one: no image
// reaches the result folder, the run goes on to its end, and the error stream says why. A whole
// image from an R that ended well is taken.
TEST(TreeRun, OnlyAWholeTreeImageIsTaken) {
  const std::string& whole = testing::kStandInPng;
  const struct {
    const char* what;
    std::string image;
    int status;
    const char* why;  // after "Rscript ended with status N on SCRIPT"; null: taken
  } cases[] = {
      {"cut short, status 0", whole.substr(0, 40), 0, " but left an image cut short (no IEND chunk)"},
      {"whole, status 3", whole, 3, ""},
      {"whole, status 0", whole, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolder folder;
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    testing::writeFile(folder.root() + "image.png", c.image);
    folder.addProgram("bin/Rscript", testing::standInRscript(folder.root() + "image.png", c.status));
    Answers a;
    a.files = {"files_a.txt", "files_b.txt"};
    a.tree = "Y";
    a.type = "Global-Only";
    a.format = "PDF";
    const auto run = testing::runProgram(testing::dialogueInput(folder, a), folder.root());
    ASSERT_EQ(run.status, c.why == nullptr ? 0 : 3) << run.output;  // 3: the tree image is missing
    const std::vector<std::string> names = runOutputNames(folder.result());
    ASSERT_FALSE(names.empty());
    const std::string job = names.front().substr(0, names.front().size() - withoutJob(names.front()).size());
    const std::string image = folder.result() + job + "Global_Matching_Motif_Tree.png";
    if (c.why == nullptr) {
      EXPECT_EQ(run.output.find("Motif tree not drawn"), std::string::npos) << run.output;
      EXPECT_EQ(readFile(image), whole);
    } else {
      EXPECT_NE(
          run.output.find("Motif tree not drawn: Rscript ended with status " + std::to_string(c.status) +
                          " on " + folder.result() + job + "Global_Matching_Plot_File.R" + c.why + "\n"),
          std::string::npos)
          << run.output;
      EXPECT_FALSE(testing::fileExists(image));
    }
    // The tree page's PDF is made all the same, with or without its image.
    EXPECT_TRUE(testing::fileExists(folder.result() + job + "Global_Matching_Motif_Tree.pdf"));
  }
}

// The real R on a disk that fills up: TMPDIR, where the run's private folder and so R's image lie,
// on a small tmpfs. png() stops mid-image and R still ends with status 0; the sizes from 8 KiB up are
// tried until one leaves part of an image. No image reaches the result folder, and the error stream
// says why.
TEST(TreeRun, RealRCutShortByAFullDiskLeavesNoImage) {
  if (!testing::installed("Rscript")) GTEST_SKIP() << "Rscript is not installed";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  for (long long size = 8 << 10; size <= 256 << 10; size += 4 << 10) {
    SCOPED_TRACE(size);
    const testing::SmallTmpfs disk(size);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    RunFolder folder;
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    Answers a;
    a.files = {"files_a.txt", "files_b.txt"};
    a.tree = "Y";
    a.type = "Global-Only";
    const auto run = testing::runProgram(testing::dialogueInput(folder, a), folder.root(),
                                         "TMPDIR=" + shellWord(disk.path()));
    const std::vector<std::string> names = runOutputNames(folder.result());
    ASSERT_FALSE(names.empty());
    const std::string job = names.front().substr(0, names.front().size() - withoutJob(names.front()).size());
    const bool imageTaken = testing::fileExists(folder.result() + job + "Global_Matching_Motif_Tree.png");
    // The status says whether the image is missing (a disk this large may let R finish it).
    ASSERT_EQ(run.status, imageTaken ? 0 : 3) << run.output;
    const std::string line = "Motif tree not drawn: Rscript ended with status 0 on " + folder.result() + job +
                             "Global_Matching_Plot_File.R but left an image cut short (no IEND chunk)\n";
    if (run.output.find(line) != std::string::npos) {
      EXPECT_FALSE(imageTaken);
      return;
    }
    if (imageTaken) GTEST_SKIP() << "R finished its image before a disk this small cut one short";
  }
  GTEST_SKIP() << "no size of disk cut the image short";
}

// Helpers of every step (logos, tree, PDF) that print on both streams and leave a child running, one
// that ignores SIGTERM and holds the run's output open: the run ends without waiting for those
// children, none of them is left running, and what the helpers printed reaches the run's output.
TEST(TreeRun, NoHelperOfAnyStepOutlivesTheRun) {
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  const std::string children = folder.root() + "children";
  const auto leaving = [&](const std::string& step, const std::string& work) {
    return "#!/bin/sh\n" + work + "(trap '' TERM; exec sleep 60) & echo " + step + " $! >> '" + children +
           "'\necho " + step + "-on-stdout\necho " + step + "-on-stderr >&2\n";
  };
  // The logo command's standard output is the image.
  folder.addProgram("weblogo-3.4/weblogo", leaving("weblogo", "echo 'stand-in image'\nexec 1>&2\n"));
  folder.addProgram("bin/php5", leaving("php5", ""));
  folder.addProgram("bin/Rscript", leaving("Rscript", ""));
  Answers a;
  a.files = {"files_a.txt", "files_b.txt"};
  a.tree = "Y";
  a.type = "Global-Only";
  a.format = "PDF";
  const auto begun = std::chrono::steady_clock::now();
  const auto run = testing::runProgram(testing::dialogueInput(folder, a), folder.root());
  EXPECT_LT(std::chrono::steady_clock::now() - begun,
            std::chrono::seconds(45));  // not 60 s, for the children
  ASSERT_EQ(run.status, 3) << run.output;  // outputs of the stopped helpers are missing
  std::set<std::string> steps;
  std::istringstream lines(readFile(children));
  for (std::string step, pid; lines >> step >> pid;) {
    steps.insert(step);
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(std::stoi(pid)); }, 5)) << step;
  }
  EXPECT_EQ(steps, (std::set<std::string>{"Rscript", "php5", "weblogo"}));
  for (const std::string& step : steps) {
    EXPECT_NE(run.output.find(step + "-on-stdout\n"), std::string::npos) << step;
    EXPECT_NE(run.output.find(step + "-on-stderr\n"), std::string::npos) << step;
  }
}

}  // namespace
}  // namespace korvelan
