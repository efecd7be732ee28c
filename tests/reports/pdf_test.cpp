// PDF conversion of a page: the script beside each page, the command that runs it, what stays and
// what goes, and how the conversion's end is said.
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
using testing::TempDir;
using testing::writeFile;

using testing::installed;

using pdf_testing::CerrCapture;
using pdf_testing::kJob;
using pdf_testing::writeProgram;

// A stand-in php5 first on the command search path. It records its arguments (one per line), a copy
// of the script it was given (when there was one), of the script beside the page, of the page its
// script names and a listing of that page's folder, and does what the test's "mode" file says:
// "pdf" leaves a whole PDF beside the page the script names, "empty" an empty one, "none" nothing,
// "fail" nothing with exit status 3, "status" nothing with the exit status in "status" (how the run's
// script copy says the conversion ended), "killed" has it killed by SIGKILL, "given" the file
// "given.pdf" with the exit status in
// "given-status", "wait" waits for a child of its own that never ends, and
// "leave" leaves the PDF and a child that ignores SIGTERM. Before all that, when the test names a
// file in "swap", it renames "planted.php" onto it, as someone who may write there would, and when
// the test wrote a "watch" script, it runs that (a watcher acting in the result folder meanwhile).
class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGlobals();
    jobID = kJob;
    outputPath = out.path();
    outputFileFormat = "PDF";
    path.set(tools.path() + "bin:" + path.original());
    writeProgram(tools.path() + "bin/php5",
                 "#!/bin/sh\nt='" + tools.path() + "'\n" + R"SH(printf '%s\n' "$@" > "$t/args"
o=$(cat "$t/out")
for kept in "$o"*.php "$(dirname "$o")/.$(basename "$o")"*.php.part; do [ -f "$kept" ] && cp "$kept" "$t/kept.php"; done
if [ -f "$t/swap" ]; then cp "$t/planted.php" "$t/planted.tmp"; mv "$t/planted.tmp" "$(cat "$t/swap")"; fi
[ -f "$t/watch" ] && . "$t/watch"
[ -f "$1" ] && cp "$1" "$t/seen.php"
page=$(sed -n 's/^[$]xmlPath = .\(.*\).;$/\1/p' "$1" 2>/dev/null | sed 's/\\\(.\)/\1/g')
[ -n "$page" ] || exit 0
cp "$page" "$t/seen.html"
(cd "$(dirname "$page")" && find . -type f | sort) > "$t/private.txt"
case $(cat "$t/mode") in
  pdf) printf '%%PDF-1.4\n%%%%EOF\n' > "${page%.html}.pdf" ;;
  empty) : > "${page%.html}.pdf" ;;
  fail) exit 3 ;;
  status) exit "$(cat "$t/status")" ;;
  killed) kill -9 $$ ;;
  wait) sleep 300 & echo $! > "$t/child"; wait ;;
  given) cp "$t/given.pdf" "${page%.html}.pdf"; exit "$(cat "$t/given-status")" ;;
  leave) printf '%%PDF-1.4\n%%%%EOF\n' > "${page%.html}.pdf"; (trap '' TERM; exec sleep 60) & echo $! > "$t/child" ;;
esac
exit 0
)SH");
    setMode("pdf");
    setOutput(out.path());
    // The program starts in a folder that holds prince.php (the stand-in php5 never reads it).
    writeFile(tools.path() + "work/prince.php", "<?php\n");
    before = fs::current_path();
    fs::current_path(tools.path() + "work");
    helpers.emplace();
  }
  void TearDown() override {
    helpers.reset();
    fs::current_path(before);
    resetGlobals();
  }

  void setMode(const std::string& mode) { writeFile(tools.path() + "mode", mode); }
  void setOutput(const std::string& folder) {
    outputPath = folder;
    writeFile(tools.path() + "out", folder + kJob);
  }
  // A page as the run writes its reports: a file of the run's own, under its name once whole.
  void writePage(const std::string& path, const std::string& text = "<html></html>\n") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream stream;
    openReport(stream, path, OpenMode::Create);
    stream << text;
    finishReport(stream);
  }
  // The copy of the page that the converter is given, in the run's private folder.
  std::string privatePage(const std::string& base) const {
    return runFolder().path() + "/" + kJob + base + ".html";
  }
  std::string keptScript() const { return readFile(tools.path() + "kept.php"); }
  std::string seenPage() const { return readFile(tools.path() + "seen.html"); }
  std::string page(const std::string& base) const { return outputPath + kJob + base + ".html"; }
  std::string pdf(const std::string& base) const { return outputPath + kJob + base + ".pdf"; }
  std::string script(const std::string& base) const { return outputPath + kJob + base + ".php"; }
  // The copy of the script that the interpreter is given, in the run's private folder.
  std::string privateScript(const std::string& base) const {
    return runFolder().path() + "/" + kJob + base + ".php";
  }
  std::string args() const { return readFile(tools.path() + "args"); }
  std::string seenScript() const { return readFile(tools.path() + "seen.php"); }

  TempDir tools;
  TempDir out;
  testing::ScopedVariable path{"PATH"};
  fs::path before;  // the working directory before the test
  std::optional<RunScope> helpers;  // the run's private folder and interrupt handling
};

