#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "outputs/run_end.h"
#include "reports/framing.h"
#include "reports/logos.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::splitLines;
using testing::TempDir;
using testing::writeFile;

const std::string kJob = "J_2026-12-10_4321_";

const char* const kPlainOptions =
    " --format jpeg --sequence-type dna --units bits --composition none --first-index 1 --size medium "
    "--stacks-per-line 80 --show-xaxis YES --show-yaxis YES --ticmarks 1.0 --errorbars NO --stack-width 20 "
    "--resolution 96 --scale-width yes --color-scheme classic --color green A 'Adenine' --color blue C "
    "'Cytosine' --color orange G 'Guanine' --color red T 'Thymine' < ";
const char* const kRevCompOptions =
    " --format jpeg --sequence-type dna --units bits --composition none --first-index 1 --revcomp --size medium "
    "--stacks-per-line 80 --show-xaxis YES --show-yaxis YES --ticmarks 1.0 --errorbars NO --stack-width 20 "
    "--resolution 96 --scale-width yes --color-scheme classic --color green A 'Adenine' --color blue C "
    "'Cytosine' --color orange G 'Guanine' --color red T 'Thymine' < ";

// The arguments the logo program receives, one per line, after the shell has split the command.
std::string expectedArguments(bool revComp) {
  std::string args = "--format\njpeg\n--sequence-type\ndna\n--units\nbits\n--composition\nnone\n--first-index\n1\n";
  if (revComp) args += "--revcomp\n";
  args +=
      "--size\nmedium\n--stacks-per-line\n80\n--show-xaxis\nYES\n--show-yaxis\nYES\n--ticmarks\n1.0\n"
      "--errorbars\nNO\n--stack-width\n20\n--resolution\n96\n--scale-width\nyes\n--color-scheme\nclassic\n"
      "--color\ngreen\nA\nAdenine\n--color\nblue\nC\nCytosine\n--color\norange\nG\nGuanine\n--color\nred\nT\n"
      "Thymine\n";
  return args;
}

data motif(std::int64_t id, motifMatrix matrix) {
  data m;
  m.motifID = id;
  m.matrix = std::move(matrix);
  return m;
}

// A tool root with a stand-in logo program that records each call (arguments and standard input) in
// the log folder, appends the image's name to a sequence log, and writes a small fake image.
class LogoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGlobals();
    jobID = kJob;
    outputFileFormat = "HTML";
    useRoot(dir.path());
  }
  void TearDown() override {
    resetGlobals();
  }

  void useRoot(const std::string& root) {
    inputPath = root + "motifs/";
    toolRootPath = root;
    outputPath = root + "result/";
    std::filesystem::create_directories(outputPath);
    writeFile(root + "weblogo-3.4/weblogo",
              "#!/bin/bash\n"
              "image=$(readlink /proc/$$/fd/1)\n"
              "name=$(basename \"$image\")\n"
              "name=${name#.}\n"
              "name=${name%.part}\n"  // the hidden name the image is drawn under
              "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf -- '--stdin--\\n'; cat; } > '" +
                  logs.path() + "'\"$name.call\"\n"
                  "printf '%s\\n' \"$name\" >> '" + logs.path() + "sequence'\n"
                  "printf 'JPEG of %s\\n' \"$name\"\n");
    chmod((root + "weblogo-3.4/weblogo").c_str(), 0755);
  }
  std::string logoFolder() const { return outputPath + kJob + "image/"; }
  std::string call(const std::string& image) const { return readFile(logs.path() + image + ".call"); }
  std::vector<std::string> sequence() const { return splitLines(readFile(logs.path() + "sequence")); }

  TempDir dir;
  TempDir logs;
};

// The command execs the logo program on the input file; its standard output is the image, which the
// run hands it.
TEST_F(LogoTest, CommandLinesAreExact) {
  toolRootPath = "/opt/tool/";
  const std::string in = "/tmp/korvelan-x/korvelan-logo-input-y/" + kJob + "M7.txt";
  EXPECT_EQ(logoCommand(in, false), "exec /opt/tool/weblogo-3.4/weblogo" + std::string(kPlainOptions) + in);
  EXPECT_EQ(logoCommand(in, true), "exec /opt/tool/weblogo-3.4/weblogo" + std::string(kRevCompOptions) + in);

  // Paths with blanks or shell characters are quoted as single words; the options stay as they are.
  toolRootPath = "/my tools/it's $HOME/";
  EXPECT_EQ(logoCommand("/r d/in;1.txt", true),
            "exec '/my tools/it'\\''s $HOME/weblogo-3.4/weblogo'" + std::string(kRevCompOptions) + "'/r d/in;1.txt'");
}

