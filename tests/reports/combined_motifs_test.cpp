// The bodies of the combined-motif reports, written from hand-made merge chains.
#include "reports/combined_motifs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/report_files.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::readFile;
using testing::rowsOf;
using testing::TempDir;
using testing::writeFile;

// The rows of the combined-motif lists' table, in its order.
const CombinedList& kGlobal = kCombinedLists[0];
const CombinedList& kGlobalAndLocal = kCombinedLists[1];
const CombinedList& kBestMatches = kCombinedLists[2];

// Builds one merge step with fixed names, formats and a Forward direction at position 2 with
// overlap 5; the matrices are built from sequence strings through rowsOf, the flag marks the step
// accepted ("Y") or rejected ("N"), and firstMotifID 7 is the ID the banner shows.
combinedMatrices entry(const char* flag, const std::string& first, const std::string& second,
                       const std::string& combined, const char* line1, const char* line2) {
  combinedMatrices e;
  e.firstMotifID = 7;
  e.secondMotifID = 9;
  e.firstMotifName = "MA0004.1 Arnt";
  e.secondMotifName = "ebox_sites";
  e.firstMatchingFormat = "Original Motif";
  e.secondMatchingFormat = "Reverse Complement";
  e.scanOrderFlag = "Y";
  e.direction = "Forward";
  e.position = 2;
  e.numOverlap = 5;
  e.firstMotifMatrix = rowsOf(first);
  e.secondMotifMatrix = rowsOf(second);
  e.combinedMotifMatrix = rowsOf(combined);
  e.mergedFlag = flag;
  e.firstAlignment = line1;
  e.secondAlignment = line2;
  return e;
}

// Pads the text with spaces on the right up to width; text already that wide or wider comes back
// whole, so a column never cuts a value, e.g. cell("1st motif", 19) is the 9 letters and 10
// spaces.
std::string cell(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The rule line that opens and closes the table and ends each step's block in the expected report.
const std::string dashes(196, '-');

TEST(CombinedMotifReports, SectionsOfAcceptedAndRejectedSteps) {
  resetGlobals();
  TempDir dir;
  reportPath(ReportId::CombinedMatrixBestMatches) = dir.path() + "best.txt";
  // The report already holds a header; the expected text starts with it, so the writer appends
  // rather than empties the file.
  writeFile(reportPath(ReportId::CombinedMatrixBestMatches), "header\n");
  // The rejected step's own direction, position and overlap replace the entry defaults, so its
  // block shows values that differ from the accepted step's.
  combinedMatrices rejected = entry("N", "CACGTG", "CACGTG", "CACGTG", "", "");
  rejected.direction = "Backward";
  rejected.position = 1;
  rejected.numOverlap = 6;
  mergedMotifBestMatches = {
      {entry("Y", "ACGTAC", "CGTACG", "ACGTACG", "ACGTAC-", "-CGTACG"), rejected},
      {rejected},  // nothing accepted: one empty line
  };
  writeCombinedMotifs(kBestMatches);
  std::string expected = "header\n";
  expected += std::string(63, '*') + " Combined Motifs for Top Best Match Motif ID 7 and Its Best Matches " +
              std::string(62, '*') + "\n\n" + dashes + "\n";
  expected += cell("1st motif name", 19) + cell("2nd motif name", 19) + cell("1st format", 23) +
              cell("2nd format", 23) + cell("1st motif", 19) + cell("2nd motif", 19) +
              cell("Combined motif", 19) + "\n" + dashes + "\n";
  expected += cell("MA0004.1 Arnt", 19) + cell("ebox_sites", 19) + cell("Original Motif", 23) +
              cell("Reverse Complement", 23) + cell("ACGTAC", 19) + cell("CGTACG", 19) + cell("ACGTACG", 19) +
              "\n";
  expected +=
      "\nDirection: Forward\t\tPosition #: 2\t\tOverlap #: 5\nAlignment:\nACGTAC-\n-CGTACG\n" + dashes + "\n";
  // A rejected step gets no table row but still its block, with two empty alignment lines.
  expected += "\nDirection: Backward\t\tPosition #: 1\t\tOverlap #: 6\nAlignment:\n\n\n" + dashes + "\n";
  // Closes the first chain; the next empty line is all that the second chain, which has no
  // accepted step, writes: no banner, table or block.
  expected += "\n";
  expected += "\n";
  EXPECT_EQ(readFile(reportPath(ReportId::CombinedMatrixBestMatches)), expected);
}

TEST(CombinedMotifReports, ColumnsFitTheLongestValueOfAnyEntry) {
  resetGlobals();
  TempDir dir;
  reportPath(ReportId::CombinedMatrixGlobal) = dir.path() + "global.txt";
  writeFile(reportPath(ReportId::CombinedMatrixGlobal), "");
  combinedMatrices accepted = entry("Y", "ACGTAC", "CGTACG", "ACGTACG", "ACGTAC-", "-CGTACG");
  accepted.secondMotifName = "a_rather_long_name_of_26ch";
  // A rejected step gets no row, but its longer matrices still widen the motif columns.
  combinedMatrices rejected = entry("N", "ACGTACGTACGTACGTACGT", "A", "ACGTACGTACGTACGTACGTAC", "", "");
  mergedMotifGlobalMatching = {{accepted, rejected}};
  writeCombinedMotifs(kGlobal);
  const std::vector<std::string> lines =
      testing::splitLines(readFile(reportPath(ReportId::CombinedMatrixGlobal)));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 195u);
  EXPECT_EQ(lines[3], cell("1st motif name", 19) + cell("2nd motif name", 31) + cell("1st format", 23) +
                          cell("2nd format", 23) + cell("1st motif", 25) + cell("2nd motif", 19) +
                          cell("Combined motif", 27));
  EXPECT_EQ(lines[5], cell("MA0004.1 Arnt", 19) + cell("a_rather_long_name_of_26ch", 31) +
                          cell("Original Motif", 23) + cell("Reverse Complement", 23) + cell("ACGTAC", 25) +
                          cell("CGTACG", 19) + cell("ACGTACG", 27));
}