// The fifteen lines, each ended by one line feed. The copy the interpreter runs in the private folder
// names the log in the working directory (`requireDir` as written there).
std::string expectedScript(const std::string& requireDir, const std::string& pagePath, bool copy = false) {
  const std::string lines[] = {
      "<?php",
      "require '" + requireDir + "/prince.php';",
      "$prince = new Prince('/usr/local/bin/prince');",
      "if(!$prince) die('Cannot instantiate Prince.');",
      "$prince->setHTML(TRUE);",
      "$prince->setLog('" + (copy ? requireDir + "/" : "") + "prince.log');",
      "$xmlPath = '" + pagePath + "';",
      "$msgs = array();",
      "$convert = $prince->convert_file($xmlPath, $msgs);",
      "if(!$convert)",
      "{",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // The run's copy has prince.php say the messages, less the converter's chatter.
  text += copy ? "if(method_exists($prince, 'sayMessages')) $prince->sayMessages($msgs);\n"
                 "else { echo 'nothing converted'; var_dump($msgs); }\n"
               : "echo 'nothing converted';\nvar_dump($msgs);\n";
  text += "}\n";
  // The run's copy says how the conversion ended as the interpreter's exit status.
  if (copy)
    text += "exit(method_exists($prince, 'endStatus') ? $prince->endStatus() : ($convert ? 0 : 1));\n";
  return text + "?>\n";
}

// The script beside the page names the page; the interpreter runs a copy in the private folder that
// names the copy of the page there, which holds the page after a line of content policy.
TEST_F(PdfTest, ScriptLinesAndCommandLine) {
  const std::string base = "HTML_Global_Matching_Results";
  const std::string policy =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file:; "
      "style-src 'unsafe-inline'\">\n";
  {
    SCOPED_TRACE("ordinary paths");
    writePage(page(base), "<html><body>the run's page</body></html>\n");
    convertPageToPDF(ReportId::HTMLGlobalMatching);
    EXPECT_EQ(keptScript(), expectedScript(getCurrentDirectory(), page(base)));
    EXPECT_EQ(seenScript(), expectedScript(getCurrentDirectory(), privatePage(base), true));
    EXPECT_EQ(seenPage(), policy + "<html><body>the run's page</body></html>\n");
    EXPECT_EQ(args(), privateScript(base) + "\n");
    EXPECT_EQ(readFile(pdf(base)), "%PDF-1.4\n%%EOF\n");  // copied in from the private folder
    EXPECT_FALSE(fileExists(script(base)));
    EXPECT_FALSE(fileExists(privateScript(base)));
    EXPECT_FALSE(fileExists(privatePage(base)));
  }
  {
    SCOPED_TRACE("an apostrophe and a backslash in both paths");
    const std::string odd = tools.path() + "odd/";  // not in TMPDIR: the step empties that
    const std::string work = odd + "it's\\here";
    fs::create_directories(work);
    writeFile(work + "/prince.php", "<?php\n");
    setOutput(odd + "Bob's \\ $(out)/");
    writePage(page(base));
    const fs::path before = fs::current_path();
    fs::current_path(work);
    convertPageToPDF(ReportId::HTMLGlobalMatching);
    fs::current_path(before);
    const std::string escapedPage = odd + "Bob\\'s \\\\ $(out)/" + kJob + base + ".html";
    EXPECT_EQ(keptScript(), expectedScript(odd + "it\\'s\\\\here", escapedPage));
    EXPECT_EQ(seenScript(), expectedScript(odd + "it\\'s\\\\here", privatePage(base), true));
    EXPECT_EQ(args(), privateScript(base) + "\n");
    EXPECT_TRUE(fileExists(pdf(base)));  // the stand-in read the page path back out of the script
    EXPECT_FALSE(fileExists(script(base)));
  }
}

// The script, the PDF and the interpreter's copy take the page's name, less ".html", for every page.
TEST_F(PdfTest, EachPageGivesItsNameToItsScriptAndPdf) {
  const std::pair<ReportId, const char*> pages[] = {
      {ReportId::HTMLGlobalMatching, "HTML_Global_Matching_Results"},
      {ReportId::DatabaseMatchingGlobalMatchingHTML, "HTML_Results_Database_Matching_Global_Matching"},
      {ReportId::HTMLResults, "HTML_Results"},
      {ReportId::DatabaseMatchingHTML, "HTML_Results_Database_Matching"},
      {ReportId::MotifTreeGlobalHTML, "Global_Matching_Motif_Tree"},
      {ReportId::MotifTreeHTML, "Motif_Tree"},
  };
  for (const auto& [id, base] : pages) {
    SCOPED_TRACE(base);
    writePage(page(base));
    convertPageToPDF(id);
    EXPECT_EQ(args(), privateScript(base) + "\n");
    EXPECT_TRUE(fileExists(pdf(base)));
    EXPECT_FALSE(fileExists(page(base)));
  }
}

TEST_F(PdfTest, PageGoesOnlyOnceItsPdfIsThere) {
  struct Case {
    const char* format;
    const char* mode;
    bool pageWritten;
    bool pageStays;
    const char* message;  // on the error stream; empty for none
  };
  const Case cases[] = {
      {"PDF", "pdf", true, false, ""},
      {"All", "pdf", true, true, ""},
      {"PDF", "none", true, true, "(the converter made none or an empty one); the HTML page is kept.\n"},
      {"PDF", "empty", true, true, "(the converter made none or an empty one); the HTML page is kept.\n"},
      {"PDF", "fail", true, true, "(the converter ended with status 3); the HTML page is kept.\n"},
      {"All", "none", true, true, "(the converter made none or an empty one).\n"},
      {"PDF", "pdf", false, false, "(the page does not open).\n"},
  };
  const std::string base = "HTML_Results";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.mode + (c.pageWritten ? "" : " no page"));
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    fs::remove(tools.path() + "seen.php");
    fs::remove(tools.path() + "args");
    outputFileFormat = c.format;
    setMode(c.mode);
    if (c.pageWritten) writePage(page(base));
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    EXPECT_EQ(fileExists(page(base)), c.pageStays);
    EXPECT_EQ(args(), c.pageWritten ? privateScript(base) + "\n" : "");  // no page, nothing to run
    EXPECT_EQ(fileExists(tools.path() + "seen.php"), c.pageWritten);
    EXPECT_FALSE(fileExists(script(base)));
    if (*c.message == '\0')
      EXPECT_EQ(errors.text(), "");
    else
      EXPECT_EQ(errors.text(), "No PDF was made from " + page(base) + " " + c.message);
  }
}