TEST_F(LogoTest, ImageTagsPointIntoTheLogoFolder) {
  EXPECT_EQ(logoImageTag('M', 12, false),
            "<img src = '" + kJob + "image/" + kJob +
                "M12.jpeg'name = 'Image12' align = 'left' width = '350' height = '100' border = '0'> ");
  EXPECT_EQ(logoImageTag('D', 7, true),
            "<img src = '" + kJob + "image/" + kJob +
                "D7RevComp.jpeg'name = 'ImageRevComp7' align = 'left' width = '350' height = '100' border = '0'> ");
}

TEST_F(LogoTest, EveryMotifGetsTwoImagesAndItsInputFileGoes) {
  Datasets = {
      motif(1, {{0.5, 0, 0.5, 0}, {1, 0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3, 0}}),
      motif(2, {{0.0001, 0.00001, 0.123456789, 0.876533211}}),
      motif(3, {}),  // no rows: the header line alone, and both commands still run
  };
  const std::string inputs[] = {
      "PO A C G T \n1 0.5 0 0.5 0 \n2 1 0 0 0 \n3 0.333333 0.333333 0.333333 0 \n",
      "PO A C G T \n1 0.0001 1e-05 0.123457 0.876533 \n",
      "PO A C G T \n",
  };
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    numThread = threads;
    std::filesystem::remove_all(logoFolder());
    std::filesystem::remove(logs.path() + "sequence");

    writeMotif();

    std::vector<std::string> expected;
    for (int k = 1; k <= 3; ++k) {
      const std::string base = kJob + "M" + std::to_string(k);
      expected.push_back(base + "RevComp.jpeg");
      expected.push_back(base + ".jpeg");
      EXPECT_EQ(readFile(logoFolder() + base + ".jpeg"), "JPEG of " + base + ".jpeg\n");
      EXPECT_EQ(readFile(logoFolder() + base + "RevComp.jpeg"), "JPEG of " + base + "RevComp.jpeg\n");
      EXPECT_EQ(call(base + ".jpeg"), expectedArguments(false) + "--stdin--\n" + inputs[k - 1]);
      EXPECT_EQ(call(base + "RevComp.jpeg"), expectedArguments(true) + "--stdin--\n" + inputs[k - 1]);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(logoFolder()), expected);  // no input file is left

    // Six calls; each motif's plain image is drawn before its reverse complement.
    const std::vector<std::string> calls = sequence();
    ASSERT_EQ(calls.size(), 6u);
    for (int k = 1; k <= 3; ++k) {
      const std::string base = kJob + "M" + std::to_string(k);
      const auto plain = std::find(calls.begin(), calls.end(), base + ".jpeg");
      const auto rev = std::find(calls.begin(), calls.end(), base + "RevComp.jpeg");
      ASSERT_TRUE(plain != calls.end() && rev != calls.end());
      EXPECT_LT(plain, rev);
    }
    if (threads == 1) {
      EXPECT_EQ(calls, (std::vector<std::string>{kJob + "M1.jpeg", kJob + "M1RevComp.jpeg", kJob + "M2.jpeg",
                                                 kJob + "M2RevComp.jpeg", kJob + "M3.jpeg", kJob + "M3RevComp.jpeg"}));
    }
  }
}

TEST_F(LogoTest, InputAndDatabaseMotifsShareTheFolderUnderTheirOwnPrefix) {
  Datasets = {motif(7, {{1, 0, 0, 0}})};
  DatabaseDatasets = {motif(7, {{0, 0, 0, 1}})};
  writeMotif();
  writeDatabaseMotif();
  EXPECT_EQ(listDir(logoFolder()), (std::vector<std::string>{kJob + "D7.jpeg", kJob + "D7RevComp.jpeg",
                                                             kJob + "M7.jpeg", kJob + "M7RevComp.jpeg"}));
  EXPECT_EQ(call(kJob + "D7.jpeg"), expectedArguments(false) + "--stdin--\nPO A C G T \n1 0 0 0 1 \n");
  EXPECT_EQ(call(kJob + "M7.jpeg"), expectedArguments(false) + "--stdin--\nPO A C G T \n1 1 0 0 0 \n");

  DatabaseDatasets = {motif(9, {{0.25, 0.25, 0.25, 0.25}})};
  writeDatabaseMotif();
  EXPECT_EQ(call(kJob + "D9RevComp.jpeg"), expectedArguments(true) + "--stdin--\nPO A C G T \n1 0.25 0.25 0.25 0.25 \n");
  EXPECT_FALSE(fileExists(logoFolder() + kJob + "D9.txt"));
}

