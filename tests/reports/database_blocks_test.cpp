// The match blocks of the five database reports and the collection page links they carry.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <string>
#include <vector>

#include "core/collections.h"
#include "core/globals.h"
#include "core/report_files.h"
#include "reports/collection_pages.h"
#include "reports/match_blocks.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::readFile;
using testing::rowsOf;

// Right-pads with spaces up to the width but never truncates, so an overlong value pushes every
// later column right: "a_name_longer_than_16" has 21 characters, so in a 16-wide column the next
// field starts 5 characters late.
std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Builds a motif in dataset 1 whose consensus words are the given word and reverse word, and whose
// matrices come from rowsOf on those same words. The expected report text can therefore be written
// from the words alone, through printout.
data motifOf(std::int64_t id, const std::string& name, const std::string& word, const std::string& revWord) {
  data m;
  m.motifID = id;
  m.motifName = name;
  m.datasetNum = 1;
  m.matrix = rowsOf(word);
  m.revCompMatrix = rowsOf(revWord);
  m.consensus = word;
  m.revCompConsensus = revWord;
  return m;
}

// Adds the identifier and the taxon or species value, the two fields that only collection motifs
// carry and the match blocks print.
data collectionMotif(std::int64_t id, const std::string& identifier, const std::string& name,
                     const std::string& taxon, const std::string& word, const std::string& revWord) {
  data m = motifOf(id, name, word, revWord);
  m.databaseMotifID = identifier;
  m.taxonOrSpecies = taxon;
  return m;
}

// One value line per position of a word's rows: a 1 for its base, 0.25 throughout for N.
std::string printout(const std::string& word) {
  std::string text;
  for (const char base : word) {
    for (const char b : std::string("ACGT"))
      text += base == 'N' ? "0.250000    " : (b == base ? "1.000000    " : "0.000000    ");
    text += "\n";
  }
  return text;
}

// Shares one run folder and the global motif tables across the tests. SetUp seeds every report
// with a "HEAD" line, so each expected report begins with it and the blocks must be appended after
// it. TearDown clears the globals so DBName or edited motifs cannot leak into the next test.
class DatabaseBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every report is expected to start with exactly this "HEAD" line. That is why the expected
    // texts below all begin with it and the empty-list test expects nothing else.
    testing::startCollectionRun(folder, "HEAD\n");
    // The input motifs. Motif 1, with consensus ACGTN and reverse NACGT, is the one every record
    // pairs with a collection motif.
    Datasets = {motifOf(1, "query1", "ACGTN", "NACGT"), motifOf(2, "q2", "AAGG", "CCTT")};
    motifNameLength = 6;
    // The collection motifs, looked up by number 1 to 3. The second one's 21-character name
    // overflows the 16-wide name column, and the third one's length 8 makes its picture longer
    // than the input motif.
    DatabaseDatasets = {
        collectionMotif(1, "MA0001.1", "AGL3", "Plants", "TGAC", "GTCA"),
        collectionMotif(2, "MA0002.2", "a_name_longer_than_16", "Vertebrates", "GGACG", "CGTCC"),
        collectionMotif(3, "MA0003.1", "ZZ", "Fungi", "TTGACGTA", "TACGTCAA"),
    };
  }
  // resetGlobals undoes the SetUp tables and any DBName a test set, because the tests share these
  // globals.
  void TearDown() override { resetGlobals(); }

  // Reads the whole report file back, so every assertion compares complete text, including the
  // seeded "HEAD" line.
  static std::string report(ReportId id) { return readFile(reportPath(id)); }

  // The records the tests write. The input motif is always the scan's first motif, so its format is
  // the first one whichever motif is listed first.

  // Input motif 1 in scan order with collection motif 2.
  static dataCombinedScore inScanOrder() {
    // The input motif is first, so the block describes collection motif 2 (MA0002.2). Its Reverse
    // Complement form CGTCC is drawn over the input's original ACGTN, starting one column earlier
    // because the position is 2. The key 0.5 prints as "0.500000" in the fixed-notation text
    // reports and as "0.5" in HTML.
    return testing::alignment({.direction = "Forward",
                               .flag = "Y",
                               .first = 1,
                               .second = 2,
                               .position = 2,
                               .overlap = 4,
                               .key = 0.5,
                               .firstFormat = "Original Motif",
                               .secondFormat = "Reverse Complement"});
  }
  // Collection motif 3 listed first, shifted along the input motif.
  static dataCombinedScore collectionFirst() {
    // The first format, Reverse Complement, belongs to the input motif, which is drawn as NACGT,
    // and the second, Original Motif, belongs to collection motif 3, drawn as TTGACGTA. Four
    // dashes place the input's first four letters under the collection's last four, which is the
    // overlap of 4. 0.0123456789 shows the rounding: "0.012346" in fixed notation and "0.0123457"
    // in the default notation.
    return testing::alignment({.direction = "Backward",
                               .first = 3,
                               .second = 1,
                               .position = 2,
                               .overlap = 4,
                               .key = 0.0123456789,
                               .firstFormat = "Reverse Complement",
                               .secondFormat = "Original Motif"});
  }
  // Collection motif 1 listed first: its number is the input motif's ID.
  static dataCombinedScore collectionFirstNumberedLikeTheInput() {
    // Both numbers are 1, so only the listing tells which one is the collection motif. Number 1
    // then picks MA0001.1, AGL3, and the "D1" logo, not the input motif.
    return testing::alignment({.direction = "Forward",
                               .first = 1,
                               .second = 1,
                               .position = 1,
                               .overlap = 4,
                               .key = 0.25,
                               .firstFormat = "Original Motif",
                               .secondFormat = "Original Motif"});
  }

  // The temporary folder holding this run's report files. It lives as long as the fixture.
  testing::RunFolder folder;
};

