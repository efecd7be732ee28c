// Whole runs with the format "PDF" through the real interpreter launcher, prince.php and converter.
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
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::splitLines;

using testing::commandOutput;
using testing::installed;

// A whole run of the two fixture files with the type "Global-Only" and the format "PDF".
testing::ProgramRun globalOnlyPdfRun(const testing::RunFolder& folder, const std::string& extraEnv = "") {
  testing::Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.type = "Global-Only";
  answers.format = "PDF";
  return testing::runProgram(testing::dialogueInput(folder, answers), folder.root(), extraEnv);
}

// A Global-Only run with format "PDF" of two small files (three motifs each) through the real
// interpreter launcher, prince.php and converter; with the real logo program too, or its stand-in;
// `extraEnv` as runProgram takes it.
auto realConverterRun(testing::RunFolder& folder, bool realLogos, const std::string& extraEnv = "") {
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  fs::remove(folder.root() + "bin/php5");
  if (realLogos) {
    fs::remove(folder.root() + "weblogo-3.4/weblogo");
    fs::create_symlink(testing::sourceDir() + "/run/weblogo-3.4/weblogo",
                       folder.root() + "weblogo-3.4/weblogo");
  }
  fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                fs::copy_options::overwrite_existing);
  return globalOnlyPdfRun(folder, extraEnv);
}

// A whole run with the real interpreter launcher, prince.php and converter: a small global-matching
// page (two files, three motifs each) with its logos becomes a landscape PDF with page numbers, and with
// format "PDF" only the PDF stays.
TEST(PdfConversion, RealConverterMakesALandscapePdfWithLogosAndPageNumbers) {
  for (const char* program :
       {"php5", "chromium-headless-shell", "pdftotext", "pdfinfo", "pdfimages", "weblogo"})
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
  testing::RunFolder folder;
  const auto run = realConverterRun(folder, true);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("No PDF"), std::string::npos) << run.output;

  std::vector<std::string> names;
  for (const auto& name : testing::runOutputNames(folder.result()))
    names.push_back(testing::withoutJob(name));
  EXPECT_EQ(names, (std::vector<std::string>{"HTML_Global_Matching_Results.pdf", "input_motifs.txt"}));
  std::string pdfFile;
  for (const auto& name : testing::runOutputNames(folder.result()))
    if (name.ends_with(".pdf")) pdfFile = folder.result() + name;
  ASSERT_FALSE(pdfFile.empty());

  const std::string text = commandOutput("pdftotext '" + pdfFile + "' -");
  EXPECT_NE(text.find("KORVELAN - KORVELAN Detection Tool"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1 of"), std::string::npos) << text;

  const std::string info = commandOutput("pdfinfo '" + pdfFile + "' 2>&1");
  double width = 0, height = 0;
  const auto at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos) << info;
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height), 2) << info;
  EXPECT_GT(width, height);

  // The logos reach the PDF through their paths relative to the page: colour images (the heading's
  // shadow is the one grey image).
  const std::string imageList = commandOutput("pdfimages -list '" + pdfFile + "'");
  int colourImages = 0;
  for (const auto& line : splitLines(imageList)) {
    std::istringstream fields(line);
    std::string pageNumber, number, type, width, height, colour;
    if (fields >> pageNumber >> number >> type >> width >> height >> colour && type == "image" &&
        colour != "gray")
      ++colourImages;
  }
  EXPECT_GT(colourImages, 0) << imageList;
  EXPECT_TRUE(fileExists(folder.root() + "prince.log"));
}

// A whole run's outputs by their names without the job identifier, and the full path of its HTML page.
std::pair<std::vector<std::string>, std::string> pageAndOutputs(const testing::RunFolder& folder) {
  std::vector<std::string> names;
  std::string page;
  for (const auto& name : testing::runOutputNames(folder.result())) {
    names.push_back(testing::withoutJob(name));
    if (name.ends_with(".html")) page = folder.result() + name;
  }
  return {names, page};
}

// Whole runs with the format "PDF" through the real interpreter launcher and prince.php, whose
// converter leaves half a PDF and ends with status 3 saying its disk is full (as Chromium does) or
// with 0: no PDF reaches the result folder, the HTML page stays, the run ends normally, and the error
// stream says why (the converter's status, and its own line on the full disk among prince.php's
// messages).
TEST(PdfConversion, ConverterThatLeavesHalfAPdfKeepsThePage) {
  if (!installed("php5") || !installed("php")) GTEST_SKIP() << "php5 or php-cli is not installed";
  const struct {
    int status;
    const char* why;
    const char* fromPrince;  // in prince.php's messages; empty: none expected
  } cases[] = {
      {3, "the converter ended with status 3", "No space left on device"},
      {0, "the converter's PDF is cut short: it does not end with %%EOF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    testing::RunFolder folder;
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    fs::remove(folder.root() + "bin/php5");
    fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                  fs::copy_options::overwrite_existing);
    folder.addProgram(
        "bin/chromium-headless-shell",
        std::string("#!/bin/sh\nfor a in \"$@\"; do case $a in --print-to-pdf=*) out=${a#--print-to-pdf=} ;; "
                    "esac; done\nprintf '%%PDF-1.4\\n1 0 obj\\n<< /Type /Ca' > \"$out\"\n") +
            (c.status != 0 ? "echo '[1210/1.2:ERROR:pdf.cc(9)] Write failed: No space left on device (28)' >&2\n"
                           : "") +
            "exit " + std::to_string(c.status) + "\n");
    const auto run = globalOnlyPdfRun(folder);
    ASSERT_EQ(run.status, 3) << run.output;  // its PDF is missing
    const auto [names, page] = pageAndOutputs(folder);
    EXPECT_EQ(names, (std::vector<std::string>{"HTML_Global_Matching_Results.html", "input_motifs.txt"}));
    EXPECT_NE(run.output.find("No PDF was made from " + page + " (" + c.why + "); the HTML page is kept.\n"),
              std::string::npos)
        << run.output;
    if (*c.fromPrince != '\0') {
      EXPECT_NE(run.output.find(c.fromPrince), std::string::npos) << run.output;
    }
  }
}