TEST_F(LogoTest, TextFormatMakesNoLogo) {
  outputFileFormat = "Text";
  Datasets = {motif(1, {{1, 0, 0, 0}})};
  DatabaseDatasets = {motif(1, {{1, 0, 0, 0}})};
  writeMotif();
  writeDatabaseMotif();
  EXPECT_FALSE(fileExists(logoFolder()));
  EXPECT_FALSE(fileExists(logs.path() + "sequence"));
}

TEST_F(LogoTest, MissingOutputFolderEndsTheRunBeforeAnyDrawing) {
  outputPath = dir.path() + "gone/";
  Datasets = {motif(1, {{1, 0, 0, 0}}), motif(2, {{0, 1, 0, 0}})};
  ::testing::internal::CaptureStdout();
  int status = -1;
  try {
    writeMotif();
  } catch (const RunEnded& ended) {
    status = ended.status;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid output path or output filename.");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fileExists(logs.path() + "sequence"));
}

// A logo that could not be drawn is never silent: after the drawing one warning on the error stream
// says how many images are missing and where; the run goes on, and no input file is left behind.
TEST_F(LogoTest, ImagesThatCouldNotBeDrawnAreCountedInOneWarning) {
  struct Case {
    const char* what;
    std::string program;  // the stand-in's script; the motifs are one with a row and one without
    int missing;
  };
  const Case cases[] = {
      {"program fails", "#!/bin/sh\nexit 3\n", 4},
      {"program writes, then fails", "#!/bin/sh\necho partial\nexit 1\n", 4},
      {"no image for a motif without positions",
       "#!/bin/sh\nread header\nif read row; then echo image; else exit 1; fi\n", 2},
      {"program missing", "", 4},
  };
  Datasets = {motif(1, {{1, 0, 0, 0}}), motif(2, {})};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(logoFolder());
    const std::string program = dir.path() + "weblogo-3.4/weblogo";
    std::filesystem::remove(program);
    if (!c.program.empty()) {
      writeFile(program, c.program);
      chmod(program.c_str(), 0755);
    }
    ::testing::internal::CaptureStderr();
    writeMotif();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string warning = "Warning: " + std::to_string(c.missing) +
                                " of 4 logo images could not be drawn in " + logoFolder() +
                                " (the logo program failed, ran too long or wrote nothing).\n";
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    EXPECT_EQ(err.find("Warning", err.find(warning) + 1), std::string::npos) << "one warning only";
    // Only the images that were drawn stay: no input file, nothing empty or written in part.
    std::vector<std::string> drawn;
    if (c.missing == 2) drawn = {kJob + "M1.jpeg", kJob + "M1RevComp.jpeg"};
    EXPECT_EQ(listDir(logoFolder()), drawn);
  }
}

