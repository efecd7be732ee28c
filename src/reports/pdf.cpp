// HTML-to-PDF conversion: one procedure for every page, run through a PHP script of the run's own.
#include "reports/pdf.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/answers.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "reports/framing.h"
#include "reports/page_parts.h"
#include "system/files.h"
#include "system/helper_environment.h"
#include "system/job_limits.h"
#include "system/missing_outputs.h"
#include "system/private_folder.h"
#include "system/private_run.h"
#include "system/report_io.h"
#include "system/shell.h"
#include "system/side_by_side.h"
#include "system/trust.h"
#include "system/write_all.h"

namespace korvelan {

namespace {

// The conversion script for `page`; the converter keeps its log in `log`. The run's own copies end
// with the interpreter's exit status saying how the conversion ended (prince.php's endStatus), so
// that the program learns it as a value; a prince.php without that method says only whether it
// converted.
std::string princeScript(const std::string& workingDirectory, const std::string& page, const std::string& log,
                         bool sayEnd = false) {
  return "<?php\n"
         "require '" +
         singleQuotedLiteral(workingDirectory) +
         "/prince.php';\n"
         "$prince = new Prince('/usr/local/bin/prince');\n"
         "if(!$prince) die('Cannot instantiate Prince.');\n"
         "$prince->setHTML(TRUE);\n"
         "$prince->setLog('" +
         singleQuotedLiteral(log) +
         "');\n"
         "$xmlPath = '" +
         singleQuotedLiteral(page) +
         "';\n"
         "$msgs = array();\n"
         "$convert = $prince->convert_file($xmlPath, $msgs);\n"
         "if(!$convert)\n"
         "{\n"
         "echo 'nothing converted';\n"
         "var_dump($msgs);\n"
         "}\n" +
         std::string(
             sayEnd
                 ? "exit(method_exists($prince, 'endStatus') ? $prince->endStatus() : ($convert ? 0 : 1));\n"
                 : "") +
         "?>\n";
}

// The converter prince.php looks for on the helpers' command search path, and the log it keeps in
// the working directory.
constexpr const char* kConverter = "chromium-headless-shell";
constexpr const char* kLogName = "prince.log";
// The script beside prince.php that joins the PDFs of a page's parts.
constexpr const char* kPartsScript = "pdf_parts.py";

// How prince.php says a conversion ended besides the converter's own status (1 to 125) and 128 + the
// signal that killed it: its endStatus() codes, as the run's script copies exit with them.
enum ConverterEnd : int {
  kEndNoConverter = 200,
  kEndNoPdf = 201,
  kEndCouldNotStart = 202,
  kEndNoPage = 203,
  kEndNotPut = 204,
};
// The exit status of pdf_parts.py when pikepdf is not installed.
constexpr int kPartsToolMissing = 2;

// What one converter (Chromium printing a results page, its processes' proportional set sizes
// together) takes in memory at most, measured: about this much, and so many bytes for each byte of
// the page it prints.
constexpr long long kConverterBaseBytes = 512LL << 20;
constexpr long long kConverterBytesPerPageByte = 180;

long long converterBytes(long long pageBytes) {
  return kConverterBaseBytes + kConverterBytesPerPageByte * pageBytes;
}

// Size of the plain file at `path` (never through a link), or -1 when there is none.
long long fileSize(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

// Why a page got no PDF from its helpers: which part of it (empty: the page as a whole), which
// helper, and how that helper ended.
struct HelperFailure {
  std::string part;
  bool converter = true;  // php5 with the converter; otherwise pdf_parts.py (python3 with pikepdf)
  ShellResult end;
  long long bytesEach = 0;  // the memory counted for each converter running at once
  int limit = 0;            // its time limit, seconds
};

// What a helper killed by SIGKILL may have met: the run's memory, as the job limits it.
std::string memoryNote(int signal, long long bytesEach) {
  if (signal != SIGKILL) return "";
  const JobLimits limits = readJobLimits();
  const std::string each = ", about " + std::to_string(bytesEach / 1'000'000) + " MB per converter";
  if (limits.memoryLimit >= 0)
    return "; the run's memory limit is " + gigabytesText(limits.memoryLimit) + each;
  if (limits.availableBytes >= 0)
    return "; the machine has " + gigabytesText(limits.availableBytes) + " of memory available" + each;
  return "";
}

// Why the helper of `failure` gave no PDF, in a few words for the error stream.
std::string failureText(const HelperFailure& failure) {
  const ShellResult& end = failure.end;
  const std::string helper = failure.converter ? "php5" : kPartsScript;
  std::string why;
  if (!end.started)
    why = "the shell could not be started";
  else if (end.timedOut)
    why = failure.part.empty() ? "the PDF step was stopped after " + secondsText(failure.limit) +
                                     ", its time limit for this page"
                               : "stopped after " + secondsText(failure.limit) + ", its time limit";
  else if (end.signal != 0)
    why = helper + " was killed by signal " + std::to_string(end.signal) +
          memoryNote(end.signal, failure.bytesEach);
  else if (!end.startFailure.empty())
    why = helper + " was found but could not start: " + end.startFailure;
  else if (end.status == 127)
    why = (failure.converter ? "php5" : "python3") + std::string(" was not found") +
          whereLeftOut(failure.converter ? "php5" : "python3");
  else if (!failure.converter)
    why = end.status == kPartsToolMissing
              ? "pikepdf is not installed for python3 (Debian package python3-pikepdf)"
              : helper + " ended with status " + std::to_string(end.status);
  else if (end.status > 128 && end.status <= 128 + 64)
    why = "the converter was killed by signal " + std::to_string(end.status - 128) +
          memoryNote(end.status - 128, failure.bytesEach);
  else if (end.status >= 1 && end.status <= 125)
    why = "the converter ended with status " + std::to_string(end.status);
  else if (end.status == kEndNoConverter)
    why = std::string(kConverter) + " was not found" + whereLeftOut(kConverter);
  else if (end.status == kEndNoPdf || end.status == 0)
    why = "the converter made none or an empty one";
  else if (end.status == kEndCouldNotStart)
    why = std::string(kConverter) + " was found but could not start";
  else if (end.status == kEndNoPage)
    why = "the converter's copy of the page could not be read";
  else if (end.status == kEndNotPut)
    why = "prince.php could not put the PDF under its name in the run's private folder";
  else
    why = "php5 ended with status " + std::to_string(end.status);
  return failure.part.empty() ? why : failure.part + ": " + why;
}

// PDF's white-space characters, which writers may put after the end marker (a line break, mostly).
constexpr std::string_view kPdfWhiteSpace{"\0\t\n\f\r ", 6};
// How far from the end a whole PDF's end marker may lie.
constexpr long long kPdfTrailerWindow = 1024;

// A PDF is taken as whole when it begins with "%PDF-" and ends with "%%EOF" within its last KiB,
// followed by white space only: a converter stopped by a full disk leaves one without that end,
// which no reader opens.
std::string whyPdfNotWhole(int file, long long size) {
  if (bytesAt(file, 0, 5) != "%PDF-")
    return "the converter's file is not a PDF: it does not begin with %PDF-";
  const long long from = std::max(0LL, size - kPdfTrailerWindow);
  const std::string tail = bytesAt(file, from, static_cast<std::size_t>(size - from));
  const std::size_t last = tail.find_last_not_of(kPdfWhiteSpace);
  if (last == std::string::npos || !std::string_view(tail).substr(0, last + 1).ends_with("%%EOF"))
    return "the converter's PDF is cut short: it does not end with %%EOF";
  return "";
}

void reportMissingPdf(const std::string& pagePath, const std::string& reason, bool sayKept) {
  std::cout.flush();
  std::cerr << "No PDF was made from " << pagePath << " (" << reason << ")"
            << (sayKept && fileSize(pagePath) >= 0 ? "; the HTML page is kept." : ".") << std::endl;
  const std::string pdf = pagePath.ends_with(".html") ? pagePath.substr(0, pagePath.size() - 5) + ".pdf" : pagePath;
  noteMissingOutputs(MissingKind::Pdf, 1, pdf, reason);
}

// The first line of the page the converter is given: no script runs, and no frame, object, font or
// style file is loaded; images only. The run's pages need nothing else.
constexpr const char* kConversionPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file:; "
    "style-src 'unsafe-inline'\">\n";

// How the run's pages show an image (a logo, a tree): by its path relative to the page.
constexpr std::string_view kImageTag = "<img src = '";
// Longer than any image path the run writes; a tag left open longer than this is no image of the run's.
constexpr std::size_t kLongestImageTag = 4096;

// The image paths a page shows, gathered from its text as it goes by in pieces.
class ImageSources {
 public:
  void feed(std::string_view piece) {
    std::string text = std::move(carry_);
    text.append(piece);
    carry_.clear();
    for (std::size_t at = 0;;) {
      const std::size_t tag = text.find(kImageTag, at);
      if (tag == std::string::npos) {
        // A tag may begin at the end of this piece.
        const std::size_t keep = std::min(text.size() - at, kImageTag.size() - 1);
        carry_ = text.substr(text.size() - keep);
        return;
      }
      const std::size_t start = tag + kImageTag.size();
      const std::size_t end = text.find('\'', start);
      if (end == std::string::npos) {
        if (text.size() - tag < kLongestImageTag) carry_ = text.substr(tag);
        return;
      }
      found_.insert(text.substr(start, end - start));
      at = end + 1;
    }
  }
  const std::set<std::string>& found() const { return found_; }

 private:
  std::string carry_;
  std::set<std::string> found_;
};

// Copies an image the page shows into the private folder by the same relative path, when it is a
// file the run made (a logo, a tree); any other is left out, and the PDF shows it missing.
void copyImage(const std::string& source, const PrivateFolder& folder) {
  if (source.empty() || source.front() == '/' || !plainPath(source) || source.find("..") != std::string::npos)
    return;
  const Descriptor image(openOwnForReading(outputPath + source));
  if (!image) return;
  // The run's pages show images in the output folder or in its image folder, one level down.
  const std::string imageFolder = splitPath(source).folder;
  if (!imageFolder.empty() && (imageFolder.find('/') + 1 != imageFolder.size() ||
                               (!folder.makeFolder(imageFolder) && errno != EEXIST)))
    return;
  const Descriptor copy(folder.create(source));
  if (copy) copyBytes(image.get(), copy.get());
}

// The converter's page: a copy of the page the run wrote (open as `page`) in the private folder,
// after kConversionPolicy, with the images it shows beside it. False when the copy is not whole.
bool writePrivatePage(int page, const PrivateFolder& folder, const std::string& name) {
  Descriptor copy(folder.create(name));
  if (!copy || !writeAll(copy.get(), kConversionPolicy)) return false;
  ImageSources sources;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(page, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    sources.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!writeAll(copy.get(), buffer, static_cast<std::size_t>(got))) return false;
  }
  if (!copy.close()) return false;
  for (const std::string& source : sources.found()) copyImage(source, folder);
  return true;
}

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

// A page converted in parts: the parts and their footer pages are converted through the run's script
// copies and prince.php, side by side, then joined by the parts script, all in the run's private folder.
class PartsConversion {
 public:
  PartsConversion(std::string name, std::string workingDirectory, const PageCuts& cuts,
                  std::vector<PagePart> parts)
      : name_(std::move(name)),
        workingDirectory_(std::move(workingDirectory)),
        cuts_(cuts),
        parts_(std::move(parts)) {}

