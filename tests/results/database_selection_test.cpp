// Each input motif's best collection matches and the database result parts of the five reports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/report_files.h"
#include "driver/result_stages.h"
#include "outputs/run_end.h"
#include "oracle/plain_path.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::readFile;
using testing::rowsOf;
using testing::splitLines;

using Tags = std::vector<std::vector<std::int32_t>>;

// Three input motifs (two files) and five collection motifs, the first two of one name.
class DatabaseSelectionTest : public ::testing::Test {
 protected:
  // Each call starts a fresh collection run and refills the settings, so a test can call it again
  // to run the next case with the same starting state.
  void SetUp() override {
    testing::startCollectionRun(folder, "");
    numFile = 2;
    numBestMatches = 3;
    outputFileType = "All";
    outputFileFormat = "Text";
    // Arguments run id, file, place in file, name, rows: in1 and in2 are in file 1 and in3 is in
    // file 2, all with different rows.
    Datasets = {testing::makeMotif(1, 1, 1, "in1", rowsOf("ACGTA")),
                testing::makeMotif(2, 1, 2, "in2", rowsOf("CCGG")),
                testing::makeMotif(3, 2, 1, "in3", rowsOf("TTTAC"))};
    motifNameLength = 3;
    const char* names[] = {"A", "A", "B", "C", "D"};
    for (std::int64_t n = 1; n <= 5; ++n) {
      // All five collection motifs have the same rows, so only the keys given to their records set
      // them apart.
      data motif = testing::makeMotif(n, 1, n, names[n - 1], rowsOf("GACGTC"));
      motif.databaseMotifID = "DB" + std::to_string(n);
      motif.taxonOrSpecies = "Plants";
      DatabaseDatasets.push_back(motif);
    }
  }
  void TearDown() override { resetGlobals(); }

  // A record as the database scans leave it; its position is its 1-based place in `records`.
  void add(std::int64_t input, std::int64_t collection, bool inputFirst, double key,
           const char* direction = "Forward") {
    // Both numbers are 1-based motif IDs used as indexes minus one, so input must be 1 to 3 and
    // collection 1 to 5.
    const std::string& inputName = Datasets[static_cast<std::size_t>(input - 1)].motifName;
    const std::string& collectionName = DatabaseDatasets[static_cast<std::size_t>(collection - 1)].motifName;
    // When the input motif is not first, the collection motif takes the first slot and the flag
    // stays empty; the names swap with the IDs.
    records.push_back(testing::alignment({.direction = direction,
                                          .flag = inputFirst ? "Y" : "",
                                          .first = inputFirst ? input : collection,
                                          .second = inputFirst ? collection : input,
                                          .firstName = inputFirst ? inputName : collectionName,
                                          .secondName = inputFirst ? collectionName : inputName,
                                          .position = static_cast<std::int32_t>(records.size() + 1),
                                          .overlap = 4,
                                          .key = key,
                                          .firstFormat = "Original Motif",
                                          .secondFormat = "Original Motif"}));
  }

  // Input motif 1 against the collection in both listings; motif 2 has no match; motif 3 one.
  void standardRecords() {
    // Motif 1's records sorted by key, lowest first: 3 (.0625, DB1), 2 (.125, DB2), 6 (.125, DB2),
    // 5 (.25, DB3), 1 (.375, DB1), 7 (.5, DB4), 8 (.75, DB5).
    add(1, 1, true, 0.375);                // 1
    add(1, 2, false, 0.125);               // 2: same name as motif 1, another motif
    add(1, 1, false, 0.0625, "Backward");  // 3
    add(3, 4, false, 0.0);                 // 4
    add(1, 3, true, 0.25);                 // 5
    // The tie with record 2 is settled by stored order, so 2 is kept and 6 is dropped.
    add(1, 2, true, 0.125);                // 6: same motif and key as 2, stored later
    add(1, 4, true, 0.5);                  // 7
    add(1, 5, true, 0.75);                 // 8
  }

  // One inner vector per input motif, in input order, holding the stored positions of that motif's
  // kept records.
  static Tags tags(const std::vector<bestMatchList>& lists) {
    Tags out;
    for (const auto& list : lists) {
      out.emplace_back();
      for (const auto& r : list) out.back().push_back(r.position);
    }
    return out;
  }