// A logo program that hangs is stopped after the time limit (with everything it started), what it
// wrote of the image goes, and the run goes on. Once as many commands as there are threads (three at
// most) were stopped so, the run starts no more logo commands, in this batch or a later one, and the
// warning says why: the commands that give up the logos waited out one limit side by side, so the
// run is held about one limit whatever its thread count.
TEST_F(LogoTest, HangingProgramHoldsTheRunOneLimitAtAnyThreadCount) {
  writeFile(dir.path() + "weblogo-3.4/weblogo",
            "#!/bin/sh\necho started >> '" + logs.path() + "starts'\necho part of an image\nsleep 60 &\nwait\n");
  logoTimeLimit = 2;
  const struct {
    int threads;
    const char* stopped;
  } cases[] = {
      {1, "a logo command had been stopped"},
      {2, "2 logo commands had been stopped"},
      {3, "3 logo commands had been stopped"},
      {8, "3 logo commands had been stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threads);
    runState.logoCommandsStopped = 0;
    std::filesystem::remove(logs.path() + "starts");
    numThread = c.threads;
    Datasets.clear();
    for (std::int64_t id = 1; id <= 8; ++id) Datasets.push_back(motif(id, {{1, 0, 0, 0}}));
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    writeMotif();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string err = ::testing::internal::GetCapturedStderr();
    const int stopped = std::min(c.threads, 3);
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 3.9);  // not two limits
    // More may have met their limit at the moment the last of these did.
    EXPECT_GE(runState.logoCommandsStopped, static_cast<std::int32_t>(stopped));
    EXPECT_LE(runState.logoCommandsStopped, c.threads);
    // Every thread had started a command; one that met its limit before the last of these may have
    // started another, stopped with them.
    const std::size_t started = splitLines(readFile(logs.path() + "starts")).size();
    EXPECT_GE(started, static_cast<std::size_t>(std::min(c.threads, 8)));
    EXPECT_NE(err.find("Warning: 16 of 16 logo images could not be drawn in " + logoFolder() + ": "), std::string::npos)
        << err;
    EXPECT_NE(err.find(" were not tried, since " + std::string(c.stopped) +
                       " at their time limit of 2 seconds and no more are started in this run; "),
              std::string::npos)
        << err;
    EXPECT_EQ(listDir(logoFolder()), std::vector<std::string>{});  // no image in part, no input file

    // The collection's batch starts nothing at all.
    DatabaseDatasets = {motif(1, {{1, 0, 0, 0}})};
    ::testing::internal::CaptureStderr();
    writeDatabaseMotif();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: 2 of 2 logo images could not be drawn in " + logoFolder() +
                       ": 2 were not tried, since " + c.stopped + " at their time limit of 2 seconds and no more "
                       "are started in this run.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(splitLines(readFile(logs.path() + "starts")).size(), started);
  }
}

