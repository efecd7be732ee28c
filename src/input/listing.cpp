#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "core/globals.h"
#include "core/program_texts.h"
#include "input/input.h"
#include "outputs/report_io.h"

namespace korvelan {

namespace {
// Width of the file-name column: the longest input file name + 10.
std::size_t nameColumnWidth() {
  std::size_t longest = 0;
  for (const auto& file : FileNameType) longest = std::max(longest, file.fileName.size());
  return longest + 10;
}

// The input files with their motif counts and dataset numbers under the two headings given.
void writeFileTable(std::ostream& out, const char* nameHeading, const char* countHeading) {
  const int w = static_cast<int>(nameColumnWidth());
  out << std::left << std::setw(w) << nameHeading << std::setw(20) << countHeading << std::setw(15)
      << "Dataset #" << '\n';
  for (const auto& file : FileNameType)
    out << std::setw(w) << file.fileName << std::setw(20) << file.motifCount << std::setw(15)
        << file.datasetNum << '\n';
}

}  // namespace

std::string listingPath(const std::string& id) {
  return outputPath + id + "input_motifs.txt";
}

void writeInputFilesTable(std::ostream& out) {
  out << "Input files and motif counts\n";
  writeFileTable(out, "File name", "Count of motifs");
}

// Each motif's rows follow its heading with every value in fixed notation with six decimals and a tab
// after it, and two empty lines end each motif. The listing is a convenience copy: when its file
// cannot be made the run goes on without it, and without a message. Once made, a write that fails (a
// full disk) ends the run naming the listing, as for a report: a listing cut short never passes.
void writeMotifInput() {
  std::ofstream out;
  if (!openUnchecked(out, listingPath(jobID))) return;
  out << kProgramTitle << '\n';
  out << kListingVersion << "\n\n";
  out << "Total number of motifs: " << Datasets.size() << "\n\n";
  writeInputFilesTable(out);
  out << "\nInput Motifs\n\n";
  out << std::fixed << std::setprecision(6);
  for (const data& motif : Datasets) {
    out << "Dataset #: " << motif.datasetNum << "\tMotif ID: " << motif.motifID
        << "\tMotif name: " << motif.motifName << "\n\n";
    for (const auto& row : motif.matrix) {
      for (double value : row) out << value << '\t';
      out << '\n';
    }
    out << "\n\n";
  }
  finishReport(out);
}

void printFileNameTypeCount() {
  std::cout << "\nYour input files, types, and counts are:\n\n";
  writeFileTable(std::cout, "File Name", "Count of Motifs");
  std::cout << std::endl;
}

}  // namespace korvelan