  // Writes the part pages and their scripts from the page open as `page`; false when they are not whole.
  bool writeParts(int page, std::int64_t size) {
    const std::string text = bytesAt(page, 0, static_cast<std::size_t>(size));
    if (static_cast<std::int64_t>(text.size()) != size) return false;
    head_ = text.substr(0, static_cast<std::size_t>(cuts_.bodyStart));
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      const std::string page = partPage(text, cuts_, parts_, i, kConversionPolicy, kNoPageNumbers);
      largest_ = std::max(largest_, static_cast<long long>(page.size()));
      if (!folder().write(partName(i) + ".html", page) || !writeScript(partName(i))) return false;
    }
    return true;
  }

  // Runs the parts, the footers and the joining; how they ended, as one command's result.
  ShellResult run() {
    const JobLimits limits = readJobLimits();
    std::vector<std::string> bases;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      bases.push_back(partName(i));
      labels.push_back(partLabel(i));
    }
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
    if (!convertSideBySide(bases, labels, converterBytes(0), limits)) return failure_->end;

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

  // Whether the parts script can join PDFs here (python3 with pikepdf); false when it cannot, with why
  // in `why`.
  bool canJoin(std::string& why) const {
    if (const std::string untrusted = whyNotRunnable(partsScript()); !untrusted.empty()) {
      why = partsScript() + " is not run (" + untrusted + ")";
      return false;
    }
    if (fileSize(partsScript()) < 0) {
      why = "there is no " + std::string(kPartsScript) + " beside prince.php in " + workingDirectory_;
      return false;
    }
    const ShellResult check =
        runShell("exec " + shellWord(python()) + " " + shellWord(partsScript()) + " check",
                 helperEnvironment(HelperKind::Tool), toolLimit());
    if (check.succeeded()) return true;
    why = failureText({.part = "", .converter = false, .end = check, .limit = toolLimit()});
    return false;
  }