// The command that gives up the logos stops the ones still running too: a thread whose command was
// stopped before had started another, which would otherwise hold the batch for a further limit. Three
// threads: two meet motifs 1 and 2, whose logos hang from the start; the third draws motif 3's first
// logo a second late, then its second hangs, and is stopped a limit later, as the third. Meanwhile the
// first two threads had started motif 1's and 2's second logos, which are stopped with it.
TEST_F(LogoTest, CommandThatGivesUpStopsTheOthersStillRunning) {
  writeFile(dir.path() + "weblogo-3.4/weblogo",
            "#!/bin/sh\ncase $(readlink /proc/$$/fd/1) in\n"
            "  *M3.jpeg.part) sleep 1; echo image ;;\n"
            "  *) sleep 60 & wait ;;\n"
            "esac\n");
  logoTimeLimit = 2;
  numThread = 3;
  for (std::int64_t id = 1; id <= 5; ++id) Datasets.push_back(motif(id, {{1, 0, 0, 0}}));
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  writeMotif();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(runState.logoCommandsStopped, 3);  // motif 1's and 2's second logos were stopped with the third
  EXPECT_LT(seconds, 3.9);
  EXPECT_NE(err.find("Warning: 9 of 10 logo images could not be drawn in " + logoFolder() +
                     ": 4 were not tried, since 3 logo commands had been stopped at their time limit of 2 "
                     "seconds and no more are started in this run; 5 because the logo program failed, ran "
                     "too long or wrote nothing.\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(listDir(logoFolder()), (std::vector<std::string>{kJob + "M3.jpeg"}));
}

// Fewer stopped commands than threads are not yet enough: a program that hangs only now and then
// goes on drawing.
TEST_F(LogoTest, FewerStoppedCommandsThanThreadsLeaveTheOthersDrawing) {
  writeFile(dir.path() + "weblogo-3.4/weblogo",
            "#!/bin/sh\ncase \"$*\" in *--revcomp*) sleep 60 & wait;; *) echo image;; esac\n");
  logoTimeLimit = 1;
  numThread = 3;
  Datasets = {motif(1, {{1, 0, 0, 0}}), motif(2, {{0, 1, 0, 0}})};
  DatabaseDatasets = {motif(1, {{0, 0, 1, 0}})};
  ::testing::internal::CaptureStderr();
  writeMotif();
  writeDatabaseMotif();
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string reason = " (the logo program failed, ran too long or wrote nothing).\n";
  EXPECT_NE(err.find("Warning: 2 of 4 logo images could not be drawn in " + logoFolder() + reason),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Warning: 1 of 2 logo images could not be drawn in " + logoFolder() + reason),
            std::string::npos)
      << err;
  EXPECT_EQ(listDir(logoFolder()), (std::vector<std::string>{kJob + "D1.jpeg", kJob + "M1.jpeg", kJob + "M2.jpeg"}));
}

// The logo folder must be the run's own: one already there (a planted link to another folder, say)
// ends the run before any image is written through it.
TEST_F(LogoTest, TakenLogoFolderEndsTheRun) {
  TempDir other;
  std::filesystem::create_directory_symlink(other.path(), outputPath + kJob + "image");
  Datasets = {motif(1, {{1, 0, 0, 0}})};
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(writeMotif(), RunEnded);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid output path or output filename.");
  EXPECT_TRUE(listDir(other.path()).empty());
  EXPECT_FALSE(fileExists(logs.path() + "sequence"));
}

// A watcher in a result folder anyone may write to acts while the first logo is drawn: it moves the
// image folder away and puts a folder of links (to a file of the running user's) in its place, or
// plants links under the names of images not yet drawn. The images go on being made in the run's own
// folder, wherever it was moved; a planted name is left alone and its image counted as missing;
// nothing is written through a link.
TEST_F(LogoTest, WatcherInTheResultFolderGetsNothingWrittenThrough) {
  const std::string victim = logs.path() + "victim.txt";
  const std::string moved = outputPath + "moved-away";
  const std::string plantLinks =
      "for name in " + kJob + "M2.jpeg " + kJob + "M2RevComp.jpeg; do ln -s '" + victim + "' \"$folder/$name\"; done\n";
  const struct {
    const char* what;
    std::string watcher;  // run by the logo program's first call, with $folder the image folder
    std::string imagesIn;
    std::size_t drawn;
  } cases[] = {
      {"folder moved away, links in its place", "mv \"$folder\" '" + moved + "'\nmkdir \"$folder\"\n" + plantLinks,
       moved + "/", 4},
      {"links planted in the folder", plantLinks, logoFolder(), 2},
  };
  chmod(outputPath.c_str(), 0777);
  numThread = 1;
  Datasets = {motif(1, {{1, 0, 0, 0}}), motif(2, {{0, 1, 0, 0}})};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(victim, "years of work\n");
    std::filesystem::remove_all(logoFolder());
    std::filesystem::remove_all(moved);
    writeFile(dir.path() + "weblogo-3.4/weblogo",
              "#!/bin/sh\nfolder='" + outputPath + kJob + "image'\n"
              "if [ ! -e '" + logs.path() + "watched' ]; then touch '" + logs.path() + "watched'\n" + c.watcher +
                  "fi\nprintf 'JPEG\\n'\n");
    std::filesystem::remove(logs.path() + "watched");
    ::testing::internal::CaptureStderr();
    writeMotif();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(victim), "years of work\n");
    std::size_t drawn = 0;
    for (const std::string& name : listDir(c.imagesIn))
      drawn += std::filesystem::is_regular_file(std::filesystem::symlink_status(c.imagesIn + name)) &&
               readFile(c.imagesIn + name) == "JPEG\n";
    EXPECT_EQ(drawn, c.drawn) << err;
    if (c.drawn == 2) {
      EXPECT_NE(err.find("Warning: 2 of 4 logo images could not be drawn"), std::string::npos) << err;
    }
  }
}

