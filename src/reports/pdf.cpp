// HTML-to-PDF conversion: one procedure for every page, run through a PHP script of the run's own; a
// page too large to convert whole goes in parts (reports/pdf_parts.h).
#include "reports/pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/answers.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "helpers/helper_environment.h"
#include "helpers/interrupts.h"
#include "helpers/job_limits.h"
#include "helpers/memory_kills.h"
#include "helpers/private_folder.h"
#include "helpers/private_run.h"
#include "helpers/shell.h"
#include "helpers/side_by_side.h"
#include "helpers/trust.h"
#include "outputs/files.h"
#include "outputs/missing_outputs.h"
#include "outputs/report_io.h"
#include "outputs/write_all.h"
#include "reports/framing.h"
#include "reports/page_parts.h"
#include "reports/pdf_converter.h"
#include "reports/pdf_parts.h"

namespace korvelan {

namespace {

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

  // Where not even one converter fits in the job's memory, none is started: the kernel would kill it.
  if (!parts) {
    if (const std::string why = whyNoRoomFor(kOneConverter, converterLeastBytes(pageSize)); !why.empty()) {
      reportMissingPdf(pagePath, why, true);
      return;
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
  // A converter whose process the kernel killed is given up at once, with every converter of the
  // page: the page would get no PDF anyway, and a browser that lost its renderer may wait for it
  // until its time limit.
  std::optional<MemoryKillWatch> kills;
  kills.emplace(true);
  const PrivateRunResult run = runPrivately(plan);
  const long long killed = kills->killsSince();
  kills.reset();
  endStepIfInterrupted(plan.step);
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
  if (killed > 0) {
    const std::optional<HelperFailure> failure = parts ? parts->failure() : std::nullopt;
    // What one converter may take at most (the run counts it so when it runs several at once).
    const long long each = converterBytes(parts ? parts->largestPart() : pageSize);
    why = (failure && !failure->part.empty() ? failure->part + ": " : "") +
          (failure && !failure->converter ? std::string(kPartsScript) : "the converter") + " was " +
          killedForMemoryText(killed, kOneConverter, each);
  } else if (parts && parts->failure()) {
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
