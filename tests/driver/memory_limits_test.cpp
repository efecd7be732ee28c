// Whole runs in jobs of little memory: each run is a child process put into a cgroup v1 memory group
// of its own (below this test's), optionally inside a cgroup namespace (`unshare -C`). A tight job
// must end in minutes, draw no more helpers than its memory holds, and say a missing PDF or logo with
// memory as its cause; the converter's chatter stays off the error stream. Skipped where the machine
// gives no writable memory group (not root, no cgroup v1) or lacks the real helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/answers.h"
#include "support/test_support.h"
#include "helpers/control_groups.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::Answers;
using testing::readFile;
using testing::RunFolder;

constexpr long long kMiB = 1 << 20;
// Python code that takes 400 MiB and holds it, for helpers the kernel kills in a job of 300 MiB.
constexpr const char* kHog = "import time; hog = b\"x\" * (400 << 20); time.sleep(60)";

// A memory group of `limit` bytes below the test's own v1 memory group, removed at the end (once the
// run in it has ended); empty where none can be made.
class MemoryGroup {
 public:
  explicit MemoryGroup(long long limit) {
    for (const RunControlGroup& group : runControlGroups("/")) {
      if (!group.own || group.controllers != "memory") continue;
      static int made = 0;
      const std::string folder =
          group.folder + "/korvelan-run-" + std::to_string(getpid()) + "-" + std::to_string(++made);
      if (mkdir(folder.c_str(), 0755) != 0) return;
      folder_ = folder;
      std::ofstream(folder_ + "/memory.limit_in_bytes") << limit;
    }
  }
  ~MemoryGroup() {
    // A run's helpers killed at its end may take a moment to leave the group.
    if (!folder_.empty()) testing::eventually([&] { return rmdir(folder_.c_str()) == 0 || errno != EBUSY; }, 10);
  }
  const std::string& folder() const { return folder_; }
  long long kills() const {
    std::ifstream file(folder_ + "/memory.oom_control");
    for (std::string line; std::getline(file, line);)
      if (line.starts_with("oom_kill ")) return std::stoll(line.substr(9));
    return -1;
  }

 private:
  std::string folder_;
};

struct Ended {
  int status = -1;
  std::string output;
  std::string error;
  double seconds = 0;
};

// Runs the program in `folder` with the dialogue `input`, in `group`, inside a cgroup namespace of its
// own when `ownNamespace`.
Ended runInGroup(const MemoryGroup& group, const std::string& folder, const std::string& input,
                 bool ownNamespace = false) {
  testing::writeFile(folder + ".answers", input);
  const std::string command = "cd '" + folder + "' && PATH='" + folder + "bin':\"$PATH\" sh -c 'echo $$ > " +
                              group.folder() + "/cgroup.procs && exec " + (ownNamespace ? "unshare -C " : "") +
                              "\"$0\"' '" KORVELAN_BINARY "' < .answers > .output 2> .error";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  Ended ended;
  ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.output = readFile(folder + ".output");
  ended.error = readFile(folder + ".error");
  return ended;
}

// What the converter's chatter and PHP's dump look like on the error stream; none may come there.
void expectNoChatter(const std::string& error) {
  for (const char* chatter : {"dbus", "D-Bus", "gpu", "sandbox_linux", "array(", "string(", "nothing converted"})
    EXPECT_EQ(error.find(chatter), std::string::npos) << chatter << " in:\n" << error;
}

// A run that lost outputs to the job's memory ends with the status of missing outputs, and its last
// line names them with memory as the cause.
void expectMissingForMemory(const Ended& run) {
  EXPECT_EQ(run.status, 3) << run.error;
  const std::vector<std::string> lines = testing::splitLines(run.error);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("Missing outputs: ")) << run.error;
  EXPECT_NE(lines.back().find("memory"), std::string::npos) << lines.back();
}

