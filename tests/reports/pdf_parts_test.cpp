// A page converted to PDF in parts, through the real interpreter, converter and parts script.
#include "reports/pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/utilities.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "outputs/files.h"
#include "outputs/report_io.h"
#include "outputs/run_end.h"
#include "outputs/write_all.h"
#include "reports/pdf_testing.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::splitLines;
using testing::TempDir;
using testing::writeFile;

using testing::commandOutput;
using testing::installed;

using pdf_testing::CerrCapture;
using pdf_testing::kJob;
using pdf_testing::writeProgram;

// The PDF step of a page in parts, through the real php5, prince.php, converter and pdf_parts.py, with
// the size of a part made small. The converter found on the search path is a wrapper of the real one
// that keeps a copy of every page it is given in seen/, appends "+" and "-" to "running" as it starts
// and ends, and fails (status 3) on a page holding the text in "fail-on", kills itself (SIGKILL) on
// one holding the text in "kill-on", and hangs on one holding the text in "hang-on".
class PdfInPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"php5", "chromium-headless-shell", "pdftotext", "pdfinfo"})
      if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3-pikepdf is not installed";
    resetGlobals();
    jobID = kJob;
    outputPath = out.path();
    outputFileFormat = "All";
    numThread = 8;
    writeFile(tools.path() + "fail-on", "no page holds this");
    writeFile(tools.path() + "kill-on", "no page holds this");
    writeFile(tools.path() + "hang-on", "no page holds this");
    writeProgram(tools.path() + "bin/chromium-headless-shell",
                 "#!/bin/sh\nd='" + tools.path() + "'\n" + R"SH(for a in "$@"; do last=$a; done
page=${last#file://}
mkdir -p "$d/seen" && cp "$page" "$d/seen/$(basename "$page")"
echo + >> "$d/running"
if grep -qF "$(cat "$d/kill-on")" "$page"; then kill -9 $$; fi
if grep -qF "$(cat "$d/hang-on")" "$page"; then sleep 300; fi
if grep -qF "$(cat "$d/fail-on")" "$page"; then echo - >> "$d/running"; exit 3; fi
/usr/bin/chromium-headless-shell "$@"
status=$?
echo - >> "$d/running"
exit $status
)SH");
    path.set(tools.path() + "bin:" + path.original());
    fs::create_directories(tools.path() + "work");
    for (const char* name : {"prince.php", "pdf_parts.py"})
      fs::copy_file(testing::sourceDir() + "/run/" + name, tools.path() + "work/" + name);
    before = fs::current_path();
    fs::current_path(tools.path() + "work");
    helpers.emplace();
  }
  void TearDown() override {
    helpers.reset();
    if (!before.empty()) fs::current_path(before);
    resetGlobals();
  }

  // Writes the page as the run writes it, with what its writers record: a page in the form of the
  // run's results pages (the INPUT box, then a box holding `blocks` motif blocks of `lines` lines each,
  // each block beginning with the table of its motif and showing the run's logo, then the footer).
  void writeRunLikePage(int blocks, int lines) {
    PageCuts& cuts = pageCuts[static_cast<std::size_t>(ReportId::HTMLResults)];
    cuts = PageCuts{};
    std::string text = kPageHead;
    cuts.headEnd = static_cast<std::int64_t>(text.find("</head>"));
    cuts.bodyStart = static_cast<std::int64_t>(text.size());
    text +=
        "<div class = 'boxed'>\n<b>INPUT</b>\n</div>\n<br>\n<div class = 'boxed'>\n"
        "<h3 class='sansserif'>Best matches</h3>\n";
    for (int block = 1; block <= blocks; ++block) {
      cuts.blocks.push_back({.offset = static_cast<std::int64_t>(text.size()), .openBoxes = 1});
      text +=
          "<table class='sansserif' width='900' border = '0' cellSpacing = '1' cellPadding = '1' >\n"
          "<col width= '170'>\n<tr>\n<td><b>Motif ID: " +
          std::to_string(block) + "</b></td>\n</tr>\n</table>\n<p>\n";
      for (int line = 1; line <= lines; ++line)
        text += "<font face = 'Courier New'>block " + std::to_string(block) + " line " +
                std::to_string(line) + "</font>\n<br>\n";
      text += "<img src = '" + kJob + "image/logo.png'>\n<p>\n<hr>\n</p>\n";
    }
    text += "</div>\n<p class='sansserif'>\nCreated by the tests\n</p>\n</body>\n</html>\n";
    std::ofstream stream;
    openReport(stream, page(), OpenMode::Create);
    stream << text;
    finishReport(stream);
    pageText = text;
    const std::string images = out.path() + kJob + "image";
    if (fileExists(images + "/" + kJob + "logo.png")) return;
    const Descriptor folder(openOutputFolder(images));
    ASSERT_TRUE(folder);
    const Descriptor logo(createOutputAt(folder.get(), images, "logo.png"));
    ASSERT_TRUE(logo);
    ASSERT_TRUE(writeAll(logo.get(), testing::kStandInPng));
    ASSERT_TRUE(publishOutputAt(folder.get(), images, "logo.png"));
  }

  // Converts the page in parts of `partBytes`; what the error stream got.
  std::string convert(std::int64_t partBytes) {
    fs::remove_all(tools.path() + "seen");
    fs::remove(tools.path() + "running");
    fs::remove(pdf());
    createdOutputs.erase(pdf());
    pdfPartBytes = partBytes;
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    return errors.text();
  }

  std::string page() const { return outputPath + kJob + "HTML_Results.html"; }
  std::string pdf() const { return outputPath + kJob + "HTML_Results.pdf"; }
  // The pages the converter was given, by their names in the private folder less the page's.
  std::vector<std::string> seen() const {
    std::vector<std::string> names;
    if (!fileExists(tools.path() + "seen")) return names;
    for (const std::string& name : testing::listDir(tools.path() + "seen"))
      names.push_back(name.substr(name.find(".") + 1));
    return names;
  }
  std::string seenPage(const std::string& name) const {
    return readFile(tools.path() + "seen/" + kJob + "HTML_Results." + name);
  }
  // The text of each page of the PDF.
  std::vector<std::string> pdfPages() const {
    std::vector<std::string> pages;
    std::istringstream text(commandOutput("pdftotext '" + pdf() + "' -"));
    for (std::string page; std::getline(text, page, '\f');)
      if (!page.empty()) pages.push_back(page);
    return pages;
  }
  // The most conversions that ran at once.
  int mostAtOnce() const {
    int running = 0, most = 0;
    for (const std::string& line : splitLines(readFile(tools.path() + "running"))) {
      running += line == "+" ? 1 : -1;
      most = std::max(most, running);
    }
    return most;
  }

  // The head of the run's report pages (the page rules for landscape paper and the footer).
  const std::string kPageHead =
      "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
      "<title>KORVELAN Results</title>\n<style type = 'text/css'>\n"
      ".boxed {<br>&nbsp;&nbsp; border: 2px solid #B0B0B0 ; padding: 7px;<br>}\n"
      "@media print{@page {size: landscape}}\n"
      "@page { @bottom-right { content: 'Page ' counter(page) ' of ' counter(pages); } }\n</style>\n</head>\n"
      "<body>\n";

  TempDir tools;
  TempDir out;
  testing::ScopedVariable path{"PATH"};
  fs::path before;
  std::optional<RunScope> helpers;
  std::string pageText;
};

