/*
 * Works out how many CPUs and how much memory a run may use, reading files below a root folder:
 * the CPUs the process may run on from proc/self/status, narrowed by the lowest CPU quota of its
 * control groups and every group above them, and the memory left as the lesser of MemAvailable and
 * the lowest group limit less its use. Groups that name no controllers are read through cpu.max
 * and memory.max, the others through the cfs and memory.limit files of their controller.
 * helpersAtOnce turns the result into how many helpers start together.
 */
#include "helpers/job_limits.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "helpers/control_groups.h"

namespace korvelan {

namespace {

// A memory limit this large is none: cgroup v1 writes "no limit" as the largest page-aligned number.
constexpr long long kNoLimit = 1LL << 60;

// A missing or unreadable file gives "", which the callers take as no value.
std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

// The leading decimal number of `text` (after blanks), or `none` when there is none.
long long numberIn(std::string_view text, long long none = -1) {
  // Leading blanks are skipped; text that begins with no digit, such as "max", gives `none`.
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : none;
}

// The CPUs of a list such as "0-3,8,10-11".
int cpusInList(std::string_view list) {
  int count = 0;
  while (!list.empty()) {
    // Worked example: "0-3,8" gives 4 for "0-3", then 1 for "8", so 5; a range such as "3-1" or
    // one with no number adds nothing.
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string_view range = list.substr(0, comma);
    const std::size_t dash = range.find('-');
    const long long first = numberIn(range.substr(0, dash));
    const long long last = dash == std::string_view::npos ? first : numberIn(range.substr(dash + 1));
    if (first >= 0 && last >= first) count += static_cast<int>(last - first + 1);
    // When no comma is left, min keeps the step at the list's end, which ends the loop.
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return count;
}

// The value of the line "name:\t..." of a /proc file.
std::string_view fieldOf(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    // The ':' must follow the name at once, so a longer field that begins with the same letters
    // does not match.
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      std::string_view value = line.substr(name.size() + 1);
      value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
      return value;
    }
    // A last line with no line end makes `at` pass the text's size, which ends the loop.
    at = end + 1;
  }
  return {};
}

struct GroupLimits {
  double cpus = -1;  // the lowest CPU quota, in CPUs; -1: none
  long long memoryLimit = -1;
  long long memoryLeft = -1;  // the lowest limit less use
};

void takeCpuQuota(GroupLimits& limits, long long quota, long long period) {
  // A quota or period of zero or less (v1's -1, or a missing file read as -1) is no quota; 150000
  // over 100000 gives 1.5 CPUs.
  if (quota <= 0 || period <= 0) return;
  const double cpus = static_cast<double>(quota) / static_cast<double>(period);
  if (limits.cpus < 0 || cpus < limits.cpus) limits.cpus = cpus;
}

void takeMemory(GroupLimits& limits, long long limit, long long used) {
  // A missing limit reads as -1, and kNoLimit or more is none; either leaves the limits as they
  // were.
  if (limit < 0 || limit >= kNoLimit) return;
  if (limits.memoryLimit < 0 || limit < limits.memoryLimit) limits.memoryLimit = limit;
  // Use is clamped at zero and the result too, so a group over its limit has 0 left, never a
  // negative amount.
  const long long left = std::max(0LL, limit - std::max(0LL, used));
  if (limits.memoryLeft < 0 || left < limits.memoryLeft) limits.memoryLeft = left;
}

// What a control group uses of its memory: its usage less the file cache it has not used lately
// (memory.stat's inactive_file, v1's total_inactive_file), which the kernel reclaims before it kills
// anything; a run that has just written its reports would otherwise seem to have little left.
long long memoryUsed(const std::string& folder, const char* usageFile, const char* inactiveField) {
  // A missing usage file counts as 0 used.
  const long long usage = numberIn(fileText(folder + "/" + usageFile), 0);
  const std::string stat = fileText(folder + "/memory.stat");
  std::istringstream lines(stat);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(inactiveField) && line.size() > std::strlen(inactiveField) &&
        line[std::strlen(inactiveField)] == ' ')
      return std::max(0LL, usage - numberIn(std::string_view(line).substr(std::strlen(inactiveField)), 0));
  return usage;
}