  const std::optional<HelperFailure>& failure() const { return failure_; }
  std::size_t count() const { return parts_.size(); }

  // Removes what the parts left in the private folder.
  void clear() const {
    for (std::size_t i = 0; i < parts_.size(); ++i)
      for (const std::string& base : {partName(i), footerName(i)})
        for (const char* extension : {".html", ".php", ".pdf"}) folder().remove(base + extension);
    folder().remove(name_ + ".counts");
  }

 private:
  static const PrivateFolder& folder() { return runFolder(); }
  std::string partName(std::size_t i) const { return name_ + ".part-" + std::to_string(i + 1); }
  std::string footerName(std::size_t i) const { return name_ + ".footer-" + std::to_string(i + 1); }
  std::string partLabel(std::size_t i) const {
    return "part " + std::to_string(i + 1) + " of " + std::to_string(parts_.size());
  }
  std::string partsScript() const { return workingDirectory_ + "/" + kPartsScript; }
  int toolLimit() const {
    return limitForFile(pdfTimeLimit, pdfTimeLimitPerMiB, folder().pathOf(name_ + ".html"));
  }

  bool writeScript(const std::string& base) const {
    return folder().write(base + ".php", princeScript(workingDirectory_, folder().pathOf(base + ".html"),
                                                      workingDirectory_ + "/" + kLogName, true));
  }

