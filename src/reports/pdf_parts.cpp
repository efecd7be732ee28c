/*
 * Converts a page cut into parts inside the run's private folder. It converts the parts side by
 * side and counts each part's PDF pages. It then converts one footer page per part, numbered on
 * from the parts before it, and has pdf_parts.py join parts and footers into the page's PDF.
 * canJoin comes before anything is written and writeParts before run; clear removes what both
 * leave behind. failure_ keeps the failure the caller reports, and largest_ sizes the memory
 * counted for each converter.
 */
#include "reports/pdf_parts.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "core/globals.h"
#include "core/utilities.h"
#include "helpers/memory_kills.h"
#include "helpers/private_run.h"
#include "helpers/run_scope.h"
#include "helpers/side_by_side.h"
#include "helpers/trust.h"
#include "outputs/files.h"

namespace korvelan {

namespace {

// A part's own page numbers are blanked: the footer pages laid over the joined parts number them.
constexpr const char* kNoPageNumbers =
    "<style>@page { @top-left-corner { content: none } @top-left { content: none }\n"
    "@top-center { content: none } @top-right { content: none } @top-right-corner { content: none }\n"
    "@bottom-left-corner { content: none } @bottom-left { content: none } @bottom-center { content: none }\n"
    "@bottom-right { content: none } @bottom-right-corner { content: none } @left-top { content: none }\n"
    "@left-middle { content: none } @left-bottom { content: none } @right-top { content: none }\n"
    "@right-middle { content: none } @right-bottom { content: none } }</style>\n";

// The python3 that runs the parts script: Debian's, where python3-pikepdf is installed, before any
// other on the helpers' search path.
std::string python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

}  // namespace

bool PartsConversion::writeParts(int page, std::int64_t size) {
  const std::string text = bytesAt(page, 0, static_cast<std::size_t>(size));
  // A short read writes no part from the page.
  if (static_cast<std::int64_t>(text.size()) != size) return false;
  // head_ keeps the page up to its body start, which is all that footerPage reads of it.
  head_ = text.substr(0, static_cast<std::size_t>(cuts_.bodyStart));
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const std::string page = partPage(text, cuts_, parts_, i, kConversionPolicy, kNoPageNumbers);
    // The size includes the policy line and the style; run counts each converter's memory by the
    // largest part.
    largest_ = std::max(largest_, static_cast<long long>(page.size()));
    if (!folder().write(partName(i) + ".html", page) || !writeScript(partName(i))) return false;
  }
  return true;
}

ShellResult PartsConversion::run() {
  const JobLimits limits = readJobLimits();
  // With no room for even one converter of the largest part, nothing starts; the end is marked
  // started, and `said` carries the cause, which failureText puts first.
  if (const std::string why = whyNoRoomFor("one converter for a part of this page", converterLeastBytes(largest_));
      !why.empty()) {
    ShellResult end;
    end.started = true;
    failure_ = HelperFailure{.part = "", .end = end, .said = why};
    return end;
  }
  std::vector<std::string> bases;
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    bases.push_back(partName(i));
    labels.push_back(partLabel(i));
  }
  // Every part is counted at the largest part's memory when deciding how many converters run at
  // once.
  if (!convertSideBySide(bases, labels, converterBytes(largest_), limits)) return failure_->end;

  // The footer pages: for each part as many pages as it printed, numbered on from the pages before it.
  const std::vector<int> pages = pageCounts();
  if (failure_) return failure_->end;
  int total = 0;
  for (int count : pages) total += count;
  bases.clear();
  labels.clear();
  int first = 1;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    // For example, parts of 3, 5 and 2 pages give a total of 10, and footers numbered from 1, 4
    // and 9, each showing 10 as the page count.
    const std::string numbering =
        "<style>@page :first { counter-set: page " + std::to_string(first) + " }</style>\n";
    bases.push_back(footerName(i));
    labels.push_back("the page numbers of " + partLabel(i));
    if (!folder().write(bases.back() + ".html",
                        footerPage(head_, cuts_, kConversionPolicy, numbering, pages[i], total)) ||
        !writeScript(bases.back()))
      return notWritten(labels.back());
    first += pages[i];
  }
  // A footer page holds only the head and empty pages, so each of its converters is counted as a
  // page of zero bytes.
  if (!convertSideBySide(bases, labels, converterBytes(0), limits)) return failure_->end;

  // The arguments are the joined PDF, the part PDFs in order, "--", and then the footer PDFs in
  // the same order.
  std::string join = "exec " + shellWord(python()) + " " + shellWord(partsScript()) + " join " +
                     shellWord(folder().pathOf(name_ + ".pdf"));
  for (std::size_t i = 0; i < parts_.size(); ++i)
    join += " " + shellWord(folder().pathOf(partName(i) + ".pdf"));
  join += " --";
  for (std::size_t i = 0; i < parts_.size(); ++i)
    join += " " + shellWord(folder().pathOf(footerName(i) + ".pdf"));
  const ShellResult joined = runShell(join, helperEnvironment(HelperKind::Tool), toolLimit());
  if (!joined.succeeded())
    failure_ = HelperFailure{
        .part = "the joining of the parts", .converter = false, .end = joined, .limit = toolLimit()};
  return joined;
}

