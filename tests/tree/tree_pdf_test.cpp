// The tree pages' conversion, and a tree page through the real converter: with format "PDF" the page
// becomes a PDF showing the tree, and the HTML page goes only once that PDF is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "reports/framing.h"
#include "reports/pdf.h"
#include "helpers/helper_environment.h"
#include "helpers/run_scope.h"
#include "tree/tree.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

// With no page there, the conversion of a tree page writes nothing and names the page it looked for.
TEST(TreePdf, EachTreePageIsLookedForUnderItsOwnName) {
  const std::pair<ReportId, const char*> pages[] = {
      {ReportId::MotifTreeHTML, "Motif_Tree.html"},
      {ReportId::MotifTreeGlobalHTML, "Global_Matching_Motif_Tree.html"},
  };
  resetGlobals();
  testing::TempDir dir;
  outputPath = dir.path();
  jobID = "J_x_";
  for (const auto& [id, page] : pages) {
    SCOPED_TRACE(page);
    ::testing::internal::CaptureStderr();
    convertPageToPDF(id);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "No PDF was made from " + dir.path() + "J_x_" + page + " (the page does not open).\n");
    EXPECT_TRUE(testing::listDir(dir.path()).empty());
  }
  resetGlobals();
}

TEST(TreePdf, RealConverterTurnsTheTreePageIntoAPdf) {
  for (const char* program : {"php5", "chromium-headless-shell", "pdftotext", "pdfimages", "Rscript"})
    if (!testing::installed(program)) GTEST_SKIP() << program << " is not installed";
  testing::RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  fs::remove(folder.root() + "bin/php5");  // the real interpreter, converter and R
  fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                fs::copy_options::overwrite_existing);
  testing::Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.type = "Global-Only";
  answers.format = "PDF";
  answers.tree = "Y";
  const auto run = testing::runProgram(testing::dialogueInput(folder, answers), folder.root());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("No PDF"), std::string::npos) << run.output;

  std::vector<std::string> names;
  std::string treePdf;
  for (const auto& name : testing::runOutputNames(folder.result())) {
    names.push_back(testing::withoutJob(name));
    if (name.ends_with("Global_Matching_Motif_Tree.pdf")) treePdf = folder.result() + name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Global_Matching_Distance_Matrix.csv", "Global_Matching_Motif_Tree.pdf",
                                             "Global_Matching_Motif_Tree.png", "Global_Matching_Plot_File.R",
                                             "HTML_Global_Matching_Results.pdf", "input_motifs.txt"}));
  ASSERT_FALSE(treePdf.empty());
  const std::string text = testing::commandOutput("pdftotext '" + treePdf + "' -");
  EXPECT_NE(text.find("Motif Tree for Global Significant Motifs and Their Best Matches"), std::string::npos)
      << text;
  // The tree image reaches the PDF through its path relative to the page.
  const std::string images = testing::commandOutput("pdfimages -list '" + treePdf + "'");
  EXPECT_GE(testing::splitLines(images).size(), 3u) << images;
}


// A tree of 240 motifs (an image 2,444 pixels tall) through the real R and converter: the PDF prints
// it in pieces on pages of their own, each a window on the one image the PDF holds.
TEST(TreePdf, TallTreeIsPrintedOnSeveralPagesFromOneImage) {
  for (const char* program : {"php5", "chromium-headless-shell", "pdfinfo", "pdfimages", "Rscript"})
    if (!testing::installed(program)) GTEST_SKIP() << program << " is not installed";
  resetGlobals();
  testing::TempDir dir;
  testing::Answers answers;
  answers.files = {"a.txt", "b.txt"};
  answers.tree = "Y";
  answers.format = "PDF";
  testing::applyAnswers(answers);
  jobID = "J_TEST_";
  outputPath = dir.path() + "result/";
  fs::create_directories(outputPath);
  reportPath(ReportId::MotifTreeHTML) = outputPath + jobID + "Motif_Tree.html";
  fs::copy_file(testing::sourceDir() + "/run/prince.php", dir.path() + "prince.php");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    RunScope scope;
    const std::size_t n = 240;
    distanceMatrix = {.filled = true, .labels = {}, .cells = std::vector<double>(n * n, 0.0)};
    for (std::size_t i = 0; i < n; ++i) {
      distanceMatrix.labels.push_back("MOTIF_" + std::to_string(i));
      for (std::size_t j = 0; j < n; ++j)
        if (i != j) distanceMatrix.at(i, j) = 1.0 + static_cast<double>((i * 7 + j * 7) % 97) / 10.0;
    }
    getMotifCluster();
    writeReportHeader(ReportId::MotifTreeHTML);
    writeMotifTreeHTMLOrPDF();
    writeReportFooter(ReportId::MotifTreeHTML);
    ::testing::internal::CaptureStderr();
    convertPageToPDF(ReportId::MotifTreeHTML);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  fs::current_path(before);
  const std::string pdf = outputPath + jobID + "Motif_Tree.pdf";
  ASSERT_TRUE(testing::fileExists(pdf));
  const std::string info = testing::commandOutput("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_GE(std::stoi(info.substr(at + 6)), 3) << info;  // three pieces of at most 85 label lines
  // "page num type width height color comp bpc enc interp object ID ...": the tree's one image, on
  // three pages or more (the title's shadow is an image too).
  std::set<std::string> objects, pages;
  const std::vector<std::string> lines = testing::splitLines(testing::commandOutput("pdfimages -list '" + pdf + "'"));
  ASSERT_GE(lines.size(), 5u);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string page, num, type, width, height, colour, comp, bpc, enc, interp, object;
    fields >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc >> interp >> object;
    if (width + "x" + height != "700x2444") continue;
    objects.insert(object);
    pages.insert(page);
  }
  EXPECT_EQ(objects.size(), 1u);
  EXPECT_GE(pages.size(), 3u);
  resetGlobals();
}

}  // namespace
}  // namespace korvelan
