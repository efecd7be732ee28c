// What the run may use of the machine when it starts helpers side by side: the processors and the
// memory of its job, as a batch system or a container limits them (CPU affinity, the CPU quota and
// memory limit of its control groups), not the whole machine's.
#pragma once

#include <string>

namespace korvelan {

struct JobLimits {
  int processors = 1;             // the CPUs of the run's affinity, fewer when a CPU quota allows fewer
                                  // (a quota of 1.5 CPUs counts as 2)
  long long availableBytes = -1;  // the lowest of MemAvailable and, for each control group from the
                                  // run's own up, its memory limit less its use (less the file cache
                                  // it has not used lately, which is reclaimed first); -1: none known
  long long memoryLimit = -1;     // the lowest memory limit of those control groups; -1: none
};

// Reads the limits from the files below `root` ("/" for the machine; the tests give a tree of their
// own): proc/self/status (Cpus_allowed_list), proc/meminfo (MemAvailable), and in the run's control
// groups as it sees them (helpers/control_groups.h) and every one above them: cgroup v2's cpu.max, memory.max,
// memory.current and memory.stat, and v1's cpu.cfs_quota_us and cpu.cfs_period_us (the cpu
// controller's folder), memory.limit_in_bytes, memory.usage_in_bytes and memory.stat (the memory
// controller's). What cannot be read limits nothing.
JobLimits readJobLimits(const std::string& root = "/");

// How many helpers that each take `bytesEach` of memory the run starts at once: no more than
// `threads` (the threads the user answered), the processors, and what the available memory holds;
// at least one.
int helpersAtOnce(const JobLimits& limits, int threads, long long bytesEach);

// Bytes as "3.0 GB" (decimal units, one decimal) for messages.
std::string gigabytesText(long long bytes);

}  // namespace korvelan
