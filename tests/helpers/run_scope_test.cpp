// The run's scope: the private folder the helpers work in and TMPDIR, what a helper sees of the
// variables while it lives, and what it puts back when it goes.
#include "helpers/run_scope.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "helpers/private_folder.h"
#include "helpers/shell.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

// TMPDIR for the test's duration.
class RunScopeTest : public ::testing::Test {
 protected:
  TempDir base;
  testing::ScopedVariable tmpdir{"TMPDIR", base.path()};
};

const char* const kName = "KORVELAN_SAVED_VARIABLE_TEST";

// Whatever its owner did meanwhile, the variable comes back as it was: a value, an empty value (set,
// but to nothing), or no variable at all.
TEST(SavedVariable, PutsBackValueEmptyValueAndAbsence) {
  const std::optional<std::string> befores[] = {"before", "", std::nullopt};
  for (const std::optional<std::string>& before : befores) {
    SCOPED_TRACE(before.value_or("(unset)"));
    if (before)
      setenv(kName, before->c_str(), 1);
    else
      unsetenv(kName);
    for (const bool unsetMeanwhile : {false, true}) {
      {
        const SavedVariable saved(kName);
        EXPECT_EQ(saved.saved(), before);
        if (unsetMeanwhile)
          unsetenv(kName);
        else
          setenv(kName, "meanwhile", 1);
      }
      const char* after = std::getenv(kName);
      EXPECT_EQ(after != nullptr, before.has_value());
      if (after != nullptr && before) {
        EXPECT_EQ(std::string(after), *before);
      }
    }
  }
  unsetenv(kName);
}

TEST_F(RunScopeTest, EveryHelperSharesOnePrivateFolderThatGoesWithTheScope) {
  std::string folder;
  {
    const RunScope scope;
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
    // All but the lock that tells the folder of a live run (removeEndedRunFolders).
    EXPECT_EQ(testing::listDir(folder), std::vector<std::string>{kPrivateFolderLock});
    ASSERT_TRUE(runShell("touch \"$TMPDIR/after\"").succeeded());
  }
  EXPECT_FALSE(fileExists(folder));  // with what a helper left after the last step
  EXPECT_EQ(std::getenv("TMPDIR"), base.path());
}