// Column widths 15, 16, 40, 40, 15, 15 and 15, then the last label unpadded. The value rows
// instead pad their last field, the score, to 15.
const std::string kHeading = pad("Motif ID", 15) + pad("Motif name", 16) +
                             pad("Matching format of first motif", 40) +
                             pad("Matching format of second motif", 40) + pad("Direction", 15) +
                             pad("Position #", 15) + pad("# of overlap", 15) + "Similarity score\n";
// The separator written after every block, including the last one. It is a fixed 196 dashes,
// however wide the rows are.
const std::string kRule = std::string(196, '-') + "\n";

std::string valueRow(const std::string& id, const std::string& name, const std::string& f1,
                     const std::string& f2, const std::string& direction, const std::string& position,
                     const std::string& score) {
  // The overlap column is always "4" because every record used here has an overlap of 4. Padding
  // the score to 15 leaves trailing spaces, so "0.500000" is followed by seven spaces before the
  // newline.
  return pad(id, 15) + pad(name, 16) + pad(f1, 40) + pad(f2, 40) + pad(direction, 15) + pad(position, 15) +
         pad("4", 15) + pad(score, 15) + "\n";
}

// The collection motif's identifier, name (a longer one pushes the row), taxon and matrices; the
// picture of a record that lists the collection motif first shifts that motif along the input motif.
const std::string kTextBlocks =
    kHeading +
    valueRow("MA0002.2", "a_name_longer_than_16", "Original Motif", "Reverse Complement", "Forward", "2",
             "0.500000") +
    "\nTaxon: Vertebrates\n\nOriginal motif\n" + printout("GGACG") +
    "Consensus sequence: GGACG\n\nReverse complement motif\n" + printout("CGTCC") +
    "Consensus sequence: CGTCC\n\nAlignment:\nCGTCC-\n-ACGTN\n\n" + kRule + kHeading +
    valueRow("MA0003.1", "ZZ", "Reverse Complement", "Original Motif", "Backward", "2", "0.012346") +
    "\nTaxon: Fungi\n\nOriginal motif\n" + printout("TTGACGTA") +
    "Consensus sequence: TTGACGTA\n\nReverse complement motif\n" + printout("TACGTCAA") +
    "Consensus sequence: TACGTCAA\n\nAlignment:\n"
    "TTGACGTA-\n"
    "----NACGT\n\n" +
    kRule;

