// The tab-separated score-list dumps.
#include "oracle/dumps.h"

#include <gtest/gtest.h>

#include "core/globals.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

// Every field differs from its neighbours, so a wrong field order shows in the line; only the flag
// is chosen per call. 5/6 and 0.00001 show the default number form, 0.833333 and 1e-05.
dataCombinedScore sample(const char* flag) {
  dataCombinedScore r;
  r.direction = "Backward";
  r.firstDatasetNum = 2;
  r.secondDatasetNum = 1;
  r.firstMotifNumInFile = 12;
  r.secondMotifNumInFile = 3;
  r.scanOrderFlag = flag;
  r.firstMotifID = 12;
  r.secondMotifID = 5;
  r.firstMotifName = "MA0001.1 AGL3";
  r.secondMotifName = "input five";
  r.position = 2;
  r.numOverlap = 6;
  r.firstMatchingFormat = "Reverse Complement";
  r.secondMatchingFormat = "Original Motif";
  r.rawScore = 5.0 / 6.0;
  r.scoreDiff = 0.05;
  r.overlapDiff = 3;
  r.similarityScore = 0.00001;
  return r;
}

// 18 dashes, the title with a space each side, then 16 dashes: 18 + 21 + 16 = 55, and 18 + 12 + 16
// = 46 for the score title.
const std::string kCombinedTitle = std::string(18, '-') + " Combined score list " + std::string(16, '-');
const std::string kScoreTitle = std::string(18, '-') + " Score list " + std::string(16, '-');

class Dumps : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGlobals();
    // The dumps' file names are appended straight to outputPath, so they land in the temporary
    // folder.
    outputPath = dir.path();
  }
  // Resets outputPath and the other globals again, so no later test writes into this removed
  // folder.
  void TearDown() override { resetGlobals(); }
  testing::TempDir dir;
};

// The three dumps differ only in the flag: the combined list leaves it out, the database list
// gives it a column after the six numbers (empty here), the score list after the two names. Every
// line ends in a tab.
TEST_F(Dumps, EachDumpHasItsTitleFieldOrderAndNumberForms) {
  writeCombinedScoreList({sample("Y")});
  writeCombinedScoreDatabaseList({sample("")});
  // The number goes into the file name: 12 gives ScoreDBG12.txt.
  writeScoreList({sample(""), sample("Y")}, 12);
  EXPECT_EQ(testing::readFile(dir.path() + "combinedScore.txt"),
            kCombinedTitle + "\n" +
                "Backward\t12\t2\t1\t12\t3\t12\t5\tMA0001.1 AGL3\tinput five\t2\t6\tReverse Complement\t"
                "Original Motif\t0.833333\t0.05\t3\t1e-05\t\n");
  EXPECT_EQ(testing::readFile(dir.path() + "combinedScoreDatabase.txt"),
            kCombinedTitle + "\n" +
                "Backward\t12\t2\t1\t12\t3\t\t12\t5\tMA0001.1 AGL3\tinput five\t2\t6\tReverse Complement\t"
                "Original Motif\t0.833333\t0.05\t3\t1e-05\t\n");
  EXPECT_EQ(testing::readFile(dir.path() + "ScoreDBG12.txt"),
            kScoreTitle + "\n" +
                "Backward\t12\t2\t1\t12\t3\t12\t5\tMA0001.1 AGL3\tinput five\t\t2\t6\tReverse Complement\t"
                "Original Motif\t0.833333\t0.05\t3\t1e-05\t\n"
                "Backward\t12\t2\t1\t12\t3\t12\t5\tMA0001.1 AGL3\tinput five\tY\t2\t6\tReverse Complement\t"
                "Original Motif\t0.833333\t0.05\t3\t1e-05\t\n");
  EXPECT_EQ(kCombinedTitle.size(), 55u);
  EXPECT_EQ(kScoreTitle.size(), 46u);
}

// The benchmark's dumps: every score exactly, as %a writes it, the kernel's beside the plain path's.
TEST_F(Dumps, ExactScoresAreWrittenInHexadecimalUnderTheirSuffix) {
  const std::string line =
      "Backward\t12\t2\t1\t12\t3\t12\t5\tMA0001.1 AGL3\tinput five\t2\t6\tReverse Complement\t"
      "Original Motif\t0x1.aaaaaaaaaaaabp-1\t0x1.999999999999ap-5\t3\t0x1.4f8b588e368f1p-17\t\n";
  writeCombinedScoreList({sample("Y")}, ScoreDigits::Exact);
  {
    // Its suffix names the file, combinedScoreKernel.txt; closing the block ends the dump before
    // the file is read back.
    RecordDump kernel(false, ScoreDigits::Exact, "Kernel");
    kernel.add(sample("Y"));
  }
  EXPECT_EQ(testing::readFile(dir.path() + "combinedScore.txt"), kCombinedTitle + "\n" + line);
  EXPECT_EQ(testing::readFile(dir.path() + "combinedScoreKernel.txt"), kCombinedTitle + "\n" + line);
}

TEST_F(Dumps, FilesAreReplacedAndNumberedAndAMissingFolderIsPassedOver) {
  writeCombinedScoreList({sample("Y"), sample("")});
  // An empty list leaves the title alone, so each write replaces the file rather than adding to
  // it.
  writeCombinedScoreList({});
  EXPECT_EQ(testing::readFile(dir.path() + "combinedScore.txt"), kCombinedTitle + "\n");
  writeScoreList({}, 0);
  writeScoreList({}, -3);
  EXPECT_EQ(testing::readFile(dir.path() + "ScoreDBG0.txt"), kScoreTitle + "\n");
  EXPECT_EQ(testing::readFile(dir.path() + "ScoreDBG-3.txt"), kScoreTitle + "\n");

  // With no such folder the write throws nothing and leaves no file.
  outputPath = dir.path() + "missing/";
  EXPECT_NO_THROW(writeCombinedScoreDatabaseList({sample("")}));
  EXPECT_FALSE(testing::fileExists(dir.path() + "missing/combinedScoreDatabase.txt"));
}

}  // namespace
}  // namespace korvelan