  ShellResult notWritten(const std::string& label) {
    ShellResult end;
    end.started = true;
    failure_ =
        HelperFailure{.part = label + ": it could not be written in the run's private folder", .end = end};
    return end;
  }

  // Converts the pages `bases` (names in the private folder) side by side, as many at once as the
  // job's limits allow converters of `bytesEach`; false, with the failure kept, when one made no PDF
  // (a part stopped at its time limit is the one named, since it gives up the step).
  bool convertSideBySide(const std::vector<std::string>& bases, const std::vector<std::string>& labels,
                         long long bytesEach, const JobLimits& limits) {
    std::vector<HelperJob> jobs;
    for (const std::string& base : bases)
      jobs.push_back(
          {.command = "exec php5 " + shellWord(folder().pathOf(base + ".php")),
           .limit = limitForFile(pdfTimeLimit, pdfTimeLimitPerMiB, folder().pathOf(base + ".html"))});
    const auto made = [&](std::size_t i, const ShellResult& end) {
      return end.succeeded() && fileSize(folder().pathOf(bases[i] + ".pdf")) > 0;
    };
    const std::vector<ShellResult> ends = runSideBySide(jobs, helpersAtOnce(limits, numThread, bytesEach),
                                                        helperEnvironment(HelperKind::Converter), made);
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (!ends[i].started || made(i, ends[i])) continue;
      if (failure_ && (failure_->end.timedOut || !ends[i].timedOut)) continue;
      failure_ =
          HelperFailure{.part = labels[i], .end = ends[i], .bytesEach = bytesEach, .limit = jobs[i].limit};
      if (ends[i].succeeded()) failure_->end.status = kEndNoPdf;
    }
    return !failure_;
  }

