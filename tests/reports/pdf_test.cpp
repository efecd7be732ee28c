// PDF conversion: the script beside each page, the command that runs it, what stays and what goes,
// the converter interface in run/prince.php, and one real conversion.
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
#include "support/test_support.h"
#include "system/files.h"
#include "system/helper_environment.h"
#include "system/private_folder.h"
#include "system/report_io.h"
#include "system/run_end.h"
#include "system/shell.h"
#include "system/write_all.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::splitLines;
using testing::TempDir;
using testing::writeFile;

const std::string kJob = "J_2026-12-10_4321_";

using testing::commandOutput;
using testing::installed;

void writeProgram(const std::string& path, const std::string& script) {
  writeFile(path, script);
  fs::permissions(path, fs::perms::owner_all);
}

// Collects what is written to std::cerr while it lives.
class CerrCapture {
 public:
  CerrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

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
  std::optional<HelperScope> helpers;  // the run's private folder and interrupt handling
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
      "echo 'nothing converted';",
      "var_dump($msgs);",
      "}",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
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

// run/prince.php through php-cli, against a stand-in converter that records its arguments, prints
// lines in the converter's log form and leaves what the "mode" file beside it says.
class PrinceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("php")) GTEST_SKIP() << "php-cli is not installed";
    writeFile(dir.path() + "driver.php",
              "<?php\n"
              "require $argv[1];\n"
              "$p = new Prince($argv[2]);\n"
              "$p->setHTML(TRUE);\n"
              "$p->setLog($argv[4]);\n"
              "$msgs = array('left over');\n"
              "$ok = $p->convert_file($argv[3], $msgs);\n"
              "echo $ok ? \"true\\n\" : \"false\\n\";\n"
              "foreach ($msgs as $m) echo $m[0], '|', $m[1], '|', $m[2], \"\\n\";\n");
    const std::string converter = "#!/bin/sh\nd='" + dir.path() + "'\n" + R"SH(printf '%s\n' "$@" > "$d/args"
for a in "$@"; do
  case $a in
    --print-to-pdf=*) out=${a#--print-to-pdf=} ;;
    --user-data-dir=*) echo "${a#--user-data-dir=}" > "$d/profile" ;;
  esac
done
stat -c %a "$(dirname "$out")" > "$d/folder-mode"
echo '[1210/140802.734470:ERROR:dbus/bus.cc:405] Failed to connect' >&2
echo '[5:7:1210/1.2:WARNING:render(12)] slow font' >&2
echo '[1210/1.3:INFO:page.cc:9] loaded' >&2
echo '12 bytes written to file'
case $(cat "$d/mode") in
  pdf) printf '%%PDF-1.4 ok\n' > "$out" ;;
  empty) : > "$out" ;;
  none) exit 2 ;;
  cut) printf '%%PDF-1.4 ha' > "$out"; exit 3 ;;
  whole-failed) printf '%%PDF-1.4 ok\n%%%%EOF\n' > "$out"; exit 3 ;;
  killed) printf '%%PDF-1.4 ha' > "$out"; kill -9 $$ ;;
  cannot) exit 127 ;;
esac
)SH";
    writeProgram(dir.path() + "converter", converter);
    writeProgram(dir.path() + "bin/chromium-headless-shell", converter);
    pagePath = dir.path() + "it's a page/J_x_HTML_Results.html";
    writeFile(pagePath, "<html><body>hello</body></html>\n");
  }

  // The conversion's result line and messages, one "kind|location|text" line each.
  std::vector<std::string> convert(const std::string& mode, const std::string& converter) {
    writeFile(dir.path() + "mode", mode);
    auto word = [](const std::string& s) { return "'" + s + "'"; };
    return splitLines(commandOutput("PATH='" + dir.path() + "bin':\"$PATH\" php " +
                                    word(dir.path() + "driver.php") + " " +
                                    word(testing::sourceDir() + "/run/prince.php") + " " + word(converter) +
                                    " \"" + pagePath + "\" " + word(dir.path() + "prince.log") + " 2>&1"));
  }
  std::string pdfPath() const { return dir.path() + "it's a page/J_x_HTML_Results.pdf"; }

  // The converter was told to print into a private folder beside the PDF (the argument after
  // `flag`, or the one that begins with it), of mode 0700 while it ran, and gone afterwards.
  void expectPrivateOutput(const std::vector<std::string>& args, const std::string& flag) {
    std::string printed;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (flag.back() == '=' && args[i].starts_with(flag)) printed = args[i].substr(flag.size());
      if (flag.back() != '=' && args[i] == flag && i + 1 < args.size()) printed = args[i + 1];
    }
    const fs::path folder = fs::path(printed).parent_path();
    EXPECT_EQ(fs::path(printed).filename(), "J_x_HTML_Results.pdf");
    EXPECT_EQ(folder.parent_path(), fs::path(pdfPath()).parent_path());
    const std::string name = folder.filename().string();
    EXPECT_TRUE(name.starts_with(".J_x_HTML_Results.pdf-") && name.size() == 22 + 16) << name;
    EXPECT_EQ(readFile(dir.path() + "folder-mode"), "700\n");
    EXPECT_FALSE(fileExists(folder.string()));
  }

  TempDir dir;
  std::string pagePath;
};