// The two full text reports must produce byte-identical blocks. The report without motif matrices
// keeps the same row but replaces the matrices with two labelled consensus lines.
TEST_F(DatabaseBlocksTest, TextBlocks) {
  // Blocks come out in list order, so the MA0002.2 block comes before the MA0003.1 block.
  const bestMatchList list = {inScanOrder(), collectionFirst()};
  // The section before them left fixed notation on the stream, as its matrices do.
  for (std::ofstream* out :
       {&reportStream(ReportId::DatabaseMatching), &reportStream(ReportId::DatabaseMatchingGlobalMatching)})
    *out << std::fixed << std::setprecision(6);
  // Each block is appended after the seeded "HEAD" line, and the fixed notation set just above
  // shows up in the score and matrix cells.
  writeMatchBlocks(ReportId::DatabaseMatching, list, 1);
  EXPECT_EQ(report(ReportId::DatabaseMatching), "HEAD\n" + kTextBlocks);
  writeMatchBlocks(ReportId::DatabaseMatchingGlobalMatching, list, 1);
  EXPECT_EQ(report(ReportId::DatabaseMatchingGlobalMatching), "HEAD\n" + kTextBlocks);

  // Only the copy's first score changes, so the second block still shows the original value.
  bestMatchList zero = list;
  zero[0].similarityScore = 0.0;
  // This report's stream was not set to fixed notation, so scores use the default form with six
  // significant digits: 0.0 prints as "0" and 0.0123456789 as "0.0123457".
  writeMatchBlocks(ReportId::DatabaseMatchingWithoutMotif, zero, 1);
  EXPECT_EQ(
      report(ReportId::DatabaseMatchingWithoutMotif),
      "HEAD\n" + kHeading +
          valueRow("MA0002.2", "a_name_longer_than_16", "Original Motif", "Reverse Complement", "Forward",
                   "2", "0") +
          "\nTaxon: Vertebrates\n\n"
          "Consensus sequence (original motif): GGACG\n"
          "Consensus sequence (reverse complement motif): CGTCC\n"
          "\nAlignment:\nCGTCC-\n-ACGTN\n\n" +
          kRule + kHeading +
          valueRow("MA0003.1", "ZZ", "Reverse Complement", "Original Motif", "Backward", "2", "0.0123457") +
          "\nTaxon: Fungi\n\n"
          "Consensus sequence (original motif): TTGACGTA\n"
          "Consensus sequence (reverse complement motif): TACGTCAA\n"
          "\nAlignment:\nTTGACGTA-\n----NACGT\n\n" +
          kRule);
}

// The label depends only on DBName: "Taxon:" for the two jaspar keys shown, "Species:" for the
// uniprobe and transfac keys. The value is always the motif's taxonOrSpecies field.
TEST_F(DatabaseBlocksTest, TaxonOrSpeciesLabelFollowsTheCollection) {
  const struct {
    const char* key;
    const char* line;
  } cases[] = {{"jasparVertebrates", "Taxon: Vertebrates"},
               {"jasparAll", "Taxon: Vertebrates"},
               {"uniprobeHuman", "Species: Vertebrates"},
               {"transfac", "Species: Vertebrates"}};
  for (const auto& c : cases) {
    SetUp();
    DBName = c.key;
    writeMatchBlocks(ReportId::DatabaseMatchingWithoutMotif, {inScanOrder()}, 1);
    // Counting from 0, the lines are "HEAD", the heading, the value row, a blank line and then the
    // label line at index 4.
    EXPECT_EQ(testing::splitLines(report(ReportId::DatabaseMatchingWithoutMotif))[4], c.line) << c.key;
  }
}

// An empty list opens and closes the report and writes nothing.
TEST_F(DatabaseBlocksTest, EmptyListWritesNothing) {
  // This covers every collection report, text and HTML alike. Each must keep only the seeded line,
  // with no heading and no rule.
  for (ReportId id : testing::collectionReports()) {
    writeMatchBlocks(id, {}, 1);
    EXPECT_EQ(report(id), "HEAD\n") << reportName(id);
  }
}