TEST(CombinedMotifReports, NoChainsWriteNothing) {
  resetGlobals();
  TempDir dir;
  reportPath(ReportId::CombinedMatrixGlobalAndLocal) = dir.path() + "gl.txt";
  writeFile(reportPath(ReportId::CombinedMatrixGlobalAndLocal), "header\n");
  // No chains in this list leave the file exactly as it was, header only.
  writeCombinedMotifs(kGlobalAndLocal);
  EXPECT_EQ(readFile(reportPath(ReportId::CombinedMatrixGlobalAndLocal)), "header\n");
}

// Each list writes its own chains into its own report, under its own banner.
TEST(CombinedMotifReports, EachListWritesItsOwnChainsUnderItsOwnBanner) {
  resetGlobals();
  TempDir dir;
  const struct {
    const CombinedList& list;
    ReportId report;
    std::vector<mergeChain>* chains;
    std::int64_t topMotif;
    std::string banner;
  } cases[] = {
      {kGlobal, ReportId::CombinedMatrixGlobal, &mergedMotifGlobalMatching, 3,
       std::string(60, '*') + " Combined Motifs for Top Global Significant Motif ID 3 and Its Best Matches " +
           std::string(59, '*')},
      {kGlobalAndLocal, ReportId::CombinedMatrixGlobalAndLocal, &mergedMotifGlobalAndLocalMatching, 4,
       std::string(55, '*') +
           " Combined Motifs for Top Global and Local Significant Motif ID 4 and Its Best Matches " +
           std::string(54, '*')},
      {kBestMatches, ReportId::CombinedMatrixBestMatches, &mergedMotifBestMatches, 5,
       std::string(63, '*') + " Combined Motifs for Top Best Match Motif ID 5 and Its Best Matches " +
           std::string(62, '*')},
  };
  for (const auto& c : cases) {
    // Each report gets its own file, named by its top motif, so a banner found in the wrong file
    // shows up.
    reportPath(c.report) = dir.path() + std::to_string(c.topMotif) + ".txt";
    writeFile(reportPath(c.report), "");
    combinedMatrices accepted = entry("Y", "ACGTAC", "CGTACG", "ACGTACG", "ACGTAC-", "-CGTACG");
    accepted.firstMotifID = c.topMotif;
    *c.chains = {{accepted}};
  }
  // Every list's chains are set before any report is written, so a writer that reads another
  // list's chains would put the wrong banner first.
  for (const auto& c : cases) writeCombinedMotifs(c.list);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.banner);
    const std::vector<std::string> lines = testing::splitLines(readFile(reportPath(c.report)));
    ASSERT_FALSE(lines.empty());
    // The banner's motif ID comes from the first step's firstMotifID, set per case above.
    EXPECT_EQ(lines[0], c.banner);
  }
}

}  // namespace
}  // namespace korvelan
