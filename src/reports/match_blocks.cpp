// One text writer and one HTML writer serve the ten match-block reports; each report's row of the
// report table holds what sets it apart (its form, whether it shows collection motifs).
#include "reports/match_blocks.h"

#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>

#include "core/globals.h"
#include "core/motifs.h"
#include "outputs/report_io.h"
#include "reports/alignment_picture.h"
#include "reports/collection_pages.h"
#include "reports/framing.h"
#include "reports/logos.h"
#include "reports/matrix_printout.h"
#include "reports/text_framing.h"

namespace korvelan {
namespace {

// Where a block's matched motif comes from: another input motif (Datasets, by the record's second
// motif), or, in the reports of a collection, the collection (DatabaseDatasets, by the collection
// motif's number).
enum class Matched { InputMotif, CollectionMotif };

// Collection reports are told apart by their row's needsCollection flag alone, not by their name
// or form.
Matched matchedIn(const ReportFile& report) {
  return report.needsCollection ? Matched::CollectionMotif : Matched::InputMotif;
}

// The lookup follows the source: a collection motif by the record's collection number, an input
// motif by the record's second motif ID.
const data& matchedMotif(const dataCombinedScore& record, Matched matched) {
  return matched == Matched::CollectionMotif ? databaseMotif(collectionMotifNumber(record))
                                             : inputMotif(record.secondMotifID);
}

// The record source is taken from where the matched motif came from, so the text and HTML writers
// draw the same two alignment lines for a record.
AlignmentPicture pictureOf(const dataCombinedScore& record, const data& query, const data& matched,
                           Matched source) {
  return alignmentPicture(
      record, query, matched,
      source == Matched::CollectionMotif ? RecordSource::Database : RecordSource::Dataset);
}

// setw applies only to the next value while left stays set on the stream; a value longer than the
// width is written whole and pushes the following cells right.
template <typename T>
void cell(std::ostream& out, int width, const T& value) {
  out << std::setw(width) << std::left << value;
}

void writeTextBlock(std::ostream& out, const dataCombinedScore& record, const data& query,
                    const ReportFile& report) {
  const Matched source = matchedIn(report);
  const bool fromCollection = source == Matched::CollectionMotif;
  const data& matched = matchedMotif(record, source);
  // Ten characters wider than motifNameLength, so a name of that length still leaves a gap before
  // the next column.
  const int nameWidth = motifNameLength + 10;

  // Collection blocks have no dataset column, so their heading row starts at the motif ID; the
  // value row below keeps the same columns in the same order.
  if (!fromCollection) cell(out, 15, "Dataset #");
  cell(out, 15, "Motif ID");
  cell(out, nameWidth, "Motif name");
  cell(out, 40, "Matching format of first motif");
  cell(out, 40, "Matching format of second motif");
  cell(out, 15, "Direction");
  cell(out, 15, "Position #");
  cell(out, 15, "# of overlap");
  cell(out, 15, "Similarity score");
  out << '\n';

  if (fromCollection) {
    cell(out, 15, matched.databaseMotifID);
    cell(out, nameWidth, matched.motifName);  // a longer name pushes the rest of the row
  } else {
    cell(out, 15, matched.datasetNum);
    cell(out, 15, record.secondMotifID);
    cell(out, nameWidth, record.secondMotifName);
  }
  cell(out, 40, record.firstMatchingFormat);
  cell(out, 40, record.secondMatchingFormat);
  cell(out, 15, record.direction);
  cell(out, 15, record.position);
  cell(out, 15, record.numOverlap);
  cell(out, 15, record.similarityScore);  // in whatever notation the stream carries
  out << '\n';
  out << '\n';

  // Collection blocks add the matched motif's taxon or species line, labelled for the collection
  // DBName.
  if (fromCollection) {
    out << taxonLabel(DBName) << ": " << matched.taxonOrSpecies << '\n';
    out << '\n';
  }
  // Only the Text form prints the full matrices; any other text form shows the two consensus
  // strings in their place.
  if (report.form == ReportForm::Text) {
    writeMotifMatrices(out, matched);
  } else {
    out << "Consensus sequence (original motif): " << matched.consensus << '\n';
    out << "Consensus sequence (reverse complement motif): " << matched.revCompConsensus << '\n';
  }
  out << '\n';

  // The matched motif's line is printed above the query's, and the dash rule closes the block
  // before the next one.
  const AlignmentPicture picture = pictureOf(record, query, matched, source);
  out << "Alignment:\n";
  out << picture.matchedLine << '\n';
  out << picture.queryLine << '\n';
  out << '\n';
  out << kDashRule << '\n';
}

// One line: "<td><font size = '2'>" + text + "</font></td>".
template <typename T>
void htmlCell(std::ostream& out, const T& text) {
  out << "<td><font size = '2'>" << text << "</font></td>\n";
}

// The value is written as given, so the caller escapes text values; numbers from std::to_string
// need no escaping.
void htmlRow(std::ostream& out, std::string_view label, const std::string& value) {
  out << "<tr>\n";
  htmlCell(out, label);
  htmlCell(out, value);
  out << "</tr>\n";
}

void writeHtmlBlock(std::ostream& out, const dataCombinedScore& record, const data& query,
                    const ReportFile& report) {
  const Matched source = matchedIn(report);
  const bool fromCollection = source == Matched::CollectionMotif;
  const data& matched = matchedMotif(record, source);
  // Database records come in two listings; the flag, not a comparison of numbers, tells them apart.
  const bool collectionFirst = fromCollection && !inScanOrder(record);

  // Collection tables are 1000 wide, split 300/700, with attributes picked by the listing; the
  // identifier cell is written as identifierCell returns it, without htmlCell's wrapping.
  if (fromCollection) {
    out << (collectionFirst
                ? "<table class='sansserif' width='1000' cellpadding='0' cellspacing='0' >"
                : "<table class='sansserif' width='1000' border = '0' cellSpacing = '1' cellPadding = '1' >")
        << '\n';
    out << "<col width= '300'>\n";
    out << "<col width= '700'>\n";
    out << "<tr>\n";
    htmlCell(out, identifierLabel(DBName));
    out << identifierCell(DBName, matched) << '\n';
    out << "</tr>\n";
    htmlRow(out, "Motif name:", htmlEscape(matched.motifName));
    htmlRow(out, std::string(taxonLabel(DBName)) + ":", htmlEscape(matched.taxonOrSpecies));
  } else {
    // Input-motif blocks use a narrower 600-wide table split evenly between label and value.
    out << "<table class='sansserif' width='600' border = '0' cellSpacing = '1' cellPadding = '1' >" << '\n';
    out << "<col width= '300'>\n";
    out << "<col width= '300'>\n";
    htmlRow(out, "Dataset #:", std::to_string(matched.datasetNum));
    htmlRow(out, "Motif ID:", std::to_string(record.secondMotifID));
    htmlRow(out, "Motif name:", htmlEscape(record.secondMotifName));
  }
  htmlRow(out, "Matching format of first motif:", htmlEscape(record.firstMatchingFormat));
  htmlRow(out, "Matching format of second motif:", htmlEscape(record.secondMatchingFormat));
  htmlRow(out, "Direction:", htmlEscape(record.direction));
  htmlRow(out, "Position number:", std::to_string(record.position));
  htmlRow(out, "Number of overlap:", std::to_string(record.numOverlap));
  // The page stream's own general notation, precision 6 (no writer of an HTML page changes it).
  out << "<tr>\n";
  htmlCell(out, "Similarity score:");
  htmlCell(out, record.similarityScore);
  out << "</tr>\n";
  out << "</table>\n";
  out << "<br>\n";

  const AlignmentPicture picture = pictureOf(record, query, matched, source);
  // The two listings differ only in the spacing of the size attribute; the alignment lines are
  // escaped like every other text value on the page.
  out << (collectionFirst ? "<font face='Arial' size='2'>" : "<font face='Arial' size = '2'>") << "Alignment:"
      << "</font>\n";
  out << "<br>\n";
  out << "<font face = 'Courier New'>" << htmlEscape(picture.matchedLine) << "</font>\n";
  out << "<br>\n";
  out << "<font face = 'Courier New'>" << htmlEscape(picture.queryLine) << "</font>\n";

  out << "<p>\n";
  // Collection blocks show the collection motif's logos (prefix 'D', by its number) in the split
  // layout; input-motif blocks take the defaults, 'M' and joined, with the matched motif's ID.
  if (fromCollection)
    writeConsensusAndLogoTable(out, matched, collectionMotifNumber(record), 'D', ConsensusLayout::Split);
  else
    writeConsensusAndLogoTable(out, matched, record.secondMotifID);
  out << "</p>\n";
  out << "<p>\n";
  out << "<hr>\n";
  out << "</p>\n";
}

}  // namespace

void writeMatchBlocks(ReportId id, const bestMatchList& matchList, std::int64_t motifID) {
  const ReportFile& report = reportFile(id);
  // Looked up first, so that an ID naming no input motif leaves the report untouched.
  const data* query = matchList.empty() ? nullptr : &inputMotif(motifID);
  std::ofstream& out = openReport(id, OpenMode::Append);
  for (const auto& record : matchList) {
    // Each record gets one block in the report's form, in list order, all on the one appended
    // stream that closeReport closes after the last block.
    if (report.form == ReportForm::Page)
      writeHtmlBlock(out, record, *query, report);
    else
      writeTextBlock(out, record, *query, report);
  }
  closeReport(out);
}

void writeConsensusAndLogoTable(std::ostream& out, const data& motif, std::int64_t number, char logoPrefix,
                                ConsensusLayout layout) {
  // Both consensus strings are escaped once here, before either layout embeds them.
  const std::string consensus = htmlEscape(motif.consensus);
  const std::string revCompConsensus = htmlEscape(motif.revCompConsensus);
  // Joined puts each orientation's label, five non-breaking spaces and its consensus string in one
  // cell of a single row.
  if (layout == ConsensusLayout::Joined) {
    out << "<table class='sansserif' width='1000' border = '0' cellSpacing = '1' cellPadding = '1' >" << '\n';
    out << "<col width= '500'>\n";
    out << "<col width= '500'>\n";
    out << "<tr>\n";
    htmlCell(out, "Original motif&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Consensus sequence: " + consensus);
    out << '\n';
    htmlCell(out,
             "Reverse complement motif&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Consensus sequence: " + revCompConsensus);
    out << '\n';
  } else {
    // Split leaves the label row closed and the consensus row open; the shared close below ends
    // whichever row is still open.
    out << "<table class='sansserif' width='1200' border = '0' cellSpacing = '1' cellPadding = '1' >" << '\n';
    out << "<col width= '600'>\n";
    out << "<col width= '600'>\n";
    out << "<tr>\n";
    htmlCell(out, "Original motif");
    out << '\n';
    htmlCell(out, "Reverse complement motif");
    out << '\n';
    out << "</tr>\n";
    out << "<tr>\n";
    htmlCell(out, "Consensus sequence: " + consensus);
    out << '\n';
    htmlCell(out, "Consensus sequence: " + revCompConsensus);
    out << '\n';
  }
  // After the text rows come an empty spacer row and the logo row: the plain image on the left,
  // the reverse complement on the right, matching the label order above.
  out << "</tr>\n";
  out << "<tr>\n";
  out << "<td></td>\n";
  out << "<td></td>\n";
  out << "</tr>\n";
  out << "<tr>\n";
  out << "<td>" << logoImageTag(logoPrefix, number, false) << "</td>\n";
  out << "<td>" << logoImageTag(logoPrefix, number, true) << "</td>\n";
  out << "</tr>\n";
  out << "</table>\n";
}

}  // namespace korvelan