TEST_F(PrinceTest, ConvertsBesideThePageAndReportsMessages) {
  const auto lines = convert("pdf", dir.path() + "converter");
  EXPECT_EQ(lines, (std::vector<std::string>{"true", "err|dbus/bus.cc:405|Failed to connect",
                                             "wrn|render(12)|slow font", "inf|page.cc:9|loaded",
                                             "inf||12 bytes written to file"}));
  EXPECT_EQ(readFile(pdfPath()), "%PDF-1.4 ok\n");

  const auto args = splitLines(readFile(dir.path() + "args"));
  ASSERT_FALSE(args.empty());
  for (const char* flag : {"--headless", "--no-sandbox", "--no-pdf-header-footer", "--disable-pdf-tagging",
                           "--disable-background-networking", "--disable-component-update", "--no-first-run",
                           "--disable-sync", "--disable-gpu"})
    EXPECT_NE(std::find(args.begin(), args.end(), flag), args.end()) << flag;
  expectPrivateOutput(args, "--print-to-pdf=");
  EXPECT_EQ(args.back(), "file://" + dir.path() + "it%27s%20a%20page/J_x_HTML_Results.html");
  // A fresh profile for the conversion, gone afterwards.
  const std::string profile = readFile(dir.path() + "profile");
  EXPECT_FALSE(profile.empty());
  EXPECT_FALSE(fileExists(profile.substr(0, profile.size() - 1)));
}

TEST_F(PrinceTest, FailuresReturnFalseAndEveryConversionIsLogged) {
  writeFile(pdfPath(), "stale");
  auto lines = convert("none", dir.path() + "converter");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "false");
  EXPECT_EQ(lines.back(), "err|" + pdfPath() + "|no PDF was made (converter exit status 2)");
  EXPECT_FALSE(fileExists(pdfPath()));  // an earlier PDF does not pass for this conversion

  lines = convert("empty", dir.path() + "converter");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "false");
  EXPECT_EQ(lines.back(), "err|" + pdfPath() + "|the converter wrote an empty PDF; it was removed");
  EXPECT_FALSE(fileExists(pdfPath()));

  fs::remove(pagePath);
  lines = convert("pdf", dir.path() + "converter");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "false", "err|" + pagePath + "|the page does not exist or cannot be read"}));

  const std::string log = readFile(dir.path() + "prince.log");
  const auto logLines = splitLines(log);
  int conversions = 0;
  for (const auto& line : logLines)
    conversions += line.find(" converting " + pagePath + " to " + pdfPath()) != std::string::npos;
  EXPECT_EQ(conversions, 3);
  EXPECT_NE(log.find("\nerr: dbus/bus.cc:405: Failed to connect\n"), std::string::npos);
  EXPECT_NE(log.find("\nerr: " + pdfPath() + ": no PDF was made (converter exit status 2)\n"),
            std::string::npos);
  ASSERT_FALSE(logLines.empty());
  EXPECT_NE(logLines.back().find(" finished: failure"), std::string::npos);
}

// A converter that ends with a status other than 0 has not converted the page, whatever it left
// (Chromium on a full disk leaves part of the PDF and ends with status 3): the conversion returns
// false, the file goes with the private folder, a PDF of an earlier conversion goes too, and the
// message gives the status.
TEST_F(PrinceTest, ConverterThatFailsLeavesNoPdfWhateverItWrote) {
  const struct {
    const char* mode;
    const char* size;
  } cases[] = {{"cut", "11"}, {"whole-failed", "18"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    writeFile(pdfPath(), "%PDF-1.4 earlier\n%%EOF\n");
    const auto lines = convert(c.mode, dir.path() + "converter");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "false");
    EXPECT_EQ(lines.back(), "err|" + pdfPath() +
                                "|the converter ended with exit status 3; the PDF it left (" + c.size +
                                " bytes) may be cut short and was removed");
    EXPECT_EQ(testing::listDir(fs::path(pagePath).parent_path().string()),
              std::vector<std::string>{fs::path(pagePath).filename()});
    expectPrivateOutput(splitLines(readFile(dir.path() + "args")), "--print-to-pdf=");
  }
}