// One table cell in the small-font form that the HTML blocks use for every label and value.
std::string htmlCell(const std::string& text) {
  return "<td><font size = '2'>" + text + "</font></td>\n";
}
// A two-cell table row: the label cell, then the value cell.
std::string htmlRow(const std::string& label, const std::string& value) {
  return "<tr>\n" + htmlCell(label) + htmlCell(value) + "</tr>\n";
}

// The varying parts of one expected HTML block. collectionFirst selects the other table and font
// attribute spellings, identifierCell holds the complete cell markup, and number is the collection
// motif's number, which is used in the logo names.
struct HtmlBlock {
  bool collectionFirst;
  std::string identifierCell, name, taxonLabel, taxon, inputFormat, collectionFormat, direction, position,
      score, line1, line2, consensus, revConsensus, number;
};

// Assembles an expected block: a details table, the two-line alignment picture in a monospaced
// font, and a second table with both consensus sequences and both logo images. The two listings
// differ only in the first table's attributes and the spacing inside the "Alignment:" font tag.
std::string htmlBlock(const HtmlBlock& b) {
  // The logo path is built from the job ID, the "image/" folder, the job ID again, "D" and the
  // collection motif's number. For example, number "2" gives "<job>image/<job>D2", and the second
  // image adds "RevComp".
  const std::string logo = jobID + "image/" + jobID + "D" + b.number;
  return std::string(b.collectionFirst
                         ? "<table class='sansserif' width='1000' cellpadding='0' cellspacing='0' >\n"
                         : "<table class='sansserif' width='1000' border = '0' cellSpacing = '1' cellPadding "
                           "= '1' >\n") +
         "<col width= '300'>\n<col width= '700'>\n<tr>\n" + htmlCell("Motif ID:") + b.identifierCell +
         "\n</tr>\n" + htmlRow("Motif name:", b.name) + htmlRow(b.taxonLabel, b.taxon) +
         htmlRow("Matching format of first motif:", b.inputFormat) +
         htmlRow("Matching format of second motif:", b.collectionFormat) +
         htmlRow("Direction:", b.direction) + htmlRow("Position number:", b.position) +
         htmlRow("Number of overlap:", "4") + htmlRow("Similarity score:", b.score) + "</table>\n<br>\n" +
         (b.collectionFirst ? "<font face='Arial' size='2'>" : "<font face='Arial' size = '2'>") +
         "Alignment:</font>\n<br>\n<font face = 'Courier New'>" + b.line1 +
         "</font>\n<br>\n<font face = 'Courier New'>" + b.line2 +
         "</font>\n<p>\n"
         "<table class='sansserif' width='1200' border = '0' cellSpacing = '1' cellPadding = '1' >\n"
         "<col width= '600'>\n<col width= '600'>\n<tr>\n" +
         htmlCell("Original motif") + "\n" + htmlCell("Reverse complement motif") + "\n</tr>\n<tr>\n" +
         htmlCell("Consensus sequence: " + b.consensus) + "\n" +
         htmlCell("Consensus sequence: " + b.revConsensus) +
         "\n</tr>\n<tr>\n<td></td>\n<td></td>\n</tr>\n<tr>\n"
         "<td><img src = '" +
         logo + ".jpeg'name = 'Image" + b.number +
         "' align = 'left' width = '350' height = '100' border = '0'> </td>\n"
         "<td><img src = '" +
         logo + "RevComp.jpeg'name = 'ImageRevComp" + b.number +
         "' align = 'left' width = '350' height = '100' border = '0'> </td>\n"
         "</tr>\n</table>\n</p>\n<p>\n<hr>\n</p>\n";
}