  // The pages of each part's PDF, as the parts script counts them.
  std::vector<int> pageCounts() {
    const std::string countsName = name_ + ".counts";
    std::vector<int> counts;
    Descriptor output(folder().create(countsName));
    std::string command = "exec " + shellWord(python()) + " " + shellWord(partsScript()) + " count";
    for (std::size_t i = 0; i < parts_.size(); ++i)
      command += " " + shellWord(folder().pathOf(partName(i) + ".pdf"));
    const ShellResult end = runShell(command, helperEnvironment(HelperKind::Tool), toolLimit(), output.get());
    const Descriptor written(folder().open(countsName));
    std::istringstream text(written ? bytesAt(written.get(), 0, 1 << 16) : "");
    for (int count = 0; text >> count;) counts.push_back(count);
    if (!end.succeeded() || counts.size() != parts_.size() ||
        std::any_of(counts.begin(), counts.end(), [](int count) { return count <= 0; })) {
      failure_ = HelperFailure{
          .part = "the counting of the parts' pages", .converter = false, .end = end, .limit = toolLimit()};
      if (end.succeeded()) failure_->end.status = 1;
    }
    return counts;
  }

  std::string name_;
  std::string workingDirectory_;
  PageCuts cuts_;
  std::vector<PagePart> parts_;
  std::string head_;
  long long largest_ = 0;
  std::optional<HelperFailure> failure_;
};

}  // namespace

