// The run's control groups found through /proc/self/mountinfo, in fake /proc and /sys trees (v1 and
// v2 mounted anywhere, a group mounted as the root, cgroup namespaces, nested groups), the kernel's
// kill count read from the run's own group, and, where this machine lets a test make memory groups,
// the same in a real cgroup namespace.
#include "helpers/control_groups.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "helpers/job_limits.h"
#include "helpers/memory_kills.h"

namespace korvelan {
namespace {

using testing::TempDir;
using testing::writeFile;

constexpr long long kMB = 1'000'000;
const std::string kPid = std::to_string(getpid());

// mountinfo lines of a machine with cgroup v1 controllers at /sys/fs/cgroup/<name> and cgroup v2 at
// /sys/fs/cgroup/unified, each mount's root being `root` (as the run's namespace names it).
std::string hybridMounts(const std::string& root) {
  return "25 1 0:23 / / rw,relatime - ext4 /dev/sda1 rw\n"
         "32 25 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
         "33 32 0:30 " + root + " /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
         "36 32 0:33 " + root + " /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
         "41 32 0:38 " + root + " /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,xattr,name=systemd\n"
         "42 32 0:39 " + root + " /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
}

struct Tree {
  std::string mountinfo;
  std::string cgroup;
  std::vector<std::pair<std::string, std::string>> files;  // below the tree's root
};

struct Found {
  JobLimits limits;
  long long kills;
  std::vector<std::string> folders;  // the groups' folders, without the tree's root
};

Found readTree(const Tree& tree) {
  TempDir root;
  writeFile(root.path() + "proc/self/mountinfo", tree.mountinfo);
  writeFile(root.path() + "proc/self/cgroup", tree.cgroup);
  writeFile(root.path() + "proc/meminfo", "MemAvailable:   90000000 kB\n");
  writeFile(root.path() + "proc/self/status", "Cpus_allowed_list:\t0-7\n");
  for (const auto& [path, text] : tree.files) writeFile(root.path() + path, text);
  Found found{readJobLimits(root.path()), memoryKillCount(root.path()), {}};
  for (const RunControlGroup& group : runControlGroups(root.path()))
    found.folders.push_back(group.folder.substr(root.path().size() - 1) + (group.own ? "" : " (above)"));
  return found;
}

// Each way a hierarchy may be mounted and named leads to the run's own group, and its memory limit
// and kill count are read there; a group beside it is never taken for the run's.
TEST(ControlGroups, MountsMapTheRunsGroupsToTheirFolders) {
  const std::string v1Memory = "/sys/fs/cgroup/memory";
  const struct Case {
    const char* what;
    Tree tree;
    std::vector<std::string> folders;
    long long memoryLimit;
    long long kills;
  } cases[] = {
      {"v1 mounted at its root: the path goes below the mount",
       {hybridMounts("/"),
        "4:memory:/slurm/uid_0/job_7\n0::/\n",
        {{"sys/fs/cgroup/memory/slurm/uid_0/job_7/memory.limit_in_bytes", "400000000\n"},
         {"sys/fs/cgroup/memory/slurm/uid_0/job_7/memory.oom_control", "oom_kill_disable 0\nunder_oom 0\noom_kill 3\n"},
         {"sys/fs/cgroup/memory/slurm/uid_0/memory.oom_control", "oom_kill 50\n"}}},
       {v1Memory + "/slurm/uid_0/job_7", "/sys/fs/cgroup/unified"},
       400 * kMB,
       3},
      {"v2 at /sys/fs/cgroup/unified beside v1 controllers",
       {hybridMounts("/"),
        "1:cpu,cpuacct:/\n4:memory:/\n0::/user.slice/job\n",
        {{"sys/fs/cgroup/unified/user.slice/job/memory.max", "250000000\n"},
         {"sys/fs/cgroup/unified/user.slice/job/memory.events", "low 0\nhigh 0\nmax 9\noom 2\noom_kill 2\n"},
         {"sys/fs/cgroup/memory.max", "100000000\n"}}},
       {"/sys/fs/cgroup/cpu,cpuacct", v1Memory, "/sys/fs/cgroup/unified/user.slice/job"},
       250 * kMB,
       2},
      {"v1 with the job's group mounted as the root (a container without a namespace)",
       {"36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
        "4:memory:/docker/abc/step\n",
        {{"sys/fs/cgroup/memory/step/memory.limit_in_bytes", "9223372036854771712\n"},
         {"sys/fs/cgroup/memory/memory.limit_in_bytes", "700000000\n"},
         {"sys/fs/cgroup/memory/step/memory.oom_control", "oom_kill 0\n"}}},
       {v1Memory + "/step"},
       700 * kMB,
       0},
      {"v1 in a cgroup namespace: the mount's root lies two levels above, the run's group is the one listing it",
       {hybridMounts("/../.."),
        "4:memory:/\n",
        {{"sys/fs/cgroup/memory/jobs/a/memory.limit_in_bytes", "900000000\n"},
         {"sys/fs/cgroup/memory/jobs/a/cgroup.procs", "1\n2\n"},
         {"sys/fs/cgroup/memory/jobs/b/memory.limit_in_bytes", "400000000\n"},
         {"sys/fs/cgroup/memory/jobs/b/cgroup.procs", "1\n" + kPid + "\n"},
         {"sys/fs/cgroup/memory/jobs/b/memory.oom_control", "oom_kill 1\n"},
         {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "2000000000\n"}}},
       {v1Memory + "/jobs/b"},
       400 * kMB,
       1},
      {"v2 in a namespace, the run in a group nested below the namespace's root",
       {"42 32 0:39 /../../.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
        "0::/step/task\n",
        {{"sys/fs/cgroup/k/u/j/step/task/cgroup.procs", kPid + "\n"},
         {"sys/fs/cgroup/k/u/j/step/task/memory.events", "oom_kill 4\n"},
         {"sys/fs/cgroup/k/u/j/memory.max", "300000000\n"},
         {"sys/fs/cgroup/k/u/memory.max", "max\n"}}},
       {"/sys/fs/cgroup/k/u/j/step/task"},
       300 * kMB,
       4},
      {"a namespace whose group cannot be found: the mount's own group, whose count is not the run's",
       {"36 32 0:33 /.. /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
        "4:memory:/\n",
        {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "500000000\n"},
         {"sys/fs/cgroup/memory/memory.oom_control", "oom_kill 8\n"}}},
       {v1Memory + " (above)"},
       500 * kMB,
       -1},
      {"a mount point with a blank, escaped",
       {"36 32 0:33 / /srv/cg\\040mem rw - cgroup cgroup rw,memory\n",
        "4:memory:/j\n",
        {{"srv/cg mem/j/memory.limit_in_bytes", "600000000\n"}}},
       {"/srv/cg mem/j"},
       600 * kMB,
       -1},
      {"no mountinfo: the usual places below /sys/fs/cgroup",
       {"", "4:memory:/j\n", {{"sys/fs/cgroup/memory/j/memory.limit_in_bytes", "800000000\n"}}},
       {v1Memory + "/j"},
       800 * kMB,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Found found = readTree(c.tree);
    EXPECT_EQ(found.folders, c.folders);
    EXPECT_EQ(found.limits.memoryLimit, c.memoryLimit);
    EXPECT_EQ(found.kills, c.kills);
  }
}

// The words said of a helper killed for want of memory, and of one that cannot fit at all.
TEST(ControlGroups, MemoryTextsSayTheAmounts) {
  EXPECT_EQ(memoryText(419'430'400), "419 MB");
  EXPECT_EQ(memoryText(3'000'000'000), "3.0 GB");
  const std::string killed = killedForMemoryText(2, "one converter", 540 * kMB);
  EXPECT_TRUE(killed.starts_with("killed by the kernel for want of memory (2 kills in the run's memory group): "))
      << killed;
  EXPECT_TRUE(killed.ends_with(", and one converter needs up to about 540 MB")) << killed;
  EXPECT_TRUE(killedForMemoryText(1, "one converter", 0).starts_with("killed by the kernel for want of memory: "));
}

// A memory group of its own for a test, below the test's own v1 memory group, removed at the end;
// empty where the machine does not allow one (not root, no writable v1 memory controller).
class MemoryGroup {
 public:
  explicit MemoryGroup(long long limit) {
    for (const RunControlGroup& group : runControlGroups("/")) {
      if (!group.own || group.controllers != "memory") continue;
      const std::string folder = group.folder + "/korvelan-test-" + std::to_string(getpid());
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

 private:
  std::string folder_;
};

// In a real cgroup namespace (`unshare -C` as a container runtime gives a job) /proc/self/cgroup
// reads "/", and the limit of the group the run is in is still found.
TEST(ControlGroups, TheLimitIsFoundInsideARealNamespace) {
  const MemoryGroup group(400LL << 20);
  if (group.folder().empty()) GTEST_SKIP() << "no v1 memory group can be made here (needs root and cgroup v1)";
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(answer[0]);
    std::ofstream(group.folder() + "/cgroup.procs") << getpid() << std::flush;
    long long found[2] = {-2, -2};
    if (unshare(CLONE_NEWCGROUP) == 0) {
      std::ifstream cgroup("/proc/self/cgroup");
      std::string text((std::istreambuf_iterator<char>(cgroup)), {});
      found[0] = text.find(":memory:/\n") != std::string::npos ? readJobLimits().memoryLimit : -3;
      found[1] = memoryKillCount();
    }
    if (write(answer[1], found, sizeof found) != sizeof found) _exit(2);
    _exit(0);
  }
  close(answer[1]);
  long long found[2] = {0, 0};
  const ssize_t got = read(answer[0], found, sizeof found);
  close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof found));
  if (found[0] == -2) GTEST_SKIP() << "no cgroup namespace can be made here";
  EXPECT_EQ(found[0], 400LL << 20);
  EXPECT_EQ(found[1], 0);
}

}  // namespace
}  // namespace korvelan
