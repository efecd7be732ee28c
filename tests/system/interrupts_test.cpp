// The helpers' temporary folder and an interrupt during a helper step, in this process: the
// signal is sent to the test program itself while a step runs, so the handler leaves the work to
// the step. An interrupt outside a step ends the process, so it is tried in a child process.
#include "system/interrupts.h"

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

#include "support/test_support.h"
#include "system/report_io.h"
#include "system/resources.h"
#include "system/run_end.h"
#include "system/shell.h"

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

// In a child process: claims the path as a run claims its job identifier, and names the claim to the
// handler (ends the child with status 2 when it cannot).
void claimForTheHandler(const std::string& path) {
  std::uint64_t device = 0, inode = 0;
  if (!claimOutput(path) || !createdIdentity(path, device, inode)) _exit(2);
  setRunClaim(path, device, inode);
}

TEST_F(TmpdirTest, EveryHelperSharesOnePrivateFolderThatGoesWithTheScope) {
  std::string folder;
  {
    const HelperScope scope;
    folder = runFolder().path();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(base.path()).parent_path());
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    // A helper sees it as TMPDIR and what it leaves there goes at the end of the step.
    const std::string left = folder + "/left-by-helper";
    ASSERT_TRUE(runShell("echo \"$TMPDIR\" > " + shellWord(base.path() + "seen") +
                         "; mkdir \"$TMPDIR/x\"; touch \"$TMPDIR/x/y\" " + shellWord(left))
                    .succeeded());
    EXPECT_EQ(readFile(base.path() + "seen"), folder + "\n");
    {
      HelperStep step("a step");
      step.finish();
    }
    EXPECT_TRUE(testing::listDir(folder).empty());
    ASSERT_TRUE(runShell("touch \"$TMPDIR/after\"").succeeded());
  }
  EXPECT_FALSE(fileExists(folder));  // with what a helper left after the last step
  EXPECT_EQ(std::getenv("TMPDIR"), base.path());
}

// A helper's leftovers far deeper than any helper leaves them still go with the folder.
TEST_F(TmpdirTest, DeepLeftoversGoWithTheFolder) {
  std::string folder;
  {
    const HelperScope scope;
    folder = runFolder().path();
    ASSERT_FALSE(folder.empty());
    std::string deep = folder;
    for (int level = 0; level < 40; ++level) deep += "/d";
    fs::create_directories(deep);
    testing::writeFile(deep + "/file", "x");
    {
      HelperStep step("a step");
      step.finish();
    }
    ASSERT_TRUE(fileExists(folder));
  }
  EXPECT_FALSE(fileExists(folder));
}