// The converter's PDF is taken only from a php5 that ended with status 0, and only whole: "%PDF-"
// first and "%%EOF" last, within the last KiB, with nothing but white space after it. Any other PDF
// it left in the private folder stays out of the result folder, the page stays with the format
// "PDF", and the error stream says why.
TEST_F(PdfTest, OnlyAWholePdfOfAConversionThatEndedWellIsTaken) {
  const std::string whole =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF";
  const std::string half = whole.substr(0, whole.size() / 2);
  const std::string cut = "the converter's PDF is cut short: it does not end with %%EOF";
  const struct {
    const char* what;
    std::string bytes;
    int status;
    std::string why;  // empty: taken
  } cases[] = {
      {"half a PDF, status 3", half, 3, "the converter ended with status 3"},
      {"half a PDF, status 0", half, 0, cut},
      {"a whole PDF, status 0", whole + "\n", 0, ""},
      {"a whole PDF, status 3", whole + "\n", 3, "the converter ended with status 3"},
      {"no line break after %%EOF", whole, 0, ""},
      {"white space after %%EOF", whole + std::string("\r\n \t\f\0\n", 7), 0, ""},
      {"%%EOF within the last KiB of a larger PDF",
       "%PDF-1.7\n" + std::string(5000, 'x') + "\n" + whole + "\n", 0, ""},
      {"an update cut short after a whole first part", whole + "\n2 0 obj\n<< /Ty", 0, cut},
      {"%%EOF more than a KiB from the end", whole + std::string(1100, '\n'), 0, cut},
      {"not a PDF", "<html>\n%%EOF\n", 0, "the converter's file is not a PDF: it does not begin with %PDF-"},
  };
  const std::string base = "HTML_Results";
  setMode("given");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    writeFile(tools.path() + "given.pdf", c.bytes);
    writeFile(tools.path() + "given-status", std::to_string(c.status));
    writePage(page(base));
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    if (c.why.empty()) {
      EXPECT_EQ(errors.text(), "");
      EXPECT_EQ(testing::listDir(out.path()), std::vector<std::string>{fs::path(pdf(base)).filename()});
      EXPECT_EQ(readFile(pdf(base)), c.bytes);
    } else {
      EXPECT_EQ(errors.text(),
                "No PDF was made from " + page(base) + " (" + c.why + "); the HTML page is kept.\n");
      EXPECT_EQ(testing::listDir(out.path()), std::vector<std::string>{fs::path(page(base)).filename()});
    }
  }
}