// The sorted lines of the pages' text, without the footers and the blank lines.
std::vector<std::string> sortedLines(const std::vector<std::string>& pages) {
  std::vector<std::string> lines;
  for (const auto& page : pages)
    for (const auto& line : splitLines(page))
      if (!line.empty() && !line.starts_with("Page ")) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A page no larger than a part is converted whole. In three parts it gives the same text; every page
// of the joined PDF says its own number and the total once (the parts' own footers are gone, each
// part's footer pages begin where the last ended); the image every block shows is stored once, though
// each part embeds it, and the page's title is kept. Each part is a whole page with the box open at
// its cut opened again.
TEST_F(PdfInPartsTest, FootersOfAThreePartPageCountTheJoinedPagesAndImagesAreStoredOnce) {
  if (!installed("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  writeRunLikePage(15, 30);
  const auto size = static_cast<std::int64_t>(pageText.size());
  ASSERT_EQ(convert(size), "");
  EXPECT_EQ(seen(), std::vector<std::string>{"html"});
  const auto wholePages = pdfPages();

  ASSERT_EQ(convert(size / 3 + 1), "");
  EXPECT_EQ(seen(), (std::vector<std::string>{"footer-1.html", "footer-2.html", "footer-3.html",
                                              "part-1.html", "part-2.html", "part-3.html"}));
  const auto pages = pdfPages();
  EXPECT_EQ(sortedLines(pages), sortedLines(wholePages));
  ASSERT_GT(pages.size(), 6u);
  const std::string total = std::to_string(pages.size());
  for (std::size_t n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE(n + 1);
    const auto lines = splitLines(pages[n]);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Page "); }),
              1);
    EXPECT_NE(pages[n].find("Page " + std::to_string(n + 1) + " of " + total + "\n"), std::string::npos)
        << pages[n];
  }
  int first = 1;
  for (const char* footer : {"footer-1.html", "footer-2.html", "footer-3.html"}) {
    const std::string text = seenPage(footer);
    EXPECT_NE(text.find("counter-set: page " + std::to_string(first) + " "), std::string::npos) << text;
    EXPECT_NE(text.find("' of ' '" + total + "'"), std::string::npos) << text;
    std::size_t count = 0;
    for (std::size_t at = text.find("break-before"); at != std::string::npos;
         at = text.find("break-before", at + 1))
      ++count;
    first += static_cast<int>(count);
  }
  EXPECT_EQ(first, static_cast<int>(pages.size()) + 1);
  const std::string second = seenPage("part-2.html");
  EXPECT_NE(second.find("@bottom-right { content: none }"), std::string::npos);
  EXPECT_NE(second.find("</head>\n<body>\n<div class = 'boxed'>\n<table "), std::string::npos) << second;
  EXPECT_TRUE(seenPage("part-1.html").ends_with("<p>\n<hr>\n</p>\n</div>\n</body>\n</html>\n"));
  const std::string info = commandOutput("pdfinfo '" + pdf() + "'");
  EXPECT_NE(info.find(" KORVELAN Results\n"), std::string::npos) << info;

  std::set<std::string> images;
  int shown = 0;
  for (const auto& line : splitLines(commandOutput("pdfimages -list '" + pdf() + "'"))) {
    std::istringstream fields(line);
    std::string pageNumber, number, type, width, height, colour, components, bits, encoding, interpolated,
        object;
    if (fields >> pageNumber >> number >> type >> width >> height >> colour >> components >> bits >>
            encoding >> interpolated >> object &&
        type == "image") {
      images.insert(object);
      shown += width == "1" && height == "1";  // the logo itself
    }
  }
  EXPECT_EQ(shown, 15);
  EXPECT_EQ(images.size(), 1u);
  EXPECT_EQ(readFile(page()), pageText);  // the page itself is never changed
}

// A part whose converter fails or is killed names itself, and a signal as a signal: no PDF, the page
// kept, nothing of the parts left in the private folder.
TEST_F(PdfInPartsTest, PartThatFailsOrIsKilledNamesItself) {
  writeRunLikePage(9, 4);
  const struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"fail-on", "(part 2 of 3: the converter ended with status 3).\n"},
      {"kill-on", "(part 2 of 3: the converter was killed by signal 9; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const char* file : {"fail-on", "kill-on", "hang-on"})
      writeFile(tools.path() + file, "no page holds this");
    writeFile(tools.path() + c.file, "Motif ID: 5<");
    const std::string said = convert(static_cast<std::int64_t>(pageText.size() / 3 + 1));
    EXPECT_TRUE(said.find("No PDF was made from " + page() + " " + c.why) != std::string::npos) << said;
    if (std::string(c.file) == "kill-on") {
      EXPECT_NE(said.find(" MB per converter).\n"), std::string::npos) << said;
    }
    EXPECT_FALSE(fileExists(pdf()));
    EXPECT_EQ(readFile(page()), pageText);
    for (const std::string& name : testing::listDir(runFolder().path()))
      EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
  }
  EXPECT_FALSE(runState.pdfStepGivenUp);

  // A part stopped at its own limit is named, and the step gives up the run's other pages.
  writeFile(tools.path() + "kill-on", "no page holds this");
  writeFile(tools.path() + "hang-on", "Motif ID: 5<");
  pdfTimeLimit = 15;
  pdfTimeLimitPerMiB = 0;
  const std::string said = convert(static_cast<std::int64_t>(pageText.size() / 3 + 1));
  EXPECT_NE(said.find("No PDF was made from " + page() +
                      " (part 2 of 3: stopped after 15 seconds, its time limit); the HTML page is kept.\n"),
            std::string::npos)
      << said;
  EXPECT_TRUE(runState.pdfStepGivenUp);
  EXPECT_EQ(readFile(page()), pageText);
}

// No more converters run at once than the threads the user answered.
TEST_F(PdfInPartsTest, ConvertersAtOnceAreNoMoreThanTheThreadsAnswer) {
  writeRunLikePage(12, 4);
  numThread = 2;
  ASSERT_EQ(convert(static_cast<std::int64_t>(pageText.size() / 6 + 1)), "");
  EXPECT_EQ(seen().size(), 12u);
  EXPECT_EQ(mostAtOnce(), 2);
  EXPECT_TRUE(fileExists(pdf()));
}

}  // namespace
}  // namespace korvelan