TEST_F(TmpdirTest, InterruptDuringAStepKillsTheHelperGroupAndEndsTheRunWithItsStatus) {
  const HelperScope scope;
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
// nothing yet (only that: a written claim stays, and so does a file put in its place) and the
// temporary folder with what was left in it, without following a link out of it, and ends the
// process with 128 + the signal's number.
TEST_F(TmpdirTest, InterruptOutsideAStepSaysWhereAndRemovesTheFolderAndAnUnwrittenClaim) {
  static constexpr RunStage kStage{"the test stage", "what the stage leaves."};
  enum class Claim { Unwritten, Written, Replaced };
  for (Claim claim : {Claim::Unwritten, Claim::Written, Claim::Replaced}) {
    SCOPED_TRACE(static_cast<int>(claim));
    TempDir results;
    const std::string claimPath = results.path() + "J_input_motifs.txt";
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
      const HelperScope scope;
      const std::string folder = runFolder().path();
      // What a helper's stray child might leave: files, folders inside folders, a link out.
      mkdir((folder + "/a").c_str(), 0700);
      mkdir((folder + "/a/b").c_str(), 0700);
      for (int k = 0; k < 300; ++k) testing::writeFile(folder + "/a/b/f" + std::to_string(k), "x");
      testing::writeFile(folder + "/top", "x");
      symlink(results.path().c_str(), (folder + "/a/out").c_str());
      claimForTheHandler(claimPath);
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
    EXPECT_EQ(fileExists(claimPath), claim != Claim::Unwritten);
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
    const HelperScope scope;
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
  const std::string claimPath = results.path() + "J_input_motifs.txt";
  const std::string output = results.path() + "output.txt";
  const std::string helperPid = results.path() + "helper";
  std::cout.flush();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int outputFile = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outputFile, STDOUT_FILENO);
    const HelperScope scope;
    testing::writeFile(runFolder().path() + "/left", "x");
    claimForTheHandler(claimPath);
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

// While the scope lives a write past `ulimit -f` fails (EFBIG), so the run can say which file it could
// not write; without it SIGXFSZ would kill the run without a word.
TEST_F(TmpdirTest, FileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  for (bool inScope : {true, false}) {
    SCOPED_TRACE(inScope);
    TempDir results;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::optional<HelperScope> scope;
      if (inScope) scope.emplace();
      const rlimit limit{16, 16};
      setrlimit(RLIMIT_FSIZE, &limit);
      const int file = open((results.path() + "big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const std::string text(64, 'x');
      const ssize_t first = write(file, text.data(), text.size());   // cut at the limit
      const ssize_t second = write(file, text.data(), text.size());  // past it
      _exit(first == 16 && second < 0 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (inScope) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
  }
}

// A TMPDIR a shell would split (a blank, a tab, a line break, a quote), or one another user could
// change (open to all without the sticky bit, below such a folder, another user's, or open to one by
// an ACL), gives way to /tmp, and the run says so once; the folder's path then holds only letters,
// digits and /._-, and nobody else can rename it or put a folder of theirs in its place.
TEST_F(TmpdirTest, TemporaryFolderIsPlainAndNobodyElseCanChangeIt) {
  const std::string split =
      "holds characters other than letters, digits and /._- (a blank, say), which a shell would split";
  const std::string b = base.path().substr(0, base.path().size() - 1);
  const bool root = geteuid() == 0;
  const struct {
    std::string folder;
    mode_t mode;
    uid_t owner;
    std::string why;  // empty: it is used
  } cases[] = {
      {b + "/scratch dir", 0700, 0, split},
      {b + "/tab\there", 0700, 0, split},
      {b + "/line\nbreak", 0700, 0, split},
      {b + "/it's", 0700, 0, split},
      {b + "/a$b", 0700, 0, split},
      {b + "/open", 0777, 0, "is not a folder only you and root can change (" + b + "/open may be written by others)"},
      {b + "/sticky", 01777, 0, ""},
      {b + "/own", 0700, 0, ""},
      {b + "/nobodys", 0700, 65534,
       "is not a folder only you and root can change (" + b + "/nobodys belongs to user 65534, neither root nor "
       "the running user)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    if (c.owner != 0 && !root) continue;
    fs::create_directories(c.folder);
    chmod(c.folder.c_str(), c.mode);
    if (root) {
      ASSERT_EQ(chown(c.folder.c_str(), c.owner, 0), 0);
    }
    tmpdir.set(c.folder);
    ::testing::internal::CaptureStderr();
    {
      const HelperScope scope;
      EXPECT_TRUE(runFolder().path().starts_with(c.why.empty() ? c.folder + "/korvelan-" : "/tmp/korvelan-"))
          << runFolder().path();
      EXPECT_TRUE(plainPath(runFolder().path()));
      EXPECT_EQ(fs::status(runFolder().path()).permissions(), fs::perms::owner_all);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              c.why.empty() ? "" : "Note: TMPDIR " + c.why + "; the run's private folder is made in /tmp instead.\n");
    EXPECT_TRUE(testing::listDir(c.folder).empty());
  }
}

// While the scope lives, helpers look programs up only in folders nobody else can change, and run
// in the run's private folder; afterwards the search path is the program's again.
TEST_F(TmpdirTest, HelpersSearchOnlyTrustedFoldersAndRunInThePrivateFolder) {
  fs::create_directories(base.path() + "open");
  chmod((base.path() + "open").c_str(), 0777);
  fs::create_directories(base.path() + "bin");
  const std::string given = "bin::" + base.path() + "open:" + base.path() + "bin:/usr/bin:/bin";
  const testing::ScopedVariable path("PATH", given);
  {
    const HelperScope scope;
    EXPECT_EQ(std::string(std::getenv("PATH")), base.path() + "bin:/usr/bin:/bin");
    ASSERT_TRUE(runShell("pwd > " + shellWord(base.path() + "pwd") + "; echo \"$PATH\" > " +
                         shellWord(base.path() + "path"))
                    .succeeded());
    EXPECT_EQ(readFile(base.path() + "pwd"), runFolder().path() + "\n");
    EXPECT_EQ(readFile(base.path() + "path"), base.path() + "bin:/usr/bin:/bin\n");
  }
  EXPECT_EQ(std::string(std::getenv("PATH")), given);
}

// A step that gives up stops the helpers it runs, and every one it starts later, at once; after the
// step, helpers run as ever.
TEST_F(TmpdirTest, StepThatGivesUpStopsItsHelpers) {
  const HelperScope scope;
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
    const HelperScope scope;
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