// endStatus says how the last conversion ended, for the exit status of the run's script copy: the
// converter's own status, 128 + the signal that killed it, or a code of prince.php's own.
TEST_F(PrinceTest, EndStatusSaysHowTheConversionEnded) {
  writeFile(dir.path() + "end.php",
            "<?php\nrequire $argv[1];\n$p = new Prince($argv[2]);\n"
            "$p->convert_file($argv[3], $msgs);\necho $p->endStatus(), \"\\n\";\n");
  const auto endOf = [&](const std::string& mode, const std::string& converter, const std::string& page) {
    writeFile(dir.path() + "mode", mode);
    return commandOutput("PATH=/usr/bin:/bin php " + shellWord(dir.path() + "end.php") + " " +
                         shellWord(testing::sourceDir() + "/run/prince.php") + " " + shellWord(converter) +
                         " " + shellWord(page) + " 2>&1");
  };
  const std::string converter = dir.path() + "converter";
  EXPECT_EQ(endOf("pdf", converter, pagePath), "0\n");
  EXPECT_EQ(endOf("none", converter, pagePath), "2\n");
  EXPECT_EQ(endOf("cut", converter, pagePath), "3\n");
  EXPECT_EQ(endOf("killed", converter, pagePath), "137\n");
  EXPECT_EQ(endOf("empty", converter, pagePath), "201\n");
  EXPECT_EQ(endOf("cannot", converter, pagePath), "202\n");
  EXPECT_EQ(endOf("pdf", converter, dir.path() + "no such page.html"), "203\n");
  if (!installed("chromium-headless-shell")) {  // none on the search path, and none named
    EXPECT_EQ(endOf("pdf", "", pagePath), "200\n");
  }
  EXPECT_FALSE(fileExists(pdfPath()));
}

TEST_F(PrinceTest, ConverterThatIsNotExecutableGivesWayToOurs) {
  // The stand-in chromium-headless-shell on the search path takes over.
  for (const std::string& named : {dir.path() + "no-such-prince", dir.path() + "mode"}) {
    SCOPED_TRACE(named);
    fs::remove(pdfPath());
    const auto lines = convert("pdf", named);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "true");
    EXPECT_EQ(readFile(pdfPath()), "%PDF-1.4 ok\n");
  }
}

// The log lies in the working directory, which others may share: a link or another user's file put
// under its name is never appended to; the log of the interface's own is.
TEST_F(PrinceTest, LogIsNeverWrittenThroughALinkOrIntoAnotherFile) {
  const std::string log = dir.path() + "prince.log";
  const std::string victim = dir.path() + "victim.txt";
  for (const char* what : {"link", "another user's file", "own log"}) {
    SCOPED_TRACE(what);
    writeFile(victim, "years of work\n");
    fs::remove(log);
    if (std::string(what) == "link") fs::create_symlink(victim, log);
    if (std::string(what) == "another user's file") {
      writeFile(log, "theirs\n");
      if (chown(log.c_str(), 65534, 65534) != 0) continue;  // not root: no other user's file to make
    }
    if (std::string(what) == "own log") writeFile(log, "earlier\n");
    const auto lines = convert("pdf", dir.path() + "converter");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "true");
    EXPECT_EQ(readFile(victim), "years of work\n");
    const std::string text = readFile(log);
    if (std::string(what) == "own log") {
      EXPECT_TRUE(text.starts_with("earlier\n")) << text;
      EXPECT_NE(text.find(" finished: success\n"), std::string::npos) << text;
    } else if (std::string(what) == "another user's file") {
      EXPECT_EQ(text, "theirs\n");
    }
  }
}

// Whatever stands under the PDF's name (a link planted there, say) is replaced by the finished PDF,
// never written through.
TEST_F(PrinceTest, FinishedPdfReplacesALinkUnderItsNameWithoutWritingThroughIt) {
  const std::string victim = dir.path() + "victim.txt";
  writeFile(victim, "keep me");
  fs::create_symlink(victim, pdfPath());
  const auto lines = convert("pdf", dir.path() + "converter");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "true");
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(pdfPath()));
  EXPECT_EQ(readFile(pdfPath()), "%PDF-1.4 ok\n");
  expectPrivateOutput(splitLines(readFile(dir.path() + "args")), "--print-to-pdf=");
}

// A program called prince is called in its own form, "prince INPUT -o OUTPUT", and its console lines
// become messages; any other program named by the constructor gets the other command line.
TEST_F(PrinceTest, ProgramCalledPrinceGetsItsOwnCommandLine) {
  writeProgram(dir.path() + "bin/prince",
               "#!/bin/sh\nd='" + dir.path() + "'\n" + R"SH(printf '%s\n' "$@" > "$d/args"
stat -c %a "$(dirname "$3")" > "$d/folder-mode"
echo 'prince: warning: no font for U+2022'
echo "prince: $1:3: error: bad tag" >&2
echo 'done'
printf '%%PDF-1.4 prince\n' > "$3"
)SH");
  const auto lines = convert("pdf", dir.path() + "bin/prince");
  EXPECT_EQ(lines, (std::vector<std::string>{"true", "wrn||no font for U+2022",
                                             "err|" + pagePath + ":3|bad tag", "inf||done"}));
  EXPECT_EQ(readFile(pdfPath()), "%PDF-1.4 prince\n");
  const auto args = splitLines(readFile(dir.path() + "args"));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], pagePath);
  EXPECT_EQ(args[1], "-o");
  expectPrivateOutput(args, "-o");
}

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
  std::optional<HelperScope> helpers;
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
    ASSERT_EQ(run.status, 3) << run.output;  // its PDF is missing
    const auto [names, page] = pageAndOutputs(folder);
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
