// The converter interface in run/prince.php, through php-cli: the command line, the log, the PDF it
// leaves, and the end codes the run's scripts exit with.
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

using pdf_testing::writeProgram;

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

}  // namespace
}  // namespace korvelan