GroupLimits groupLimits(const std::string& root) {
  GroupLimits limits;
  for (const RunControlGroup& group : runControlGroups(root)) {
    // Each group and every one above it is read, the lowest quota and the least memory left
    // winning.
    if (group.controllers.empty()) {
      for (const std::string& folder : groupAndAbove(group)) {
        // "QUOTA PERIOD", or "max PERIOD" for none.
        const std::string cpuMax = fileText(folder + "/cpu.max");
        if (const std::size_t blank = cpuMax.find(' '); blank != std::string::npos)
          takeCpuQuota(limits, numberIn(cpuMax), numberIn(std::string_view(cpuMax).substr(blank + 1)));
        const std::string memoryMax = fileText(folder + "/memory.max");
        // "max" is no limit; an empty file reads as -1 and is dropped in takeMemory.
        if (!memoryMax.starts_with("max"))
          takeMemory(limits, numberIn(memoryMax), memoryUsed(folder, "memory.current", "inactive_file"));
      }
      continue;
    }
    if (hasController(group.controllers, "cpu")) {
      for (const std::string& folder : groupAndAbove(group))
        takeCpuQuota(limits, numberIn(fileText(folder + "/cpu.cfs_quota_us")),
                     numberIn(fileText(folder + "/cpu.cfs_period_us")));
    }
    if (hasController(group.controllers, "memory")) {
      for (const std::string& folder : groupAndAbove(group))
        takeMemory(limits, numberIn(fileText(folder + "/memory.limit_in_bytes")),
                   memoryUsed(folder, "memory.usage_in_bytes", "total_inactive_file"));
    }
  }
  return limits;
}

}  // namespace

JobLimits readJobLimits(const std::string& rootFolder) {
  // The trailing slash lets "/" and any other root join to "proc/..." alike.
  const std::string root = rootFolder.ends_with('/') ? rootFolder : rootFolder + "/";
  JobLimits limits;
  int cpus = cpusInList(fieldOf(fileText(root + "proc/self/status"), "Cpus_allowed_list"));
  if (cpus <= 0) cpus = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  const GroupLimits groups = groupLimits(root);
  // Worked example: a quota of 1.5 CPUs gives 2, 0.5 gives 1; the 1e-9 keeps a quota computed as a
  // hair over 2 at 2.
  if (groups.cpus > 0) cpus = std::min(cpus, std::max(1, static_cast<int>(std::ceil(groups.cpus - 1e-9))));
  limits.processors = cpus;
  const long long memAvailableKiB = numberIn(fieldOf(fileText(root + "proc/meminfo"), "MemAvailable"));
  // MemAvailable is in KiB; without it the amount stays unknown (-1) unless a group gives one.
  if (memAvailableKiB >= 0) limits.availableBytes = memAvailableKiB * 1024;
  if (groups.memoryLeft >= 0 && (limits.availableBytes < 0 || groups.memoryLeft < limits.availableBytes))
    limits.availableBytes = groups.memoryLeft;
  limits.memoryLimit = groups.memoryLimit;
  return limits;
}

int helpersAtOnce(const JobLimits& limits, int threads, long long bytesEach) {
  // Worked example: 8 threads, 4 processors, 3e9 bytes left, 1e9 each gives min(8,4)=4, then 3;
  // too little memory still gives 1.
  long long count = std::min(std::max(threads, 1), std::max(limits.processors, 1));
  if (limits.availableBytes >= 0 && bytesEach > 0) count = std::min(count, limits.availableBytes / bytesEach);
  return static_cast<int>(std::max(count, 1LL));
}

std::string gigabytesText(long long bytes) {
  char text[32];
  // Decimal gigabytes, one place: 1536000000 bytes gives "1.5 GB".
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return text;
}

}  // namespace korvelan