// The real converter on a disk that fills up: TMPDIR, where the run's private folder and so the
// converter's profile and PDF lie, on a small tmpfs. Chromium stops mid-PDF ("No space left on
// device") with status 3; the sizes from 1 MiB up are tried until one leaves part of a PDF. The page
// stays, no PDF reaches the result folder, and the error stream says why.
TEST(PdfConversion, RealConverterCutShortByAFullDiskKeepsThePage) {
  for (const char* program : {"php5", "chromium-headless-shell"})
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  for (long long size = 1 << 20; size <= 4 << 20; size += 100 << 10) {
    SCOPED_TRACE(size);
    const testing::SmallTmpfs disk(size);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    testing::RunFolder folder;
    const auto run = realConverterRun(folder, false, "TMPDIR=" + shellWord(disk.path()));
    const auto [names, page] = pageAndOutputs(folder);
    // A page kept means its PDF is missing, which the status says; a PDF made leaves no page.
    ASSERT_EQ(run.status, page.empty() ? 0 : 3) << run.output;
    if (run.output.find("may be cut short and was removed") == std::string::npos) {
      if (page.empty()) GTEST_SKIP() << "Chromium finished its PDF before a disk this small cut one short";
      continue;  // too small to begin one
    }
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("the converter ended with exit status 3; the PDF it left ("), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("No PDF was made from " + page +
                              " (the converter ended with status 3); the HTML page "
                              "is kept.\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(names, (std::vector<std::string>{"HTML_Global_Matching_Results.html", "input_motifs.txt"}));
    return;
  }
  GTEST_SKIP() << "no size of disk cut the PDF short";
}

// The word's left and right edge on the page, from pdftotext -bbox (both 0 when it is not there).
std::pair<double, double> wordEdges(const std::string& bboxPage, const std::string& word) {
  const std::string at = ">" + word + "</word>";
  const auto end = bboxPage.find(at);
  if (end == std::string::npos) return {0, 0};
  const auto begin = bboxPage.rfind("<word", end);
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::sscanf(bboxPage.c_str() + begin, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin,
              &yMin, &xMax, &yMax);
  return {xMin, xMax};
}

// The alignment lines ask for Courier New; the converter must find a monospace font for them (Liberation
// Mono on Debian), or "------BTGACGTA" over "CTATWTWTGG----" no longer lines up letter by letter.
TEST(PdfConversion, AlignmentLinesAreInAMonospaceFontAndLineUp) {
  for (const char* program : {"php5", "chromium-headless-shell", "pdftotext", "pdffonts"})
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
  testing::RunFolder folder;
  const auto run = realConverterRun(folder, false);  // the page's text is what counts here
  ASSERT_EQ(run.status, 0) << run.output;
  std::string pdfFile;
  for (const auto& name : testing::runOutputNames(folder.result()))
    if (name.ends_with(".pdf")) pdfFile = folder.result() + name;
  ASSERT_FALSE(pdfFile.empty()) << run.output;

  const std::string fonts = commandOutput("pdffonts '" + pdfFile + "'");
  EXPECT_NE(fonts.find("Mono"), std::string::npos) << fonts << "(is fonts-liberation installed?)";

  const auto layout = splitLines(commandOutput("pdftotext -layout '" + pdfFile + "' -"));
  const auto top = std::find(layout.begin(), layout.end(), "------BTGACGTA");
  ASSERT_NE(top, layout.end());
  ASSERT_NE(top + 1, layout.end());
  EXPECT_EQ(top[1], "CTATWTWTGG----");  // the next line, from the same column on
  // Each letter in the same column: the two lines of 14 letters start and end at the same place.
  const std::string boxes = commandOutput("pdftotext -bbox '" + pdfFile + "' -");
  const auto upper = wordEdges(boxes, "------BTGACGTA");
  const auto lower = wordEdges(boxes, "CTATWTWTGG----");
  EXPECT_GT(upper.second, upper.first);
  EXPECT_NEAR(upper.first, lower.first, 0.01);
  EXPECT_NEAR(upper.second, lower.second, 0.01) << "the letters are of different widths";
}

}  // namespace
}  // namespace korvelan
