// HTML-to-PDF conversion: one procedure for every page, run through a PHP script of the run's own.
#include "reports/pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <string_view>

#include "core/answers.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "reports/framing.h"
#include "system/files.h"
#include "system/helper_environment.h"
#include "system/private_folder.h"
#include "system/private_run.h"
#include "system/report_io.h"
#include "system/shell.h"
#include "system/trust.h"
#include "system/write_all.h"

namespace korvelan {

namespace {

// The conversion script for `page`; the converter keeps its log in `log`.
std::string princeScript(const std::string& workingDirectory, const std::string& page, const std::string& log) {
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
         "}\n"
         "?>\n";
}

// The converter prince.php looks for on the helpers' command search path, and the log it keeps in
// the working directory.
constexpr const char* kConverter = "chromium-headless-shell";
constexpr const char* kLogName = "prince.log";
// How much of the log's end is searched for a conversion's entry: far more than one entry takes.
constexpr long long kLogTail = 1 << 20;

// The entry prince.php appended to the log at `log` for the page at `page` (the private copy it was
// given, a path no other conversion names), from its header line's " converting " on; "" when there
// is none to go by. A log that is not a plain file of the running user's, or that others may write,
// could say anything and is not read.
std::string logEntryFor(const std::string& log, const std::string& page) {
  const Descriptor file(open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      othersMayWrite(file.get()))
    return "";
  const long long size = static_cast<long long>(info.st_size);
  const long long from = std::max(0LL, size - kLogTail);
  const std::string tail = bytesAt(file.get(), from, static_cast<std::size_t>(size - from));
  const std::size_t begin = tail.rfind(" converting " + page + " to ");
  if (begin == std::string::npos) return "";
  const std::size_t end = tail.find(" finished: ", begin);
  return tail.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Why the converter made no PDF, as its log entry (logEntryFor) says, in a few words; "" when it
// does not say. prince.php names a converter it did not find, and gives the status of one that
// failed in its message on the PDF ("err: PDF: ... exit status 3 ..."); the converter's own lines
// say what its trouble was, such as a full disk. A page printed in parts has the part named first
// ("part 2 of 16: ..."), and a failure in joining the parts is said in prince.php's own words.
std::string converterTrouble(const std::string& entry) {
  if (entry.find("\nerr: no converter: ") != std::string::npos)
    return std::string(kConverter) + " was not found" + whereLeftOut(kConverter);
  const std::size_t to = entry.find(" to ");
  const std::size_t headerEnd = entry.find('\n');
  if (to == std::string::npos || headerEnd == std::string::npos || to > headerEnd) return "";
  const std::string onPdf = "\nerr: " + entry.substr(to + 4, headerEnd - to - 4) + ": ";
  constexpr std::string_view kStatus = "exit status ";
  constexpr std::size_t kLongestSaying = 300;
  for (std::size_t line = entry.find(onPdf); line != std::string::npos; line = entry.find(onPdf, line + 1)) {
    const std::size_t lineEnd = std::min(entry.find('\n', line + 1), entry.size());
    std::string_view text =
        std::string_view(entry).substr(line + onPdf.size(), lineEnd - line - onPdf.size());
    std::string part;
    if (const std::size_t colon = text.find(": ");
        text.starts_with("part ") && colon != std::string_view::npos) {
      part = std::string(text.substr(0, colon + 2));
      text.remove_prefix(colon + 2);
    }
    if (text.starts_with("the parts ") || text.starts_with("the images of the parts "))
      return std::string(text.substr(0, kLongestSaying));
    const std::size_t at = text.find(kStatus);
    if (at == std::string_view::npos) {
      if (!part.empty()) return part + std::string(text.substr(0, kLongestSaying));
      continue;
    }
    const std::size_t digits = at + kStatus.size();
    const std::size_t digitsEnd = std::min(text.find_first_not_of("0123456789", digits), text.size());
    if (digitsEnd == digits || digitsEnd - digits > 9) continue;
    const bool full = entry.find("No space left on device") != std::string::npos;
    return part + "the converter ended with status " + std::string(text.substr(digits, digitsEnd - digits)) +
           (full ? ": No space left on device" : "");
  }
  return "";
}

// Size of the plain file at `path` (never through a link), or -1 when there is none.
long long fileSize(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

// Why no PDF came out of this page, in a few words for the error stream; `converterLog` is the
// converter's log entry for the page (logEntryFor).
std::string missingPdfReason(const PrivateRunResult& run, const std::string& converterLog) {
  if (!run.shell.started) return "the shell could not be started";
  if (run.shell.timedOut)
    return "the PDF step was stopped after " + secondsText(run.limit) + ", its time limit for this page";
  if (!run.shell.startFailure.empty()) return "php5 was found but could not start: " + run.shell.startFailure;
  if (run.shell.status == 127) return "php5 was not found" + whereLeftOut("php5");
  if (run.shell.status != 0) return "php5 ended with status " + std::to_string(run.shell.status);
  if (!run.notWhole.empty()) return run.notWhole;
  if (run.copyError != 0) return "the PDF could not be put into the result folder: " + copyTrouble(run.copyError);
  if (const std::string trouble = converterTrouble(converterLog); !trouble.empty()) return trouble;
  return "the converter made none or an empty one";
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
  plan.copyText = princeScript(workingDirectory, folder.pathOf(name + ".html"), log);
  plan.writeInputs = [&] {
    uncopied = "the page";
    return writePrivatePage(pageFile.get(), folder, name + ".html");
  };
  plan.output = stem + ".pdf";
  plan.privateOutput = name + ".pdf";
  plan.whyNotWhole = whyPdfNotWhole;
  plan.command = [](const std::string& copy) { return "exec php5 " + shellWord(copy); };
  plan.kind = HelperKind::Converter;
  plan.sizedBy = name + ".html";
  plan.limitBase = pdfTimeLimit;
  plan.limitPerMiB = pdfTimeLimitPerMiB;
  const PrivateRunResult run = runPrivately(plan);

  if (!run.ran) {
    reportMissingPdf(pagePath, uncopied + " could not be copied to the run's private temporary folder", true);
    return;
  }
  // The page goes only once its PDF is there: a failed conversion must not lose the report.
  if (run.outputSize > 0) {
    if (pdfOnly()) removeOwnOutput(pagePath);
    return;
  }
  if (run.shell.timedOut) runState.pdfStepGivenUp = true;
  // What prince.php logged of the conversion, once the interpreter ended well.
  const std::string converterLog = run.shell.succeeded() ? logEntryFor(log, folder.pathOf(name + ".html")) : "";
  reportMissingPdf(pagePath, missingPdfReason(run, converterLog), pdfOnly() || run.shell.timedOut);
}

}  // namespace korvelan