std::string jasparCell(const std::string& id) {
  // The JASPAR link puts the identifier into the query unencoded and repeats it as the link text.
  return "<td><font size = '2'> <a href='" + std::string(collectionPageAddress(CollectionFamily::Jaspar)) +
         "/cgi-bin/jaspar_db.pl?rm=present&collection=CORE&ID=" + id + "' target ='_blank'>" + id +
         "</a></font></td>";
}

// The form of a block follows the record's listing: a collection motif listed first gets the
// collection-first table and label even when its number equals the input motif's ID.
TEST_F(DatabaseBlocksTest, HtmlBlocksTakeTheirFormFromTheListing) {
  // The second record numbers both motifs 1 yet must still get the collection-first layout,
  // MA0001.1's details and the "D1" logos.
  const bestMatchList list = {inScanOrder(), collectionFirstNumberedLikeTheInput()};
  const std::string expected = "HEAD\n" +
                               htmlBlock({.collectionFirst = false,
                                          .identifierCell = jasparCell("MA0002.2"),
                                          .name = "a_name_longer_than_16",
                                          .taxonLabel = "Taxon:",
                                          .taxon = "Vertebrates",
                                          .inputFormat = "Original Motif",
                                          .collectionFormat = "Reverse Complement",
                                          .direction = "Forward",
                                          .position = "2",
                                          .score = "0.5",
                                          .line1 = "CGTCC-",
                                          .line2 = "-ACGTN",
                                          .consensus = "GGACG",
                                          .revConsensus = "CGTCC",
                                          .number = "2"}) +
                               htmlBlock({.collectionFirst = true,
                                          .identifierCell = jasparCell("MA0001.1"),
                                          .name = "AGL3",
                                          .taxonLabel = "Taxon:",
                                          .taxon = "Plants",
                                          .inputFormat = "Original Motif",
                                          .collectionFormat = "Original Motif",
                                          .direction = "Forward",
                                          .position = "1",
                                          .score = "0.25",
                                          .line1 = "TGAC-",
                                          .line2 = "ACGTN",
                                          .consensus = "TGAC",
                                          .revConsensus = "GTCA",
                                          .number = "1"});
  // Both HTML database reports must give the same text for the same list.
  writeMatchBlocks(ReportId::DatabaseMatchingHTML, list, 1);
  EXPECT_EQ(report(ReportId::DatabaseMatchingHTML), expected);
  writeMatchBlocks(ReportId::DatabaseMatchingGlobalMatchingHTML, list, 1);
  EXPECT_EQ(report(ReportId::DatabaseMatchingGlobalMatchingHTML), expected);
}

TEST_F(DatabaseBlocksTest, HtmlBlocksEscapeValuesAndEncodeLinks) {
  // With the transfac key, the identifier cell is labelled "AC:" and the taxon row "Species:".
  // This checks escaping in both, plus the percent-encoded link.
  DBName = "transfac";
  DatabaseDatasets[1].databaseMotifID = "M0<1>&a b";
  DatabaseDatasets[1].motifName = "V$X<&>";
  DatabaseDatasets[1].taxonOrSpecies = "'Rat'";
  DatabaseDatasets[1].revCompConsensus = "C&G";
  writeMatchBlocks(ReportId::DatabaseMatchingHTML, {inScanOrder()}, 1);
  const std::string page = report(ReportId::DatabaseMatchingHTML);
  // The identifier appears twice in different forms: percent-encoded inside the link ("<" becomes
  // %3C, "&" becomes %26, space becomes %20) and HTML-escaped as the link text. The space in the
  // text is left as it is.
  EXPECT_NE(page.find("<td><font size = '2'>AC:</font></td>\n<td><font size = '2'> <a href='" +
                      std::string(collectionPageAddress(CollectionFamily::Transfac)) +
                      "/cgi-bin/pub/databases/transfac/getTF.cgi?M0%3C1%3E%26a%20b' target ='_blank'>"
                      "M0&lt;1&gt;&amp;a b</a></font></td>\n"),
            std::string::npos);
  EXPECT_NE(page.find(htmlRow("Motif name:", "V$X&lt;&amp;&gt;") + htmlRow("Species:", "&#39;Rat&#39;")),
            std::string::npos);
  // The reverse consensus is escaped in its consensus cell. Because inScanOrder draws the
  // collection motif in Reverse Complement form, the same word also appears escaped in the
  // picture.
  EXPECT_NE(page.find("Consensus sequence: C&amp;G"), std::string::npos);
  EXPECT_NE(page.find(">C&amp;G-</font>"), std::string::npos);  // the picture is escaped as well
  // No unescaped "<1>" may appear anywhere on the page, which rules out a raw copy of the
  // identifier in any cell.
  EXPECT_EQ(page.find("<1>"), std::string::npos);
}

