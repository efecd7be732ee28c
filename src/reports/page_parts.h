// A large HTML page cut into parts for the PDF step. The converter's time and memory grow faster than
// the page, so a page larger than pdfPartBytes is converted as parts of about that size, side by side,
// each a whole page of its own. The page's writers record where it may be cut as they write it (the
// end of its head, the start of its body, the start of each motif block and the boxes open there), so
// that cutting never reads its markup.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/report_files.h"

namespace korvelan {

// How every box of the run's pages opens.
inline constexpr std::string_view kBoxOpening = "<div class = 'boxed'>\n";
inline constexpr std::string_view kBoxClosing = "</div>\n";

// Recorded by the writers of `page`, whose stream `out` is open on it: where its head ends (before
// "</head>") and its body begins (after "<body>"), a box opened or closed, and a motif block that
// begins at the stream's end.
void recordHeadEnd(ReportId page, std::ofstream& out);
void recordBodyStart(ReportId page, std::ofstream& out);
void recordBoxOpened(ReportId page);
void recordBoxClosed(ReportId page);
void recordMotifBlock(ReportId page, std::ofstream& out);

// One part: the page's bytes [from, to), the boxes open where it begins (opened again first) and
// where it ends (closed at its end).
struct PagePart {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int32_t opens = 0;
  std::int32_t closes = 0;
};

// How a page of `size` bytes with the cuts `cuts` is cut into parts of about `partBytes`: each part
// ends before the motif block nearest its share of the page. Empty when the page is converted whole:
// it is no larger than a part, or it has no recorded body or motif block to cut before.
std::vector<PagePart> cutPage(const PageCuts& cuts, std::int64_t size, std::int64_t partBytes);

// The text of part `index` of `parts` of the page `page` (its whole text): `before` (the conversion's
// policy line), the page's head with `style` added at its end, the boxes open at its start opened, its
// bytes, the boxes closed, and the end of the body and page when it is not the last part.
std::string partPage(std::string_view page, const PageCuts& cuts, const std::vector<PagePart>& parts,
                     std::size_t index, std::string_view before, std::string_view style);

// The page that carries the page numbers of part pages: the page's head with `style` added at its end
// and the page count written in as `total`, and `pages` empty pages.
std::string footerPage(std::string_view page, const PageCuts& cuts, std::string_view before,
                       std::string_view style, int pages, int total);

}  // namespace korvelan