  // The selection as a database key step keeps it from these records, by the plain path.
  selectedMatches selected(const std::vector<dataCombinedScore>& list) const {
    // numBestMatches is read on every call, so changing it between calls in a test changes the
    // next selection.
    return oracle::selectFromRecords(list, Datasets.size(), true, numBestMatches, false, false);
  }
  std::vector<bestMatchList> selectDatabaseBestMatches(const std::vector<dataCombinedScore>& list) const {
    return selected(list).bestMatches;
  }

  // The whole file as it is on disk; an empty string shows that the report was never written.
  static std::string report(ReportId id) { return readFile(reportPath(id)); }

  testing::RunFolder folder;
  std::vector<dataCombinedScore> records;
};

// Collection motifs are told apart by number (a collection may name two motifs alike), the best-ranked
// record of each is taken, and at most numBestMatches of them.
TEST_F(DatabaseSelectionTest, KeepsEachCollectionMotifsBestRecord) {
  standardRecords();
  // Following the sorted list, DB1 gives 3, DB2 gives 2 (6 repeats DB2) and DB3 gives 5; the cap
  // of three stops before 1 (DB1 again), 7 and 8.
  EXPECT_EQ(tags(selectDatabaseBestMatches(records)), (Tags{{3, 2, 5}, {}, {4}}));
  numBestMatches = 50;
  // With a high cap every distinct collection motif is kept once: DB4 gives 7 and DB5 gives 8.
  EXPECT_EQ(tags(selectDatabaseBestMatches(records)), (Tags{{3, 2, 5, 7, 8}, {}, {4}}));
  numBestMatches = 1;
  EXPECT_EQ(tags(selectDatabaseBestMatches(records)), (Tags{{3}, {}, {4}}));
  // With no records the result still has one list for each input motif, all empty.
  EXPECT_EQ(tags(selectDatabaseBestMatches({})), (Tags{{}, {}, {}}));
}

TEST_F(DatabaseSelectionTest, EveryMotifWithMatchesGetsItsSectionInIdOrder) {
  standardRecords();
  // getDatabaseResultsList writes from databaseMatches, so that value must be set before the call.
  databaseMatches = selected(records);
  getDatabaseResultsList();
  std::vector<std::string> heads;
  // Keeps the head of each section and the first 16 characters of each match line (the ID padded
  // to 15 plus the name's first letter).
  for (const auto& line : splitLines(report(ReportId::DatabaseMatching)))
    if (line.rfind("Dataset #: ", 0) == 0)
      heads.push_back(line.substr(0, line.find("\t\tMotif name")));
    else if (line.rfind("DB", 0) == 0)
      heads.push_back(line.substr(0, 16));
  // Motif 2 has no matches and gets no section; the DB lines follow the ranking 3, 2, 5 picked
  // above.
  EXPECT_EQ(heads, (std::vector<std::string>{"Dataset #: 1\t\tMotif ID: 1", "DB1            A",
                                             "DB2            A", "DB3            B",
                                             "Dataset #: 2\t\tMotif ID: 3", "DB4            C"}));
  const std::string head = std::string(70, '*') +
                           " Best Matches in Database for Each Motif (Highest to Lowest) " +
                           std::string(65, '*') + "\n\n";
  EXPECT_EQ(report(ReportId::DatabaseMatching).substr(0, head.size()), head);
  EXPECT_EQ(report(ReportId::DatabaseMatchingWithoutMotif).substr(0, head.size()), head);
}

