// What the run may use of the machine, read from fake /proc and /sys/fs/cgroup trees, and how many
// helpers that lets run at once.
#include "helpers/job_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::TempDir;
using testing::writeFile;

constexpr long long kGB = 1'000'000'000;
constexpr long long kMB = 1'000'000;
// Below every limit of the cases: the machine's memory and CPUs limit nothing unless a case says so.
const std::string kEightCpus = "Name:\tkorvelan\nCpus_allowed_list:\t0-7\n";
const std::string kPlentyOfMemory = "MemTotal:       99999999 kB\nMemAvailable:   90000000 kB\n";

struct Tree {
  std::string cgroup = "";                                      // proc/self/cgroup
  std::vector<std::pair<std::string, std::string>> files = {};  // below sys/fs/cgroup/
  std::string status = kEightCpus;
  std::string meminfo = kPlentyOfMemory;
};

JobLimits limitsOf(const Tree& tree) {
  TempDir root;
  writeFile(root.path() + "proc/self/status", tree.status);
  writeFile(root.path() + "proc/meminfo", tree.meminfo);
  writeFile(root.path() + "proc/self/cgroup", tree.cgroup);
  for (const auto& [path, text] : tree.files) writeFile(root.path() + "sys/fs/cgroup/" + path, text);
  return readJobLimits(root.path());
}

