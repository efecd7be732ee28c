/*
 * Keeps, per page, where its writers say it may be cut, and turns those records into parts and
 * into the texts the PDF step converts. The writers record the head's end, then the body's start,
 * then boxes and motif blocks as they write them. cutPage picks the cuts, partPage builds each
 * part from the whole page, and footerPage builds the page that numbers them.
 */
#include "reports/page_parts.h"

#include <algorithm>
#include <cstdlib>

namespace korvelan {

namespace {

// The stream's end, where the next write lands (a stream opened to append has not moved there yet).
std::int64_t endOf(std::ofstream& out) {
  out.seekp(0, std::ios::end);
  return static_cast<std::int64_t>(out.tellp());
}

PageCuts& cutsOf(ReportId page) {
  return pageCuts[static_cast<std::size_t>(page)];
}

// The page's head with `style` added at its end.
std::string headWith(std::string_view page, const PageCuts& cuts, std::string_view before,
                     std::string_view style) {
  // The result is before, the head up to headEnd, then style, then the rest up to bodyStart, so
  // the style lands just before "</head>" and the text ends after "<body>".
  std::string head(before);
  head.append(page.substr(0, static_cast<std::size_t>(cuts.headEnd)));
  head.append(style);
  head.append(page.substr(static_cast<std::size_t>(cuts.headEnd),
                          static_cast<std::size_t>(cuts.bodyStart - cuts.headEnd)));
  return head;
}

}  // namespace

void recordHeadEnd(ReportId page, std::ofstream& out) {
  cutsOf(page).headEnd = endOf(out);
}

void recordBodyStart(ReportId page, std::ofstream& out) {
  PageCuts& cuts = cutsOf(page);
  cuts.bodyStart = endOf(out);
  // Boxes and blocks recorded before the body are dropped, so box counts start at the body.
  cuts.openBoxes = 0;
  cuts.blocks.clear();
}

void recordBoxOpened(ReportId page) {
  ++cutsOf(page).openBoxes;
}

// A closing tag with no box open closes nothing, as browsers read it.
void recordBoxClosed(ReportId page) {
  PageCuts& cuts = cutsOf(page);
  cuts.openBoxes = std::max(0, cuts.openBoxes - 1);
}

void recordMotifBlock(ReportId page, std::ofstream& out) {
  PageCuts& cuts = cutsOf(page);
  // Without a recorded body start, which cutPage also treats as no body, the block could not be
  // placed.
  if (cuts.bodyStart < 0) return;
  cuts.blocks.push_back({.offset = endOf(out), .openBoxes = cuts.openBoxes});
}

std::vector<PagePart> cutPage(const PageCuts& cuts, std::int64_t size, std::int64_t partBytes) {
  // Inconsistent records, or a page that fits in one part, give no parts, and the page is
  // converted whole.
  if (partBytes <= 0 || size <= partBytes || cuts.bodyStart < 0 || cuts.headEnd < 0 ||
      cuts.headEnd > cuts.bodyStart || cuts.bodyStart > size)
    return {};
  // This rounds up: 1000 bytes with parts of 300 gives 4 parts, whose cuts aim at 250, 500 and
  // 750.
  const std::int64_t count = (size + partBytes - 1) / partBytes;
  std::vector<const PageBlock*> chosen;
  std::size_t next = 0;
  for (std::int64_t k = 1; k < count; ++k) {
    const double ideal = static_cast<double>(k) * static_cast<double>(size) / static_cast<double>(count);
    const PageBlock* best = nullptr;
    // The blocks are walked once across every cut; the scan stops at the first block no nearer the
    // ideal than the best, and next stays on it for the following cut.
    for (; next < cuts.blocks.size(); ++next) {
      const PageBlock& block = cuts.blocks[next];
      if (block.offset <= cuts.bodyStart || block.offset >= size ||
          (!chosen.empty() && block.offset <= chosen.back()->offset))
        continue;
      if (best != nullptr && std::abs(static_cast<double>(block.offset) - ideal) >=
                                 std::abs(static_cast<double>(best->offset) - ideal))
        break;
      best = &block;
    }
    // When no block is left past the last cut, this cut is skipped, so there may be fewer parts
    // than count.
    if (best != nullptr && (chosen.empty() || best->offset > chosen.back()->offset)) chosen.push_back(best);
  }
  if (chosen.empty()) return {};
  std::vector<PagePart> parts;
  std::int64_t from = cuts.bodyStart;
  std::int32_t opens = 0;
  // With blocks at 200, 260, 480 and 900, the cuts fall at 260, 480 and 900, and the parts are
  // [bodyStart, 260), [260, 480), [480, 900) and [900, 1000).
  for (const PageBlock* cut : chosen) {
    parts.push_back({.from = from, .to = cut->offset, .opens = opens, .closes = cut->openBoxes});
    from = cut->offset;
    opens = cut->openBoxes;
  }
  // The last part carries the page's own closing tags, so it closes no boxes here.
  parts.push_back({.from = from, .to = size, .opens = opens, .closes = 0});
  return parts;
}

std::string partPage(std::string_view page, const PageCuts& cuts, const std::vector<PagePart>& parts,
                     std::size_t index, std::string_view before, std::string_view style) {
  const PagePart& part = parts[index];
  std::string text = headWith(page, cuts, before, style);
  for (std::int32_t box = 0; box < part.opens; ++box) text.append(kBoxOpening);
  text.append(
      page.substr(static_cast<std::size_t>(part.from), static_cast<std::size_t>(part.to - part.from)));
  for (std::int32_t box = 0; box < part.closes; ++box) text.append(kBoxClosing);
  if (index + 1 < parts.size()) text.append("</body>\n</html>\n");
  return text;
}

std::string footerPage(std::string_view page, const PageCuts& cuts, std::string_view before,
                       std::string_view style, int pages, int total) {
  // The page count of the joined PDF, which no part knows, in place of the page's own count.
  std::string text = headWith(page, cuts, before, style);
  constexpr std::string_view kCount = "counter(pages)";
  const std::string written = "'" + std::to_string(total) + "'";
  // The search resumes past the inserted text, so a replacement is never searched again.
  for (std::size_t at = text.find(kCount); at != std::string::npos;
       at = text.find(kCount, at + written.size()))
    text.replace(at, kCount.size(), written);
  for (int n = 0; n < pages; ++n) text.append("<div style='break-before: page; height: 1px'></div>\n");
  return text + "</body>\n</html>\n";
}

}  // namespace korvelan
