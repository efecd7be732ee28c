// The bodies of the three combined-motif reports: per merge chain a title, a table of the accepted
// steps (names, orientations, consensus strings of both motifs and of the combined motif), and every
// step's placement with its two alignment lines.
#include "reports/combined_motifs.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <string>
#include <string_view>
#include <vector>

#include "core/consensus.h"
#include "core/globals.h"
#include "core/report_files.h"
#include "outputs/report_io.h"
#include "reports/text_framing.h"

namespace korvelan {
namespace {

// The seven column widths: the five variable ones fit the longest value of any entry of any chain
// (at least 14) plus 5; the two format columns are fixed.
struct Widths {
  // firstFormat and secondFormat keep their default of 23, since widthsOf sets only the five
  // measured widths.
  int firstName, secondName, firstFormat = 23, secondFormat = 23, firstMotif, secondMotif, combined;
};

// Example: a longest value of 9 characters gives 19 and one of 20 gives 25; with no entries at
// all, every measured column is 19.
int widthFor(std::size_t longest) {
  return static_cast<int>(std::max<std::size_t>(longest, 14)) + 5;
}

// The maxima run over every chain of the list, so all chains of one report share the same column
// positions. The motif columns are measured on the matrix fields' sizes, while writeChain prints
// the consensus strings made from those matrices.
Widths widthsOf(const std::vector<mergeChain>& chains) {
  std::size_t names[2] = {0, 0}, motifs[3] = {0, 0, 0};
  for (const mergeChain& chain : chains)
    for (const combinedMatrices& entry : chain) {
      names[0] = std::max(names[0], entry.firstMotifName.size());
      names[1] = std::max(names[1], entry.secondMotifName.size());
      motifs[0] = std::max(motifs[0], entry.firstMotifMatrix.size());
      motifs[1] = std::max(motifs[1], entry.secondMotifMatrix.size());
      motifs[2] = std::max(motifs[2], entry.combinedMotifMatrix.size());
    }
  return Widths{.firstName = widthFor(names[0]),
                .secondName = widthFor(names[1]),
                .firstMotif = widthFor(motifs[0]),
                .secondMotif = widthFor(motifs[1]),
                .combined = widthFor(motifs[2])};
}

void writeRow(std::ostream& out, const Widths& w, std::string_view firstName, std::string_view secondName,
              std::string_view firstFormat, std::string_view secondFormat, std::string_view firstMotif,
              std::string_view secondMotif, std::string_view combined) {
  // std::left pads each value on the right up to its width; setw never cuts, so a value longer
  // than its column pushes the following columns along.
  out << std::left << std::setw(w.firstName) << firstName << std::setw(w.secondName) << secondName
      << std::setw(w.firstFormat) << firstFormat << std::setw(w.secondFormat) << secondFormat
      << std::setw(w.firstMotif) << firstMotif << std::setw(w.secondMotif) << secondMotif
      << std::setw(w.combined) << combined << '\n';
}

void writeChain(std::ostream& out, const CombinedList& list, const Widths& w, const mergeChain& chain) {
  // A chain with no step flagged Y gets only an empty line, with no banner or table, so front()
  // below is reached only for a chain that has entries.
  const bool anyAccepted =
      std::any_of(chain.begin(), chain.end(), [](const combinedMatrices& e) { return e.mergedFlag == "Y"; });
  if (!anyAccepted) {
    out << '\n';
    return;
  }
  // The closing run of stars is one shorter than the opening one.
  const auto stars = static_cast<std::size_t>(list.starsBefore);
  out << std::string(stars, '*') << list.title << chain.front().firstMotifID << " and Its Best Matches "
      << std::string(stars - 1, '*') << '\n';
  out << '\n';
  out << kDashRule << '\n';
  writeRow(out, w, "1st motif name", "2nd motif name", "1st format", "2nd format", "1st motif", "2nd motif",
           "Combined motif");
  out << kDashRule << '\n';
  // Only accepted steps get a table row, but every step, rejected ones too, gets its direction,
  // position, overlap and alignment lines.
  for (const combinedMatrices& entry : chain) {
    if (entry.mergedFlag == "Y")
      writeRow(out, w, entry.firstMotifName, entry.secondMotifName, entry.firstMatchingFormat,
               entry.secondMatchingFormat, getConsensusString(entry.firstMotifMatrix),
               getConsensusString(entry.secondMotifMatrix), getConsensusString(entry.combinedMotifMatrix));
    out << '\n';
    out << "Direction: " << entry.direction << "\t\tPosition #: " << entry.position
        << "\t\tOverlap #: " << entry.numOverlap << '\n';
    out << "Alignment:\n";
    out << entry.firstAlignment << '\n';
    out << entry.secondAlignment << '\n';
    out << kDashRule << '\n';
  }
  out << '\n';
}

}  // namespace

// The widths are measured once over all chains before any chain is written. The report is opened
// for appending, so the chains follow what its header wrote.
void writeCombinedMotifs(const CombinedList& list) {
  std::ofstream& out = openReport(list.report, OpenMode::Append);
  // list.chains is a pointer to a member of runState; it picks which of runState's chain lists
  // this report shows.
  const std::vector<mergeChain>& chains = runState.*list.chains;
  const Widths widths = widthsOf(chains);
  for (const mergeChain& chain : chains) writeChain(out, list, widths, chain);
  closeReport(out);
}

}  // namespace korvelan