// A converter whose child the kernel kills while the converter waits for it (as Chromium waits for a
// killed renderer) is given up at once, not at its time limit, and the page's line says memory, the
// limit and what one converter needs. The stand-in php5 starts a child that takes 400 MiB in a job of
// 300 MiB, then waits.
TEST(MemoryLimits, AConverterWhoseChildWasKilledIsGivenUpAtOnce) {
  const MemoryGroup group(300 * kMiB);
  if (group.folder().empty()) GTEST_SKIP() << "no v1 memory group can be made here (needs root and cgroup v1)";
  if (!testing::installed("python3")) GTEST_SKIP() << "python3 is not installed";
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  folder.addProgram("bin/php5",
                    "#!/bin/sh\n"
                    "python3 -c '" + std::string(kHog) + "' &\n"
                    "sleep 600\n");
  Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.format = "PDF";
  const Ended run = runInGroup(group, folder.root(), testing::dialogueInput(folder, answers));
  EXPECT_GE(group.kills(), 1);
  EXPECT_LT(run.seconds, 120) << "the conversion was waited on to its time limit";
  expectMissingForMemory(run);
  EXPECT_NE(run.error.find("(the converter was killed by the kernel for want of memory: "), std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("the run's memory limit is 315 MB, and one converter needs up to about "), std::string::npos)
      << run.error;
  // Nothing half-made is left under a PDF's name.
  for (const std::string& name : testing::listDir(folder.result())) EXPECT_FALSE(name.ends_with(".pdf")) << name;
}

// Logo commands the kernel kills are said as killed for want of memory, and after three kills no more
// start, so a job that cannot draw its logos ends in seconds. The stand-in logo program takes 400 MiB
// in a job of 300 MiB.
TEST(MemoryLimits, LogoHelpersKilledForMemoryAreSaidAndGiveUpTheLogos) {
  const MemoryGroup group(300 * kMiB);
  if (group.folder().empty()) GTEST_SKIP() << "no v1 memory group can be made here (needs root and cgroup v1)";
  if (!testing::installed("python3")) GTEST_SKIP() << "python3 is not installed";
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  folder.addProgram("weblogo-3.4/weblogo",
                    std::string("#!/bin/sh\nexec python3 -c '") + kHog + "'\n");
  Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.format = "HTML";
  answers.threads = 8;
  const Ended run = runInGroup(group, folder.root(), testing::dialogueInput(folder, answers));
  EXPECT_GE(group.kills(), 3);
  EXPECT_LT(run.seconds, 60);
  expectMissingForMemory(run);
  EXPECT_NE(run.error.find(" of the run's helpers for want of memory, and no more are started in this run; "),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find(" because the logo helpers were killed by the kernel for want of memory ("),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("the run's memory limit is 315 MB, and one logo drawing needs up to about 67 MB."),
            std::string::npos)
      << run.error;
  EXPECT_EQ(run.error.find("the logo program failed"), std::string::npos) << run.error;
}

// R killed for want of memory is said so, with the limit; the table and the script stay.
TEST(MemoryLimits, RKilledForMemoryIsSaidSo) {
  const MemoryGroup group(300 * kMiB);
  if (group.folder().empty()) GTEST_SKIP() << "no v1 memory group can be made here (needs root and cgroup v1)";
  if (!testing::installed("python3")) GTEST_SKIP() << "python3 is not installed";
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  folder.addProgram("bin/Rscript", std::string("#!/bin/sh\nexec python3 -c '") + kHog + "'\n");
  Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.tree = "Y";
  const Ended run = runInGroup(group, folder.root(), testing::dialogueInput(folder, answers));
  EXPECT_GE(group.kills(), 1);
  expectMissingForMemory(run);
  EXPECT_NE(run.error.find("_Plot_File.R, was killed by the kernel for want of memory: the run's memory limit is "
                           "315 MB; the CSV file and the script are kept.\n"),
            std::string::npos)
      << run.error;
}