void convertPageToPDF(ReportId page) {
  std::string base = reportFile(page).defaultName;
  base.erase(base.size() - std::string(".html").size());
  const std::string name = jobID + base;
  const std::string stem = outputPath + name;
  const std::string pagePath = stem + ".html";
  // A conversion that ran out its limit gives up the step: a converter that hangs would cost the
  // limit again for every page.
  if (runState.pdfStepGivenUp) {
    reportMissingPdf(pagePath,
                     "not tried, since an earlier page's conversion was stopped at its time limit and this "
                     "run starts no more",
                     true);
    return;
  }

  // The page the run wrote, and nothing put in its place (a link, a fifo, another page); it stays
  // open until the page is done.
  const Descriptor pageFile(openOwnForReading(pagePath));
  if (!pageFile) {
    reportMissingPdf(pagePath,
                     errno == EEXIST ? "what stands under its name is not the page the run wrote"
                                     : "the page does not open",
                     false);
    return;
  }
  // A page others may write into shows what they like, images the running user may read included.
  if (othersMayWrite(pageFile.get())) {
    reportMissingPdf(pagePath, "others may write into the page, so it is not converted", true);
    return;
  }
  // prince.php lies in the working directory; with that unknown the script would look at the root.
  const std::string workingDirectory = getCurrentDirectory();
  if (workingDirectory.empty()) {
    reportMissingPdf(pagePath, "the working directory cannot be read, and prince.php lies there", true);
    return;
  }
  const std::string interface = workingDirectory + "/prince.php";
  if (const std::string why = whyNotRunnable(interface); !why.empty()) {
    reportMissingPdf(pagePath, interface + " is not run (" + why + ")", true);
    return;
  }
  struct stat interfaceInfo {};
  if (stat(interface.c_str(), &interfaceInfo) != 0 || !S_ISREG(interfaceInfo.st_mode)) {
    reportMissingPdf(pagePath, "there is no prince.php in the working directory " + workingDirectory, true);
    return;
  }
  struct stat pageInfo {};
  const std::int64_t pageSize = fstat(pageFile.get(), &pageInfo) == 0 ? pageInfo.st_size : 0;
  const PageCuts& cuts = pageCuts[static_cast<std::size_t>(page)];
  std::optional<PartsConversion> parts;
  if (std::vector<PagePart> cut = cutPage(cuts, pageSize, pdfPartBytes); !cut.empty()) {
    parts.emplace(name, workingDirectory, cuts, std::move(cut));
    if (std::string why; !parts->canJoin(why)) {
      std::cout.flush();
      std::cerr << "Note: " << pagePath
                << " is converted to PDF whole, not in parts, which takes much longer and "
                << "more memory: " << why << "." << std::endl;
      parts.reset();
    }
  }

  // The interpreter runs a copy of the script in the run's private folder, on a copy of the page
  // there, and prints there: whoever may write in the result folder could put files of their own
  // under the names beside the page. The script beside the page claims its name. The interpreter
  // runs in the private folder, so the copy names the log in the working directory.
  const PrivateFolder& folder = runFolder();
  std::string uncopied = "its conversion script";
  PrivateRunPlan plan;
  plan.step = "the PDF step";
  plan.keptScript = stem + ".php";
  const std::string log = workingDirectory + "/" + kLogName;
  plan.keptText = princeScript(workingDirectory, pagePath, kLogName);
  plan.copyName = name + ".php";
  plan.copyText = princeScript(workingDirectory, folder.pathOf(name + ".html"), log, true);
  plan.writeInputs = [&] {
    uncopied = "the page";
    if (!writePrivatePage(pageFile.get(), folder, name + ".html")) return false;
    uncopied = "the parts of the page";
    return !parts || parts->writeParts(pageFile.get(), pageSize);
  };
  plan.output = stem + ".pdf";
  plan.privateOutput = name + ".pdf";
  plan.whyNotWhole = whyPdfNotWhole;
  plan.command = [](const std::string& copy) { return "exec php5 " + shellWord(copy); };
  if (parts) plan.runHelpers = [&] { return parts->run(); };
  plan.kind = HelperKind::Converter;
  plan.sizedBy = name + ".html";
  plan.limitBase = pdfTimeLimit;
  plan.limitPerMiB = pdfTimeLimitPerMiB;
  const PrivateRunResult run = runPrivately(plan);
  if (parts) parts->clear();

  if (!run.ran) {
    reportMissingPdf(pagePath, uncopied + " could not be copied to " + privateFolderTrouble(folder.path(), run.privateError),
                     true);
    return;
  }
  // The page goes only once its PDF is there: a failed conversion must not lose the report.
  if (run.outputSize > 0) {
    if (pdfOnly()) removeOwnOutput(pagePath);
    return;
  }
  if (run.shell.timedOut) runState.pdfStepGivenUp = true;
  std::string why;
  if (parts && parts->failure()) {
    why = failureText(*parts->failure());
  } else if (!run.shell.succeeded()) {
    why = failureText({.part = "",
                       .converter = true,
                       .end = run.shell,
                       .bytesEach = converterBytes(pageSize),
                       .limit = run.limit});
  } else if (!run.notWhole.empty()) {
    why = run.notWhole;
  } else if (run.copyError != 0) {
    why = "the PDF could not be put into the result folder: " + copyTrouble(run.copyError, outputPath);
  } else {
    why = "the converter made none or an empty one";
  }
  reportMissingPdf(pagePath, why, pdfOnly() || run.shell.timedOut);
}

}  // namespace korvelan