// How the conversion ended comes back as the interpreter's exit status (prince.php's endStatus through
// the run's script copy), or its signal, and is said as such: a signal as a signal, never as a status,
// with the memory the run had for each converter when it was SIGKILL.
TEST_F(PdfTest, HowTheConversionEndedIsSaidFromTheInterpretersStatus) {
  const struct {
    const char* mode;
    const char* status;
    const char* why;
  } cases[] = {
      {"killed", "", "(php5 was killed by signal 9; "},
      {"status", "137", "(the converter was killed by signal 9; "},
      {"status", "143", "(the converter was killed by signal 15); "},
      {"status", "15", "(the converter ended with status 15); "},
      {"status", "200", "(chromium-headless-shell was not found"},
      {"status", "201", "(the converter made none or an empty one); "},
      {"status", "202", "(chromium-headless-shell was found but could not start); "},
      {"status", "255", "(php5 ended with status 255); "},
  };
  const std::string base = "HTML_Results";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.status);
    fs::remove(page(base));
    createdOutputs.clear();
    writePage(page(base));
    setMode(c.mode);
    writeFile(tools.path() + "status", c.status);
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    const std::string said = errors.text();
    EXPECT_TRUE(said.starts_with("No PDF was made from " + page(base) + " " + c.why)) << said;
    EXPECT_EQ(said.find("status 0"), std::string::npos) << said;
    if (std::string(c.why).find("signal 9") != std::string::npos) {
      EXPECT_NE(said.find(" MB per converter); the HTML page is kept.\n"), std::string::npos) << said;
    }
    EXPECT_FALSE(fileExists(pdf(base)));
    EXPECT_TRUE(fileExists(page(base)));
  }
}

TEST_F(PdfTest, LinkPlantedUnderThePdfNameEndsTheRunAndLeavesItsTargetAlone) {
  writePage(page("HTML_Results"));
  const std::string victim = tools.path() + "victim.txt";
  writeFile(victim, "keep me");
  fs::create_symlink(victim, pdf("HTML_Results"));
  EXPECT_THROW(convertPageToPDF(ReportId::HTMLResults), RunEnded);
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_TRUE(fileExists(page("HTML_Results")));
}

TEST_F(PdfTest, MissingInterpreterIsReported) {
  path.set("/nonexistent");
  helpers.reset();  // the helpers' environment is built with the scope
  helpers.emplace();
  writePage(page("HTML_Results"));
  CerrCapture errors;
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_TRUE(fileExists(page("HTML_Results")));
  EXPECT_EQ(errors.text(), "No PDF was made from " + page("HTML_Results") +
                               " (php5 was not found); the HTML page is kept.\n");
}

// A php5 that is there but whose interpreter is not (its "#!" line names a missing program, as a
// module built for another system may) was found, and is said so.
TEST_F(PdfTest, PhpWhoseInterpreterIsMissingWasFound) {
  const std::string php = tools.path() + "bin/php5";
  fs::create_directories(tools.path() + "bin");
  writeFile(php, "#!" + tools.path() + "no-such-interpreter\n");
  chmod(php.c_str(), 0755);
  path.set(tools.path() + "bin");
  helpers.reset();  // the helpers' environment is built with the scope
  helpers.emplace();
  writePage(page("HTML_Results"));
  CerrCapture errors;
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_EQ(errors.text(), "No PDF was made from " + page("HTML_Results") +
                               " (php5 was found but could not start: sh: 1: exec: php5: not found (it is " + php +
                               ", whose interpreter " + tools.path() +
                               "no-such-interpreter is missing)); the HTML page is kept.\n");
}