bool PartsConversion::canJoin(std::string& why) const {
  if (const std::string untrusted = whyNotRunnable(partsScript()); !untrusted.empty()) {
    why = partsScript() + " is not run (" + untrusted + ")";
    return false;
  }
  if (fileSize(partsScript()) < 0) {
    why = "there is no " + std::string(kPartsScript) + " beside prince.php in " + workingDirectory_;
    return false;
  }
  // The script's check command decides whether joining can run at all; its status
  // kPartsToolMissing means pikepdf is not installed.
  const ShellResult check =
      runShell("exec " + shellWord(python()) + " " + shellWord(partsScript()) + " check",
               helperEnvironment(HelperKind::Tool), toolLimit());
  if (check.succeeded()) return true;
  why = failureText({.part = "", .converter = false, .end = check, .limit = toolLimit()});
  return false;
}

void PartsConversion::clear() const {
  for (std::size_t i = 0; i < parts_.size(); ++i)
    for (const std::string& base : {partName(i), footerName(i)})
      for (const char* extension : {".html", ".php", ".pdf"}) folder().remove(base + extension);
  folder().remove(name_ + ".counts");
}

bool PartsConversion::writeScript(const std::string& base) const {
  // This copy names the private copy of the part's HTML, keeps its log in the working directory,
  // and exits with prince.php's end status.
  return folder().write(base + ".php", princeScript(workingDirectory_, folder().pathOf(base + ".html"),
                                                    workingDirectory_ + "/" + kLogName, true));
}

ShellResult PartsConversion::notWritten(const std::string& label) {
  ShellResult end;
  end.started = true;
  failure_ = HelperFailure{.part = label, .end = end, .said = "it could not be written in the run's private folder"};
  return end;
}

bool PartsConversion::convertSideBySide(const std::vector<std::string>& bases, const std::vector<std::string>& labels,
                                        long long bytesEach, const JobLimits& limits) {
  std::vector<HelperJob> jobs;
  for (const std::string& base : bases)
    jobs.push_back(
        {.command = "exec php5 " + shellWord(folder().pathOf(base + ".php")),
         .limit = limitForFile(pdfTimeLimit, pdfTimeLimitPerMiB, folder().pathOf(base + ".html"))});
  // A job counts as done only when it succeeded and left a non-empty PDF.
  const auto made = [&](std::size_t i, const ShellResult& end) {
    return end.succeeded() && fileSize(folder().pathOf(bases[i] + ".pdf")) > 0;
  };
  const std::vector<ShellResult> ends = runSideBySide(jobs, helpersAtOnce(limits, numThread, bytesEach),
                                                      helperEnvironment(HelperKind::Converter), made);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (!ends[i].started || made(i, ends[i])) continue;
    // The first failure is kept, except that a timed-out job replaces an earlier failure that did
    // not time out.
    if (failure_ && (failure_->end.timedOut || !ends[i].timedOut)) continue;
    failure_ =
        HelperFailure{.part = labels[i], .end = ends[i], .bytesEach = bytesEach, .limit = jobs[i].limit};
    // A converter that exited cleanly yet left no PDF is reported as kEndNoPdf, which failureText
    // words as none made.
    if (ends[i].succeeded()) failure_->end.status = kEndNoPdf;
  }
  return !failure_;
}

std::vector<int> PartsConversion::pageCounts() {
  const std::string countsName = name_ + ".counts";
  std::vector<int> counts;
  Descriptor output(folder().create(countsName));
  std::string command = "exec " + shellWord(python()) + " " + shellWord(partsScript()) + " count";
  for (std::size_t i = 0; i < parts_.size(); ++i)
    command += " " + shellWord(folder().pathOf(partName(i) + ".pdf"));
  const ShellResult end = runShell(command, helperEnvironment(HelperKind::Tool), toolLimit(), output.get());
  const Descriptor written(folder().openForReading(countsName));
  std::istringstream text(written ? bytesAt(written.get(), 0, 1 << 16) : "");
  // This reads one integer per part, in part order, and stops at the first token that does not
  // parse.
  for (int count = 0; text >> count;) counts.push_back(count);
  // Footer numbering needs one positive count per part, so a missing or non-positive count fails
  // even after a clean exit.
  if (!end.succeeded() || counts.size() != parts_.size() ||
      std::any_of(counts.begin(), counts.end(), [](int count) { return count <= 0; })) {
    failure_ = HelperFailure{
        .part = "the counting of the parts' pages", .converter = false, .end = end, .limit = toolLimit()};
    // Status 1 keeps the failure from reading as a clean end.
    if (end.succeeded()) failure_->end.status = 1;
  }
  return counts;
}

}  // namespace korvelan