// Each limit alone bounds the helpers at once: the threads answer, the CPU affinity, a CPU quota
// (cgroup v2 and v1, on the run's own group or one above it), a memory limit less its use (v2 and
// v1, walking up from the run's group), and MemAvailable. A helper costs 600 MB here.
TEST(JobLimits, EachLimitBoundsTheHelpersAtOnce) {
  const long long each = 600 * kMB;
  const struct Case {
    const char* what;
    Tree tree;
    int threads;
    int atOnce;
    long long memoryLimit;  // -1: none
  } cases[] = {
      {"nothing but the threads answer", {.cgroup = "0::/\n"}, 2, 2, -1},
      {"an affinity of 2 CPUs", {.cgroup = "0::/\n", .status = "Cpus_allowed_list:\t2,5\n"}, 8, 2, -1},
      {"an affinity of 3 CPUs in ranges",
       {.cgroup = "0::/\n", .status = "Cpus_allowed_list:\t0-1,6-6\n"},
       8,
       3,
       -1},
      {"v2 cpu.max of 2 CPUs",
       {.cgroup = "0::/job/step\n", .files = {{"job/step/cpu.max", "200000 100000\n"}}},
       8,
       2,
       -1},
      {"v2 cpu.max of 1.5 CPUs above the run's group",
       {.cgroup = "0::/job/step\n",
        .files = {{"job/step/cpu.max", "max 100000\n"}, {"job/cpu.max", "150000 100000\n"}}},
       8,
       2,
       -1},
      {"v1 cpu.cfs_quota_us of 3 CPUs",
       {.cgroup = "4:cpu,cpuacct:/slurm/job\n",
        .files = {{"cpu,cpuacct/slurm/job/cpu.cfs_quota_us", "300000\n"},
                  {"cpu,cpuacct/slurm/job/cpu.cfs_period_us", "100000\n"}}},
       8,
       3,
       -1},
      {"v1 without a quota",
       {.cgroup = "4:cpu:/a\n",
        .files = {{"cpu/a/cpu.cfs_quota_us", "-1\n"}, {"cpu/a/cpu.cfs_period_us", "100000\n"}}},
       8,
       8,
       -1},
      {"v2 memory.max of 3 GB, 0.6 GB used",
       {.cgroup = "0::/job\n",
        .files = {{"job/memory.max", "3000000000\n"}, {"job/memory.current", "600000000\n"}}},
       8,
       4,
       3 * kGB},
      {"v2 memory.max of 2 GB two levels above the run's group, whose own is max",
       {.cgroup = "0::/user/job/step\n",
        .files = {{"user/job/step/memory.max", "max\n"},
                  {"user/memory.max", "2000000000\n"},
                  {"user/memory.current", "100000000\n"}}},
       8,
       3,
       2 * kGB},
      {"v1 memory.limit_in_bytes of 3 GB above a group without a limit",
       {.cgroup = "7:memory:/slurm/uid_1/job_2\n",
        .files = {{"memory/slurm/uid_1/job_2/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"memory/slurm/uid_1/job_2/memory.usage_in_bytes", "500000000\n"},
                  {"memory/slurm/uid_1/memory.limit_in_bytes", "3000000000\n"},
                  {"memory/slurm/uid_1/memory.usage_in_bytes", "1300000000\n"}}},
       8,
       2,
       3 * kGB},
      {"MemAvailable below every limit",
       {.cgroup = "0::/\n", .meminfo = "MemAvailable:    1200000 kB\n"},
       8,
       2,
       -1},
      {"less memory than one helper takes",
       {.cgroup = "0::/\n", .meminfo = "MemAvailable:     100000 kB\n"},
       8,
       1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JobLimits limits = limitsOf(c.tree);
    EXPECT_EQ(helpersAtOnce(limits, c.threads, each), c.atOnce);
    EXPECT_EQ(limits.memoryLimit, c.memoryLimit);
  }
}

// The available memory is the lowest of MemAvailable and each group's limit less its use; a group
// that uses more than its limit leaves nothing, and the run still starts one helper.
TEST(JobLimits, AvailableMemoryIsTheLowestOnTheWayUp) {
  const JobLimits limits = limitsOf({.cgroup = "0::/a/b\n",
                                     .files = {{"a/b/memory.max", "4000000000\n"},
                                               {"a/b/memory.current", "1000000000\n"},
                                               {"a/memory.max", "5000000000\n"},
                                               {"a/memory.current", "4500000000\n"}}});
  EXPECT_EQ(limits.availableBytes, 500 * kMB);
  EXPECT_EQ(limits.memoryLimit, 4 * kGB);
  // File cache not used lately is not counted as use (v2 inactive_file, v1 total_inactive_file).
  EXPECT_EQ(
      limitsOf({.cgroup = "0::/a\n",
                .files = {{"a/memory.max", "3000000000\n"},
                          {"a/memory.current", "2000000000\n"},
                          {"a/memory.stat", "anon 500000000\nfile 1500000000\ninactive_file 1200000000\n"}}})
          .availableBytes,
      2200 * kMB);
  EXPECT_EQ(
      limitsOf({.cgroup = "9:memory:/j\n",
                .files = {{"memory/j/memory.limit_in_bytes", "3000000000\n"},
                          {"memory/j/memory.usage_in_bytes", "2000000000\n"},
                          {"memory/j/memory.stat", "inactive_file 5\ntotal_inactive_file 1000000000\n"}}})
          .availableBytes,
      2 * kGB);
  EXPECT_EQ(helpersAtOnce(limitsOf({.cgroup = "0::/a\n",
                                    .files = {{"a/memory.max", "1000\n"}, {"a/memory.current", "2000\n"}}}),
                          8, kMB),
            1);
}

// Files that are missing or say nothing readable limit nothing; the machine's own files give at least
// one processor.
TEST(JobLimits, WhatCannotBeReadLimitsNothing) {
  TempDir empty;
  const JobLimits none = readJobLimits(empty.path());
  EXPECT_GE(none.processors, 1);
  EXPECT_EQ(none.availableBytes, -1);
  EXPECT_EQ(none.memoryLimit, -1);
  EXPECT_EQ(helpersAtOnce(none, 3, kGB), std::min(3, none.processors));
  const JobLimits garbled =
      limitsOf({.cgroup = "garbled\n0::/x\n", .files = {{"x/memory.max", "lots\n"}, {"x/cpu.max", "\n"}}});
  EXPECT_EQ(garbled.processors, 8);
  EXPECT_EQ(garbled.memoryLimit, -1);
  const JobLimits machine = readJobLimits();
  EXPECT_GE(machine.processors, 1);
  EXPECT_GT(machine.availableBytes, 0);
  EXPECT_EQ(gigabytesText(3 * kGB), "3.0 GB");
  EXPECT_EQ(gigabytesText(1'560'000'000), "1.6 GB");
}

}  // namespace
}  // namespace korvelan