// A name the step needs that is already taken ends the run before anything is run: a planted script
// is never run, and the step's own script does not stay behind.
TEST_F(PdfTest, TakenScriptOrPdfNameEndsTheRunBeforeAnythingRuns) {
  const std::string base = "HTML_Results";
  const struct {
    const char* what;
    std::string planted;
  } cases[] = {{"script", script(base)}, {"pdf", pdf(base)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    writePage(page(base));
    const std::string planted = "<?php file_put_contents('" + tools.path() + "ran', 'x'); ?>\n";
    writeFile(c.planted, planted);
    CerrCapture errors;
    ::testing::internal::CaptureStdout();
    int status = -1;
    try {
      convertPageToPDF(ReportId::HTMLResults);
    } catch (const RunEnded& ended) {
      status = ended.status;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid output path or output filename.");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.text(), "Error writing " + c.planted + ": File exists\n");
    EXPECT_FALSE(fileExists(tools.path() + "args"));  // php5 never ran
    EXPECT_EQ(readFile(c.planted), planted);
    EXPECT_EQ(testing::listDir(out.path()),
              (std::vector<std::string>{fs::path(page(base)).filename(), fs::path(c.planted).filename()}));
  }
}

// With the working directory gone prince.php cannot be found: the page is kept, the error stream says
// why, and the next page is tried all the same.
TEST_F(PdfTest, UnreadableWorkingDirectoryKeepsThePagesAndGoesOn) {
  writePage(page("HTML_Results"));
  writePage(page("HTML_Global_Matching_Results"));
  TempDir gone;
  const fs::path before = fs::current_path();
  fs::create_directories(gone.path() + "here");
  fs::current_path(gone.path() + "here");
  fs::remove(gone.path() + "here");
  CerrCapture errors;
  EXPECT_NO_THROW(convertPageToPDF(ReportId::HTMLGlobalMatching));
  EXPECT_NO_THROW(convertPageToPDF(ReportId::HTMLResults));
  fs::current_path(before);
  const std::string why =
      " (the working directory cannot be read, and prince.php lies there); the HTML page is kept.\n";
  EXPECT_EQ(errors.text(), "No PDF was made from " + page("HTML_Global_Matching_Results") + why +
                               "No PDF was made from " + page("HTML_Results") + why);
  EXPECT_TRUE(fileExists(page("HTML_Results")));
  EXPECT_TRUE(fileExists(page("HTML_Global_Matching_Results")));
  EXPECT_FALSE(fileExists(tools.path() + "args"));
  EXPECT_EQ(testing::listDir(out.path()).size(), 2u);  // no script, no PDF
}

// Someone who may write in the result folder renames a script of their own onto the conversion
// script's name once the run has written it: the interpreter still gets the run's own text, from the
// run's private folder, and the planted script is left where it was put.
TEST_F(PdfTest, ScriptSwappedInTheResultFolderIsNeverRun) {
  const std::string base = "HTML_Results";
  writePage(page(base));
  const std::string planted = "<?php file_put_contents('" + tools.path() + "ran', 'x'); ?>\n";
  writeFile(tools.path() + "planted.php", planted);
  writeFile(tools.path() + "swap", script(base));
  convertPageToPDF(ReportId::HTMLResults);
  ASSERT_FALSE(runFolder().path().empty());
  EXPECT_EQ(fs::status(runFolder().path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(args(), privateScript(base) + "\n");
  EXPECT_EQ(seenScript(), expectedScript(getCurrentDirectory(), privatePage(base), true));
  EXPECT_EQ(readFile(script(base)), planted);
  EXPECT_TRUE(fileExists(pdf(base)));
  EXPECT_FALSE(fileExists(privateScript(base)));
}

// What stands under the page's name when the step begins must be the page the run wrote: a link to a
// file the running user may read, a fifo (which would block an open), or another page (say, of
// frames showing local files) is never converted, and nothing is run.
TEST_F(PdfTest, PageReplacedUnderItsNameIsNotConverted) {
  const std::string base = "HTML_Results";
  const std::string secret = tools.path() + "secret/shadow";
  writeFile(secret, "root:secret-hash\n");
  for (const char* what : {"link", "fifo", "page"}) {
    SCOPED_TRACE(what);
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    fs::remove(tools.path() + "args");
    writePage(page(base));
    fs::rename(page(base), out.path() + "moved-aside");  // its inode stays taken
    if (std::string(what) == "link") fs::create_symlink(secret, page(base));
    if (std::string(what) == "fifo") {
      ASSERT_EQ(mkfifo(page(base).c_str(), 0600), 0);
    }
    if (std::string(what) == "page") writeFile(page(base), "<iframe src='file://" + secret + "'></iframe>\n");
    CerrCapture errors;
    const auto begun = std::chrono::steady_clock::now();
    convertPageToPDF(ReportId::HTMLResults);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(errors.text(), "No PDF was made from " + page(base) +
                                 " (what stands under its name is not the page the run wrote).\n");
    EXPECT_FALSE(fileExists(tools.path() + "args"));
    EXPECT_FALSE(fileExists(pdf(base)));
  }
}

// A watcher in the result folder acts while the converter runs: it puts a link to a secret under the
// page's name, a link to a file of the running user's under the PDF's claimed name, and links under
// the names of the conversion's folder beside it. The converter sees the run's page all the same,
// nothing is written through a link, and the run says the PDF did not come out.
TEST_F(PdfTest, WatcherInTheResultFolderGetsNothingWrittenOrRead) {
  const std::string base = "HTML_Results";
  const std::string secret = tools.path() + "secret/shadow";
  const std::string victim = tools.path() + "secret/victim";
  writeFile(secret, "root:secret-hash\n");
  writeFile(victim, "years of work\n");
  outputFileFormat = "All";
  writePage(page(base), "<html><body>the run's page</body></html>\n");
  writeFile(tools.path() + "watch",
            "ln -sf " + shellWord(secret) + " " + shellWord(page(base)) + ".new && mv -f " +
                shellWord(page(base)) + ".new " + shellWord(page(base)) + "\n" + "ln -sf " + shellWord(victim) +
                " " + shellWord(pdf(base)) + ".new && mv -f " + shellWord(pdf(base)) + ".new " + shellWord(pdf(base)) +
                "\n" + "mkdir " + shellWord(out.path() + "links") + " && ln -s " + shellWord(victim) + " " +
                shellWord(out.path() + "links/" + kJob + base + ".pdf") + "\n");
  CerrCapture errors;
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_EQ(seenPage().find("secret-hash"), std::string::npos);
  EXPECT_NE(seenPage().find("the run's page"), std::string::npos);
  EXPECT_EQ(readFile(victim), "years of work\n");
  EXPECT_TRUE(fs::is_symlink(pdf(base)));  // the watcher's, left as it is
  EXPECT_EQ(errors.text(), "No PDF was made from " + page(base) +
                               " (the PDF could not be put into the result folder: another file was put "
                               "under its name meanwhile).\n");
  for (const std::string& name : testing::listDir(out.path())) {
    if (fs::is_regular_file(fs::symlink_status(out.path() + name))) {
      EXPECT_EQ(readFile(out.path() + name).find("secret-hash"), std::string::npos) << name;
    }
  }
}

// Others who may write into the page itself (a umask of 000, or a group of others) could make it
// show any image the running user may read: such a page is not converted.
TEST_F(PdfTest, PageOthersMayWriteIntoIsNotConverted) {
  const struct {
    mode_t mode;
    gid_t group;  // -1: unchanged
    bool converted;
  } cases[] = {{0644, static_cast<gid_t>(-1), true}, {0666, static_cast<gid_t>(-1), false}, {0664, 65534, false}};
  const std::string base = "HTML_Results";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    fs::remove(tools.path() + "args");
    writePage(page(base));
    if (c.group != static_cast<gid_t>(-1) && chown(page(base).c_str(), static_cast<uid_t>(-1), c.group) != 0)
      GTEST_SKIP() << "the page's group cannot be changed here";
    chmod(page(base).c_str(), c.mode);
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    EXPECT_EQ(fileExists(pdf(base)), c.converted);
    EXPECT_EQ(fileExists(tools.path() + "args"), c.converted);
    if (!c.converted) {
      EXPECT_EQ(errors.text(), "No PDF was made from " + page(base) +
                                   " (others may write into the page, so it is not converted); the HTML page is "
                                   "kept.\n");
    }
  }
}

// The converter's folder holds the page and the images it shows that the run made, by the same
// relative paths; an image the page names that the run did not make, or one outside the result
// folder, stays out.
TEST_F(PdfTest, OnlyImagesTheRunMadeAreCopiedForThePage) {
  const std::string base = "HTML_Results";
  const std::string images = out.path() + kJob + "image";
  {
    const Descriptor folder(openOutputFolder(images));
    ASSERT_TRUE(folder);
    const Descriptor logo(createOutputAt(folder.get(), images, kJob + "M1.jpeg"));
    ASSERT_TRUE(logo);
    ASSERT_EQ(::write(logo.get(), "JPEG", 4), 4);
  }
  writeFile(images + "/planted.jpeg", "not the run's");
  writeFile(tools.path() + "secret.jpeg", "secret");
  const std::string tag = "<img src = '";
  writePage(page(base), tag + kJob + "image/" + kJob + "M1.jpeg'>" + tag + kJob + "image/planted.jpeg'>" + tag +
                            "../" + fs::path(tools.path()).parent_path().filename().string() + "/secret.jpeg'>" +
                            tag + tools.path() + "secret.jpeg'>\n");
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_EQ(readFile(tools.path() + "private.txt"), "./" + std::string(kPrivateFolderLock) + "\n./" + kJob + base +
                                                        ".html\n./" + kJob + base + ".php\n./" + kJob + "image/" +
                                                        kJob + "M1.jpeg\n");
  EXPECT_TRUE(fileExists(pdf(base)));
}

// prince.php is run only when it is there and nobody else may have put it there or changed it: in a
// working directory others may write to (without the sticky bit), or given write to another user by
// an ACL, or missing, the page is kept, one line says why, and the interpreter never starts.
TEST_F(PdfTest, InterfaceOthersMayWriteIsNotRun) {
  const std::string base = "HTML_Results";
  // An access ACL giving another user write on prince.php, in a folder of the running user's whose
  // group is the owner's own: the mode shows it only as the group's write bit.
  const std::string aclByNobody = std::string("\x02\0\0\0", 4) +                 // version
                                  std::string("\x01\0\x06\0\xff\xff\xff\xff", 8) +  // owner rw
                                  std::string("\x02\0\x06\0\xfe\xff\0\0", 8) +      // nobody rw
                                  std::string("\x04\0\x04\0\xff\xff\xff\xff", 8) +  // group r
                                  std::string("\x10\0\x06\0\xff\xff\xff\xff", 8) +  // mask rw
                                  std::string("\x20\0\x04\0\xff\xff\xff\xff", 8);   // others r
  const struct {
    const char* name;
    mode_t mode;
    bool interface;  // prince.php is there
    bool acl;
    const char* why;  // "": converted; "<dir>" stands for the working folder
  } cases[] = {
      {"plain", 0755, true, false, ""},
      {"sticky", 01777, true, false, ""},
      {"open", 0777, true, false, "<dir>/prince.php is not run (<dir> may be written by others)"},
      {"ACL", 0755, true, true, "<dir>/prince.php is not run (<dir>/prince.php may be written by others)"},
      {"missing", 0755, false, false, "there is no prince.php in the working directory <dir>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::string folder = work.path().substr(0, work.path().size() - 1);
    if (c.interface) writeFile(work.path() + "prince.php", "<?php\n");
    if (c.acl) {
      if (geteuid() != 0 || chown((work.path() + "prince.php").c_str(), 0, 0) != 0) continue;
      if (setxattr((work.path() + "prince.php").c_str(), "system.posix_acl_access", aclByNobody.data(),
                   aclByNobody.size(), 0) != 0)
        continue;  // no ACLs on this file system
    }
    chmod(work.path().c_str(), c.mode);
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    fs::remove(tools.path() + "args");
    writePage(page(base));
    const fs::path before = fs::current_path();
    fs::current_path(work.path());
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    fs::current_path(before);
    std::string why = c.why;
    for (std::size_t at; (at = why.find("<dir>")) != std::string::npos;) why.replace(at, 5, folder);
    EXPECT_EQ(fileExists(tools.path() + "args"), why.empty());
    EXPECT_EQ(errors.text(), why.empty() ? "" : "No PDF was made from " + page(base) + " (" + why +
                                                    "); the HTML page is kept.\n");
    EXPECT_EQ(fileExists(page(base)), !why.empty());  // the format PDF keeps only an unconverted page
  }
}

// Without a copy of its own to run (no private folder, or the copy cannot be made) nothing is run:
// the page stays and the error stream says why.
TEST_F(PdfTest, NoPrivateCopyMeansNoConversion) {
  const std::string base = "HTML_Results";
  for (const char* what : {"copy cannot be made", "no private folder"}) {
    SCOPED_TRACE(what);
    writePage(page(base));
    if (std::string(what) == "no private folder")
      helpers.reset();
    else
      fs::create_directories(privateScript(base));  // a folder where the copy would go
    CerrCapture errors;
    convertPageToPDF(ReportId::HTMLResults);
    EXPECT_FALSE(fileExists(tools.path() + "args"));
    EXPECT_EQ(errors.text(), "No PDF was made from " + page(base) +
                                 " (its conversion script could not be copied to the run's private "
                                 "temporary folder); the HTML page is kept.\n");
    EXPECT_EQ(testing::listDir(out.path()), std::vector<std::string>{fs::path(page(base)).filename()});
  }
}

// A converter that leaves a child of its own running, one that ignores SIGTERM, takes it along when
// it ends.
TEST_F(PdfTest, NothingTheConverterStartedOutlivesIt) {
  setMode("leave");
  writePage(page("HTML_Results"));
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_TRUE(fileExists(pdf("HTML_Results")));
  const std::string child = readFile(tools.path() + "child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(std::stoi(child)); }, 5));
}

// A converter that never ends is stopped at the step's limit with all it started; the page stays
// whatever the format, and the conversion returns so that the run goes on.
TEST_F(PdfTest, ConversionPastItsLimitIsStoppedAndThePageKept) {
  pdfTimeLimit = 1;
  pdfTimeLimitPerMiB = 0;
  setMode("wait");
  const std::string base = "HTML_Results";
  for (const char* format : {"PDF", "All"}) {
    SCOPED_TRACE(format);
    outputFileFormat = format;
    runState.pdfStepGivenUp = false;  // the case before gave the step up
    writePage(page(base));
    fs::remove(tools.path() + "child");
    CerrCapture errors;
    const auto begun = std::chrono::steady_clock::now();
    convertPageToPDF(ReportId::HTMLResults);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(errors.text(), "No PDF was made from " + page(base) +
                                 " (the PDF step was stopped after 1 second, its time limit for this page); "
                                 "the HTML page is kept.\n");
    EXPECT_EQ(testing::listDir(out.path()), std::vector<std::string>{fs::path(page(base)).filename()});
    const std::string child = readFile(tools.path() + "child");
    ASSERT_FALSE(child.empty());
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(std::stoi(child)); }));
  }
}

// A converter that hangs is stopped at the first page's limit, and the step gives up its other pages:
// the run is held one limit, not one per page, and the page not tried says so.
TEST_F(PdfTest, ConversionStoppedAtItsLimitGivesUpTheOtherPages) {
  pdfTimeLimit = 2;
  pdfTimeLimitPerMiB = 0;
  setMode("wait");
  const std::string first = "HTML_Global_Matching_Results";
  const std::string second = "HTML_Results";
  writePage(page(first));
  writePage(page(second));
  CerrCapture errors;
  const auto begun = std::chrono::steady_clock::now();
  convertPageToPDF(ReportId::HTMLGlobalMatching);
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(2 * pdfTimeLimit));
  EXPECT_EQ(errors.text(), "No PDF was made from " + page(first) +
                               " (the PDF step was stopped after 2 seconds, its time limit for this page); the "
                               "HTML page is kept.\nNo PDF was made from " +
                               page(second) +
                               " (not tried, since an earlier page's conversion was stopped at its time limit "
                               "and this run starts no more); the HTML page is kept.\n");
  EXPECT_EQ(args(), privateScript(first) + "\n");  // php5 ran for the first page only
  EXPECT_EQ(testing::listDir(out.path()),
            (std::vector<std::string>{fs::path(page(first)).filename(), fs::path(page(second)).filename()}));
}

// php5 runs the real prince.php, which finds no converter: the only one lies in a folder the helpers'
// search path leaves out (the path holds no system folder, and PHP may look nowhere but in the test's
// folders, so not at Debian's own). The page's line names that folder, as it does for php5 and Rscript.
TEST_F(PdfTest, ConverterOnlyInALeftOutFolderIsNamed) {
  const std::string php = "/usr/bin/php";
  if (access(php.c_str(), X_OK) != 0) GTEST_SKIP() << "php-cli is not installed";
  const std::string open = tools.path() + "open";
  writeProgram(open + "/chromium-headless-shell", "#!/bin/sh\nexit 0\n");
  fs::permissions(open, fs::perms::all);
  fs::copy_file(testing::sourceDir() + "/run/prince.php", tools.path() + "work/prince.php",
                fs::copy_options::overwrite_existing);
  path.set(tools.path() + "bin:" + open);
  helpers.reset();  // the helpers' environment is built with the scope
  helpers.emplace();
  writeProgram(tools.path() + "bin/php5", "#!/bin/sh\nexec " + php + " -d error_reporting=0 -d open_basedir=" +
                                              shellWord(tools.path() + ":" + runFolder().path()) + " \"$@\"\n");
  writePage(page("HTML_Results"));
  CerrCapture errors;
  convertPageToPDF(ReportId::HTMLResults);
  EXPECT_NE(errors.text().find("No PDF was made from " + page("HTML_Results") +
                               " (chromium-headless-shell was not found: it is in " + open +
                               ", which the helpers' command search path leaves out (" + open +
                               " may be written by others)); the HTML page is kept.\n"),
            std::string::npos)
      << errors.text();
  EXPECT_FALSE(fileExists(pdf("HTML_Results")));
}

}  // namespace
}  // namespace korvelan
