// The helpers' temporary folder and an interrupt during a helper step, in this process: the
// signal is sent to the test program itself while a step runs, so the handler leaves the work to
// the step. An interrupt outside a step ends the process, so it is tried in a child process.
#include "helpers/interrupts.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "helpers/shell.h"
#include "outputs/report_io.h"
#include "outputs/run_end.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::fileExists;
using testing::processGone;
using testing::readFile;
using testing::TempDir;

// TMPDIR for the test's duration.
class TmpdirTest : public ::testing::Test {
 protected:
  TempDir base;
  testing::ScopedVariable tmpdir{"TMPDIR", base.path()};
};

// In a child process: claims the path as a run claims its job identifier (under its hidden name), and
// names the claim to the handler (ends the child with status 2 when it cannot).
void claimForTheHandler(const std::string& path) {
  std::uint64_t device = 0, inode = 0;
  if (!claimOutput(path) || !createdIdentity(path, device, inode)) _exit(2);
  setRunClaim(writtenPath(path), device, inode);
}

TEST_F(TmpdirTest, InterruptDuringAStepKillsTheHelperGroupAndEndsTheRunWithItsStatus) {
  const RunScope scope;
  const std::string pids = base.path() + "pids";
  int status = -1;
  ShellResult first, second;
  {
    HelperStep step("the test step");
    // A helper whose own child outlives a kill of the shell alone.
    std::thread helper([&] { first = runShell("sleep 300 & echo $! > " + shellWord(pids) + "; wait", 600); });
    const bool started = eventually([&] { return readFile(pids).size() > 1; });
    EXPECT_TRUE(started);
    const pid_t child = started ? std::stoi(readFile(pids)) : -1;
    const auto sent = std::chrono::steady_clock::now();
    kill(getpid(), SIGTERM);
    helper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
    EXPECT_TRUE(first.interrupted);
    EXPECT_FALSE(first.succeeded());
    if (started) {
      EXPECT_TRUE(eventually([&] { return processGone(child); }));
    }
    // Nothing starts any more.
    second = runShell("touch " + shellWord(base.path() + "late"));
    EXPECT_FALSE(second.started);
    EXPECT_TRUE(second.interrupted);
    EXPECT_FALSE(fileExists(base.path() + "late"));
    ::testing::internal::CaptureStderr();
    try {
      step.finish();
    } catch (const RunEnded& ended) {
      status = ended.status;
    }
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Interrupted by signal 15 (Terminated) during the test step"), std::string::npos)
        << message;
  }
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(interruptSignal(), SIGTERM);
}

// Outside a step the handler itself says where the run was, removes the claim of a run that wrote
// nothing yet, every hidden file the run made (a written one too; a file put in its place stays) and the
// temporary folder with what was left in it, without following a link out of it, and ends the
// process with 128 + the signal's number.
TEST_F(TmpdirTest, InterruptOutsideAStepSaysWhereAndRemovesTheFolderAndAnUnwrittenClaim) {
  static constexpr RunStage kStage{"the test stage", "what the stage leaves."};
  enum class Claim { Unwritten, Written, Replaced };
  for (Claim claim : {Claim::Unwritten, Claim::Written, Claim::Replaced}) {
    SCOPED_TRACE(static_cast<int>(claim));
    TempDir results;
    const std::string listing = results.path() + "J_input_motifs.txt";
    const std::string claimPath = hiddenPathOf(listing);  // where the claim lies until the listing is whole
    const std::string victim = results.path() + "victim.txt";
    testing::writeFile(victim, "keep me\n");
    const std::string errors = results.path() + "errors.txt";
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(errorFile, STDERR_FILENO);
      const RunScope scope;
      const std::string folder = runFolder().path();
      // What a helper's stray child might leave: files, folders inside folders, a link out.
      mkdir((folder + "/a").c_str(), 0700);
      mkdir((folder + "/a/b").c_str(), 0700);
      for (int k = 0; k < 300; ++k) testing::writeFile(folder + "/a/b/f" + std::to_string(k), "x");
      testing::writeFile(folder + "/top", "x");
      symlink(results.path().c_str(), (folder + "/a/out").c_str());
      claimForTheHandler(listing);
      if (claim == Claim::Written) testing::writeFile(claimPath, "listing\n");
      if (claim == Claim::Replaced) {
        testing::writeFile(claimPath + ".new", "");  // empty, but not the run's own
        rename((claimPath + ".new").c_str(), claimPath.c_str());
      }
      setRunStage(kStage);
      kill(getpid(), SIGTERM);
      _exit(1);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(readFile(errors), "Interrupted by signal 15 (Terminated) during the test stage: what the stage leaves.\n");
    // Nothing but the folder of this test's results.
    EXPECT_EQ(testing::listDir(base.path()),
              std::vector<std::string>{fs::path(results.path()).parent_path().filename().string()});
    EXPECT_EQ(fileExists(claimPath), claim == Claim::Replaced);
    EXPECT_EQ(readFile(victim), "keep me\n");
  }
}