// The files each stage writes, by output type and format; the text of a written file does not depend
// on the others.
TEST_F(DatabaseSelectionTest, TypeAndFormatChooseTheReports) {
  using R = ReportId;
  // Each case lists the reports that must come out non-empty; every other collection report must
  // stay empty.
  struct Case {
    const char* type;
    const char* format;
    std::set<ReportId> written;
  } cases[] = {
      {"All",
       "Text",
       {R::DatabaseMatching, R::DatabaseMatchingWithoutMotif, R::DatabaseMatchingGlobalMatching}},
      {"All", "HTML", {R::DatabaseMatchingHTML, R::DatabaseMatchingGlobalMatchingHTML}},
      {"All", "PDF", {R::DatabaseMatchingHTML, R::DatabaseMatchingGlobalMatchingHTML}},
      {"All",
       "All",
       {R::DatabaseMatching, R::DatabaseMatchingWithoutMotif, R::DatabaseMatchingHTML,
        R::DatabaseMatchingGlobalMatching, R::DatabaseMatchingGlobalMatchingHTML}},
      {"Global-Only", "Text", {R::DatabaseMatchingGlobalMatching}},
      {"Global-Only", "HTML", {R::DatabaseMatchingGlobalMatchingHTML}},
      {"All", "Word", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.format);
    // Runs SetUp again for each case, so every case sets its type and format on freshly reset
    // settings.
    SetUp();
    standardRecords();
    databaseMatches = selected(records);
    databaseGlobalMatches = selected(records);
    outputFileType = c.type;
    outputFileFormat = c.format;
    getDatabaseResultsList();
    getDatabaseGlobalResultsList();
    // Checks every collection report in both directions, so a missing write fails and so does an
    // extra write.
    for (ReportId id : testing::collectionReports())
      EXPECT_EQ(!report(id).empty(), c.written.count(id) == 1) << reportName(id);
  }
}

// Format "All" ends the banners of the report without matrices with one '*' more.
TEST_F(DatabaseSelectionTest, BannerEnds) {
  // The same single record, record 4, is checked under both formats so that only the format
  // changes.
  for (const char* format : {"Text", "All"}) {
    SetUp();
    add(3, 4, false, 0.0);
    databaseMatches = selected(records);
    outputFileFormat = format;
    getDatabaseResultsList();
    const std::string stars(72, '*');
    // 72 stars on both sides of the title; the report with matrices uses this banner for either
    // format.
    const std::string banner = stars + " Best Matches for Motif ID 3 (Highest to Lowest) " + stars;
    EXPECT_NE(report(ReportId::DatabaseMatching).find("\n" + banner + "\n\n"), std::string::npos) << format;
    // Only format "All" adds one more '*' to the banner of the report without matrices.
    const std::string withoutMotif = std::string(format) == "All" ? banner + "*" : banner;
    EXPECT_NE(report(ReportId::DatabaseMatchingWithoutMotif).find("GTAAA\n\n\n\n" + withoutMotif + "\n\n"),
              std::string::npos)
        << format;
  }
}

TEST_F(DatabaseSelectionTest, OneInputFileGivesTheGlobalReportsTheirNoteAlone) {
  // With one input file there is nothing to compare across files, so the global reports hold only
  // the heading and the note, even with no selection set.
  numFile = 1;
  outputFileFormat = "All";
  getDatabaseGlobalResultsList();
  EXPECT_EQ(report(ReportId::DatabaseMatchingGlobalMatching),
            std::string(70, '*') + " Best Matches in Database for Each Motif (Highest to Lowest) " +
                std::string(65, '*') + "\n\nThere is no global matching for 1 motif file.\n\n");
  // Format "All" writes the HTML form of the same note as well as the text form.
  EXPECT_EQ(
      report(ReportId::DatabaseMatchingGlobalMatchingHTML),
      "</div>\n"
      "<div class = 'boxed'>\n"
      "<h3 class='sansserif'> Best Matches in Database for Each Motif (Highest to Lowest) </h3>\n"
      "<p class='sansserif'><font size = '2'> There is no global matching for 1 motif file. </font></p>\n");
}

TEST_F(DatabaseSelectionTest, AReportThatDoesNotOpenEndsTheRun) {
  standardRecords();
  databaseGlobalMatches = selected(records);
  // The folder named here does not exist, so this one report cannot be opened.
  reportPath(ReportId::DatabaseMatchingGlobalMatching) =
      outputPath + "missing/" + reportName(ReportId::DatabaseMatchingGlobalMatching);
  ::testing::internal::CaptureStdout();
  // The output failure ends the run by throwing RunEnded, and the message is printed with no
  // newline after it.
  EXPECT_THROW(getDatabaseGlobalResultsList(), RunEnded);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid output path or output filename.");
}

}  // namespace
}  // namespace korvelan