// A logo tool that others may have put there or changed is never run: every image of the batch
// counts as not drawn, and the one warning names the file and why.
TEST_F(LogoTest, LogoToolOthersMayWriteIsNotRun) {
  const std::string tool = dir.path() + "weblogo-3.4";
  const std::string wrapper = tool + "/weblogo";
  const struct {
    const char* what;
    void (*spoil)(const std::string& tool);
    std::string file;
    std::string why;
  } cases[] = {
      {"wrapper writable by all", [](const std::string& t) { chmod((t + "/weblogo").c_str(), 0777); },
       wrapper, wrapper + " may be written by others"},
      {"its folder writable by all", [](const std::string& t) { chmod(t.c_str(), 0777); }, wrapper,
       tool + " may be written by others"},
      {"sticky folder lacking the renderer", [](const std::string& t) { chmod(t.c_str(), 01777); },
       tool + "/renderer.py", tool + "/renderer.py does not exist, and others may create it in " + tool},
      {"renderer of another user",
       [](const std::string& t) {
         writeFile(t + "/renderer.py", "#!/bin/sh\n");
         if (chown((t + "/renderer.py").c_str(), 65534, 65534) != 0)
           std::filesystem::remove(t + "/renderer.py");
       },
       tool + "/renderer.py", tool + "/renderer.py belongs to " + testing::untrustedOwner("nobody", 65534)},
  };
  Datasets = {motif(1, {{1, 0, 0, 0}}), motif(2, {{0, 1, 0, 0}})};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(logoFolder());
    std::filesystem::remove_all(tool);
    useRoot(dir.path());
    chmod(tool.c_str(), 0755);
    c.spoil(tool);
    if (std::string(c.what) == "renderer of another user" && !std::filesystem::exists(tool + "/renderer.py")) {
      std::cout << "files cannot be given to another user here: that case is not tried\n";
      continue;
    }
    ::testing::internal::CaptureStderr();
    writeMotif();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning: 4 of 4 logo images could not be drawn in " + logoFolder() + ": 4 were not tried, since " +
                       c.file + " is not run (" + c.why + ").\n");
    EXPECT_FALSE(fileExists(logs.path() + "sequence"));
    EXPECT_EQ(listDir(logoFolder()), std::vector<std::string>{});
  }
}

TEST_F(LogoTest, PathsWithBlanksAndQuotesReachTheProgramIntact) {
  const std::string root = dir.path() + "my tool's $HOME;dir/";
  useRoot(root);
  Datasets = {motif(1, {{0, 0, 1, 0}})};
  writeMotif();
  EXPECT_EQ(readFile(logoFolder() + kJob + "M1RevComp.jpeg"), "JPEG of " + kJob + "M1RevComp.jpeg\n");
  EXPECT_EQ(call(kJob + "M1.jpeg"), expectedArguments(false) + "--stdin--\nPO A C G T \n1 0 0 1 0 \n");
  EXPECT_EQ(listDir(logoFolder()).size(), 2u);
}

TEST_F(LogoTest, RealWrapperDrawsJpegLogos) {
  if (std::system("command -v weblogo >/dev/null 2>&1") != 0) GTEST_SKIP() << "weblogo is not installed";
  const std::string wrapper = testing::sourceDir() + "/run/weblogo-3.4/weblogo";
  ASSERT_TRUE(fileExists(wrapper));
  std::filesystem::remove(dir.path() + "weblogo-3.4/weblogo");
  std::filesystem::create_symlink(wrapper, dir.path() + "weblogo-3.4/weblogo");
  numThread = 4;
  Datasets = {
      motif(1, {{0.9, 0.05, 0.03, 0.02}, {0.1, 0.1, 0.7, 0.1}, {0, 0, 0, 1}, {0.25, 0.25, 0.25, 0.25}}),
      motif(2, {{0.001, 0.997, 0.001, 0.001}, {0.5, 0, 0.5, 0}, {0.2, 0.3, 0.4, 0.1}, {1, 0, 0, 0}}),
      motif(3, {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0.02, 0.96, 0.02}, {0.4, 0.1, 0.1, 0.4}, {0, 0, 0, 1}}),
      motif(4, {}),
  };
  writeMotif();
  for (int k = 1; k <= 3; ++k) {
    for (const char* suffix : {".jpeg", "RevComp.jpeg"}) {
      const std::string image = readFile(logoFolder() + kJob + "M" + std::to_string(k) + suffix);
      SCOPED_TRACE(std::to_string(k) + suffix);
      ASSERT_GT(image.size(), 1000u);
      EXPECT_EQ(image.substr(0, 2), "\xFF\xD8");  // JPEG start-of-image mark
    }
  }
  // A matrix without rows gives no image (the command fails on it), never a logo of the header line.
  EXPECT_FALSE(fileExists(logoFolder() + kJob + "M4.jpeg"));
  EXPECT_FALSE(fileExists(logoFolder() + kJob + "M4RevComp.jpeg"));
  EXPECT_EQ(listDir(logoFolder()).size(), 6u);
}

}  // namespace
}  // namespace korvelan