// identifierCell returns the cell without a trailing newline. Any jaspar key links to the JASPAR
// page, transfac to its page with the identifier encoded, uniprobe keys to a page named by part of
// the identifier, and the key "N" gives plain escaped text.
TEST(CollectionPages, IdentifierCellLinksEachFamilyToItsPage) {
  const std::string uniprobe =
      std::string(collectionPageAddress(CollectionFamily::Uniprobe)) + "/uniprobe/detailsDef.php?id=";
  const struct {
    const char* key;
    const char* identifier;
    std::string cell;
  } cases[] = {
      {"jasparUrochordates", "MA0123.1",
       "<td><font size = '2'> <a href='" + std::string(collectionPageAddress(CollectionFamily::Jaspar)) +
           "/cgi-bin/jaspar_db.pl?rm=present&collection=CORE&ID=MA0123.1' target "
           "='_blank'>MA0123.1</a></font></td>"},
      {"transfac", "M00001",
       "<td><font size = '2'> <a href='" + std::string(collectionPageAddress(CollectionFamily::Transfac)) +
           "/cgi-bin/pub/databases/transfac/getTF.cgi?M00001' target ='_blank'>M00001</a></font></td>"},
      // The up to three characters after the first four name the page; a shorter identifier names none
      // and still shows whole.
      {"uniprobeYeast", "UP00123X",
       "<td><font size = '2'> <a href='" + uniprobe + "123' target ='_blank'>UP00123X</a></font></td>"},
      {"uniprobeWorm", "UP0012",
       "<td><font size = '2'> <a href='" + uniprobe + "12' target ='_blank'>UP0012</a></font></td>"},
      {"uniprobeHuman", "UP001",
       "<td><font size = '2'> <a href='" + uniprobe + "1' target ='_blank'>UP001</a></font></td>"},
      {"uniprobeMouse", "UP00",
       "<td><font size = '2'> <a href='" + uniprobe + "' target ='_blank'>UP00</a></font></td>"},
      {"uniprobeParasite", "U7",
       "<td><font size = '2'> <a href='" + uniprobe + "' target ='_blank'>U7</a></font></td>"},
      {"uniprobeParasite", "",
       "<td><font size = '2'> <a href='" + uniprobe + "' target ='_blank'></a></font></td>"},
      {"N", "X<1", "<td><font size = '2'>X&lt;1</font></td>"},
  };
  for (const auto& c : cases) {
    // Only the identifier is set on the motif, so the cell can depend on nothing else but the key.
    data motif;
    motif.databaseMotifID = c.identifier;
    EXPECT_EQ(identifierCell(c.key, motif), c.cell) << c.key << " " << c.identifier;
  }
}

TEST(CollectionPages, PercentEncodingKeepsOnlyUnreservedCharacters) {
  // Letters, digits and "-", ".", "_", "~" pass through unchanged.
  EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
  // Every other character becomes "%" followed by two uppercase hex digits of its byte value:
  // space becomes %20, "/" becomes %2F and "%" itself becomes %25.
  EXPECT_EQ(percentEncode("a b&c=d/e?f#g%h'\"<>"), "a%20b%26c%3Dd%2Fe%3Ff%23g%25h%27%22%3C%3E");
  // Bytes above the ASCII range are encoded one at a time, each as its own %XX.
  EXPECT_EQ(percentEncode("\xC3\xA9"), "%C3%A9");
}

}  // namespace
}  // namespace korvelan