// A helper's leftovers far deeper than any helper leaves them still go with the folder.
TEST_F(RunScopeTest, DeepLeftoversGoWithTheFolder) {
  std::string folder;
  {
    const RunScope scope;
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

// While the scope lives a write past `ulimit -f` fails (EFBIG), so the run can say which file it could
// not write; without it SIGXFSZ would kill the run without a word.
TEST_F(RunScopeTest, FileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  for (bool inScope : {true, false}) {
    SCOPED_TRACE(inScope);
    TempDir results;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::optional<RunScope> scope;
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
TEST_F(RunScopeTest, TemporaryFolderIsPlainAndNobodyElseCanChangeIt) {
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
      {b + "/open", 0777, 0,
       "is not a folder the program trusts (" + b + "/open may be written by others)"},
      {b + "/sticky", 01777, 0, ""},
      {b + "/own", 0700, 0, ""},
      {b + "/nobodys", 0700, 65534,
       "is not a folder the program trusts (" + b + "/nobodys belongs to " +
           testing::untrustedOwner("nobody", 65534) + ")"},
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
      const RunScope scope;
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
// in the run's private folder; the program's own environment stays as it was.
TEST_F(RunScopeTest, HelpersSearchOnlyTrustedFoldersAndRunInThePrivateFolder) {
  fs::create_directories(base.path() + "open");
  chmod((base.path() + "open").c_str(), 0777);
  fs::create_directories(base.path() + "bin");
  const std::string given = "bin::" + base.path() + "open:" + base.path() + "bin:/usr/bin:/bin";
  const testing::ScopedVariable path("PATH", given);
  {
    const RunScope scope;
    EXPECT_EQ(helperEnvironment(HelperKind::Tool).value("PATH"), base.path() + "bin:/usr/bin:/bin");
    EXPECT_EQ(std::string(std::getenv("PATH")), given);
    ASSERT_TRUE(runShell("pwd > " + shellWord(base.path() + "pwd")).succeeded());
    EXPECT_EQ(readFile(base.path() + "pwd"), runFolder().path() + "\n");
    EXPECT_EQ(testing::seenByHelper("PATH", base.path()), base.path() + "bin:/usr/bin:/bin");
  }
  // Outside a scope too the helpers get a built environment, never the inherited one.
  EXPECT_EQ(helperEnvironment(HelperKind::Tool).value("PATH"), base.path() + "bin:/usr/bin:/bin");
}

// The helpers' environment is built, not inherited: whatever else the process holds (a loader, a
// graphics layer, a bus, a shell start-up file, interpreter options) reaches no helper; what they
// need does, once, and the run's own variables as the run sets them meanwhile.
TEST_F(RunScopeTest, HelpersGetOnlyTheVariablesTheyNeed) {
  const testing::ScopedVariable vulkan("VK_LAYER_PATH", base.path());
  const testing::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + base.path() + "bus");
  const testing::ScopedVariable bashEnv("BASH_ENV", base.path() + "bashenv");
  const testing::ScopedVariable gsOptions("GS_OPTIONS", "-dNOSAFER");
  const testing::ScopedVariable audit("LD_AUDIT", "");
  const testing::ScopedVariable locale("LC_ALL", "C.UTF-8");
  const testing::ScopedVariable zone("TZ", "Europe/Berlin");
  const RunScope scope;
  const GivenVariables socket = {{kLogoSocketVariable, base.path() + "socket"}};
  const std::string names = base.path() + "names";
  ASSERT_TRUE(
      runShell("env | cut -d= -f1 | sort > " + shellWord(names), helperEnvironment(HelperKind::Tool, socket))
          .succeeded());
  std::vector<std::string> seen = testing::splitLines(readFile(names));
  // What a helper may get (written out in the test support, not read from the table under test).
  const std::set<std::string> allowed = testing::namesAHelperMayGet();
  for (const std::string& name : seen) EXPECT_TRUE(allowed.contains(name)) << name;
  for (const char* name : {"PATH", "HOME", "TMPDIR", "LC_ALL", "TZ", kLogoSocketVariable})
    EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 1) << name;
  EXPECT_EQ(testing::seenByHelper("TMPDIR", base.path()), runFolder().path());
  EXPECT_EQ(testing::seenByHelper(kLogoSocketVariable, base.path(), socket), base.path() + "socket");
  EXPECT_EQ(testing::seenByHelper(kLogoSocketVariable, base.path()), "(unset)");
  // What is given of another variable is not taken.
  EXPECT_EQ(testing::seenByHelper("BASH_ENV", base.path(), {{"BASH_ENV", base.path() + "bashenv"}}), "(unset)");
}

// The variables the run gives its helpers (the logo batch's, the renderer's trace) come only from the
// run: values the program was started with reach no helper, in a scope or outside one, and stay as
// they were.
TEST_F(RunScopeTest, ProgramsOwnVariablesFromTheUsersEnvironmentReachNoHelper) {
  std::vector<std::unique_ptr<testing::ScopedVariable>> planted;
  for (const char* name : kLogoBatchVariables)
    planted.push_back(std::make_unique<testing::ScopedVariable>(name, base.path() + "planted-" + name));
  for (const char* name : kLogoBatchVariables) EXPECT_EQ(testing::seenByHelper(name, base.path()), "(unset)") << name;
  {
    const RunScope scope;
    for (const char* name : kLogoBatchVariables) {
      EXPECT_EQ(testing::seenByHelper(name, base.path()), "(unset)") << name;
      EXPECT_EQ(testing::seenByHelper(name, base.path(), {{name, base.path() + "given"}}), base.path() + "given")
          << name;
    }
  }
  for (const char* name : kLogoBatchVariables) {
    const char* value = std::getenv(name);
    EXPECT_EQ(value != nullptr ? value : "(unset)", base.path() + "planted-" + name) << name;
  }
}

}  // namespace
}  // namespace korvelan