// A leftover tree deeper than the handler's removal goes down does not keep the handler from ending
// the run at once (it once read the tree over again at every level, for ever in effect).
TEST_F(TmpdirTest, InterruptWithADeepLeftoverTreeEndsTheRunAtOnce) {
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    const RunScope scope;
    std::string deep = runFolder().path();
    for (int level = 0; level < 40; ++level) {
      deep += "/d";
      mkdir(deep.c_str(), 0700);
      testing::writeFile(deep + "/f", "x");
    }
    kill(getpid(), SIGTERM);
    _exit(1);  // not reached
  }
  int status = 0;
  const bool ended = eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, 20);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

// A library that gives up with exit() while the run's scope lives (libgomp, when it cannot start its
// threads) ends the run as one that ran out of memory: one line on standard output, status 1, the
// helpers' groups killed, the claim of a run that wrote nothing and the temporary folder removed.
// Tried in a child process; the exit of a forked child of the run is no exit of the run.
TEST_F(TmpdirTest, ExitInsideTheRunEndsItAsOutOfMemoryAndCleansUp) {
  TempDir results;
  const std::string listing = results.path() + "J_input_motifs.txt";
  const std::string claimPath = hiddenPathOf(listing);
  const std::string output = results.path() + "output.txt";
  const std::string helperPid = results.path() + "helper";
  std::cout.flush();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int outputFile = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outputFile, STDOUT_FILENO);
    const RunScope scope;
    testing::writeFile(runFolder().path() + "/left", "x");
    claimForTheHandler(listing);
    std::thread([&] { runShell("echo $$ > " + shellWord(helperPid) + "; exec sleep 300"); }).detach();
    if (!eventually([&] { return readFile(helperPid).size() > 1; })) _exit(4);
    // A child of the run that exits is no end of the run.
    const pid_t grandchild = fork();
    if (grandchild == 0) std::exit(0);
    waitpid(grandchild, nullptr, 0);
    if (!fileExists(claimPath) || !fileExists(runFolder().path())) _exit(5);
    std::cout << "cut short";  // held in the stream, written before the line
    std::exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(output), "cut shortError: not enough memory for this run.\n");
  EXPECT_FALSE(fileExists(claimPath));
  EXPECT_EQ(testing::listDir(base.path()),
            std::vector<std::string>{fs::path(results.path()).parent_path().filename().string()});
  const std::string helper = readFile(helperPid);
  ASSERT_FALSE(helper.empty());
  EXPECT_TRUE(eventually([&] { return processGone(std::stoi(helper)); }, 10));
}

// A step that gives up stops the helpers it runs, and every one it starts later, at once; after the
// step, helpers run as ever.
TEST_F(TmpdirTest, StepThatGivesUpStopsItsHelpers) {
  const RunScope scope;
  {
    HelperStep step("a step that gives up");
    ShellResult running;
    const std::string started = base.path() + "started";
    std::thread helper([&] { running = runShell("touch " + shellWord(started) + "; exec sleep 300", 600); });
    ASSERT_TRUE(eventually([&] { return fileExists(started); }));
    const auto stopped = std::chrono::steady_clock::now();
    stopStepHelpers();
    helper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
    EXPECT_EQ(running.status, 128 + SIGKILL);
    EXPECT_FALSE(running.timedOut);
    const ShellResult later = runShell("exec sleep 300", 600);
    EXPECT_EQ(later.status, 128 + SIGKILL);
    EXPECT_TRUE(stepHelpersStopped());
    step.finish();
  }
  EXPECT_FALSE(stepHelpersStopped());
  EXPECT_TRUE(runShell("true").succeeded());
}

// A signal the program was started with ignored (nohup) stays ignored while the run goes on.
TEST_F(TmpdirTest, SignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved {};
  sigaction(SIGHUP, &ignore, &saved);
  {
    const RunScope scope;
    struct sigaction during {};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    kill(getpid(), SIGHUP);
    EXPECT_EQ(interruptSignal(), 0);
    struct sigaction terminate {};
    sigaction(SIGTERM, nullptr, &terminate);
    EXPECT_NE(terminate.sa_handler, SIG_IGN);  // the others are caught as ever
    EXPECT_NE(terminate.sa_handler, SIG_DFL);
  }
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &saved, nullptr);
}

}  // namespace
}  // namespace korvelan