// The six JASPAR taxon files with every report, PDFs and logos, by the real helpers, in a tight job.
constexpr const char* kNoTightJob =
    "no v1 memory group can be made here, or the program is sanitized (it needs more than the job holds)";

class TightJob : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = testing::sharedDataDir();
    if (data.empty()) GTEST_SKIP() << "the shared data folder is absent";
    for (const char* program : {"php5", "chromium-headless-shell", "weblogo", "gs"})
      if (!testing::installed(program)) GTEST_SKIP() << program << " is not installed";
    fs::create_directories(dir_.path() + "result");
    fs::create_symlink(data + "/databases/jaspar", dir_.path() + "motifs");
    fs::create_symlink(testing::sourceDir() + "/run/weblogo-3.4", dir_.path() + "weblogo-3.4");
    for (const char* file : {"prince.php", "pdf_parts.py"})
      fs::copy_file(testing::sourceDir() + "/run/" + file, dir_.path() + file);
  }

  std::string input() const {
    std::string text = "6\n10\n10\n0.75\n8\n" + dir_.path() + "motifs/\n";
    for (const char* taxon : {"fungi", "insects", "nematodes", "plants", "urochordates", "vertebrates"})
      text += std::string("jaspar_pfm_") + taxon + ".txt\n4\n";
    return text + "14\nN\nN\nAll\nAll\n" + dir_.path() + "result/\n";
  }

  // Runs in a job of `limitMiB`; checks what every tight job must hold, and gives the run back.
  Ended runTight(long long limitMiB, bool ownNamespace) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitized program itself takes more than such a job holds.
    if (limitMiB < 1024) return {};
#endif
    const MemoryGroup group(limitMiB * kMiB);
    if (group.folder().empty()) return {};
    const Ended run = runInGroup(group, dir_.path(), input(), ownNamespace);
    const std::string limit = std::to_string((limitMiB * kMiB + 500'000) / 1'000'000) + " MB";
    // Minutes, not the quarter of an hour of converters and logo workers killed one after another.
    EXPECT_LT(run.seconds, 300);
    expectMissingForMemory(run);
    EXPECT_NE(run.output.find("Your output files have been saved"), std::string::npos) << run.output;
    expectNoChatter(run.error);
    // The results page (parts of 1.5 MB) needs more than such a job has: said before any converter starts.
    EXPECT_NE(run.error.find("HTML_Results.html (not tried: one converter for a part of this page needs at least "),
              std::string::npos)
        << run.error;
    EXPECT_NE(run.error.find("more than the run's memory limit of " + limit + ")"), std::string::npos) << run.error;
    // Logos missing are said with memory as their cause, never as a program that failed.
    if (run.error.find("logo images could not be drawn") != std::string::npos) {
      EXPECT_NE(run.error.find("for want of memory"), std::string::npos) << run.error;
    }
    EXPECT_EQ(run.error.find("the logo program failed, ran too long or wrote nothing"), std::string::npos)
        << run.error;
    for (const std::string& name : testing::listDir(dir_.path() + "result"))
      EXPECT_FALSE(name.starts_with(".") && name.ends_with(".part")) << name;
    return run;
  }

  testing::TempDir dir_;
};

TEST_F(TightJob, A400MegabyteJob) {
  if (runTight(400, false).status < 0) GTEST_SKIP() << kNoTightJob;
}

TEST_F(TightJob, A250MegabyteJob) {
  if (runTight(250, false).status < 0) GTEST_SKIP() << kNoTightJob;
}

// Inside a cgroup namespace /proc/self/cgroup reads "/"; the job's limit is still found and said.
TEST_F(TightJob, A250MegabyteJobInACgroupNamespace) {
  if (!testing::installed("unshare")) GTEST_SKIP() << "unshare is not installed";
  if (runTight(250, true).status < 0) GTEST_SKIP() << kNoTightJob;
}

}  // namespace
}  // namespace korvelan
