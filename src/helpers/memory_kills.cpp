#include "helpers/memory_kills.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "helpers/control_groups.h"
#include "helpers/interrupts.h"
#include "helpers/job_limits.h"

namespace korvelan {

namespace {

constexpr std::chrono::milliseconds kCheckEvery{100};

// The number of the line "oom_kill N" of a memory.events or memory.oom_control file, or -1.
long long oomKillsIn(const std::string& path) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    long long count = -1;
    if (line.starts_with("oom_kill ") && std::sscanf(line.c_str() + 9, "%lld", &count) == 1) return count;
  }
  return -1;
}

// The file that counts the kernel's out-of-memory kills in the run's own memory group, or "".
std::string memoryKillFile(const std::string& rootFolder) {
  const std::string root = rootFolder.ends_with('/') ? rootFolder : rootFolder + "/";
  // Only the run's own group: a group above it counts its other jobs' kills too (v2), or none of the
  // run's (v1).
  for (const RunControlGroup& group : runControlGroups(root)) {
    if (!group.own) continue;
    std::string file;
    if (group.controllers.empty())
      file = group.folder + "/memory.events";
    else if (hasController(group.controllers, "memory"))
      file = group.folder + "/memory.oom_control";
    if (!file.empty() && oomKillsIn(file) >= 0) return file;
  }
  return "";
}

}  // namespace

long long memoryKillCount(const std::string& root) {
  const std::string file = memoryKillFile(root);
  return file.empty() ? -1 : oomKillsIn(file);
}

MemoryKillWatch::MemoryKillWatch(bool stopHelpers, const std::string& root)
    : file_(memoryKillFile(root)), before_(file_.empty() ? -1 : oomKillsIn(file_)) {
  if (!stopHelpers || before_ < 0) return;
  // Counted as a helper step while it watches, so that a stop it makes holds only until the watch
  // and the steps within it have ended, never into a later step.
  helperStepBegins();
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (const std::system_error&) {
    // No thread: the kills are still counted once the helpers have ended.
    helperStepEnds();
  }
}

MemoryKillWatch::~MemoryKillWatch() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (!thread_.joinable()) return;
  thread_.join();
  helperStepEnds();
}

void MemoryKillWatch::watch() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    wake_.wait_for(lock, kCheckEvery);
    if (ending_) return;
    if (oomKillsIn(file_) > before_) {
      stopped_ = true;
      stopStepHelpers();
      return;
    }
  }
}

long long MemoryKillWatch::killsSince() const {
  const long long now = before_ < 0 ? -1 : oomKillsIn(file_);
  const long long kills = now > before_ ? now - before_ : 0;
  return stoppedHelpers() ? std::max(kills, 1LL) : kills;
}

bool MemoryKillWatch::stoppedHelpers() const {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

std::string memoryText(long long bytes) {
  if (bytes >= 1'000'000'000) return gigabytesText(bytes);
  return std::to_string((bytes + 500'000) / 1'000'000) + " MB";
}

std::string killedForMemoryText(long long kills, const std::string& helper, long long bytesEach) {
  const JobLimits limits = readJobLimits();
  std::string text = "killed by the kernel for want of memory";
  if (kills > 1) text += " (" + std::to_string(kills) + " kills in the run's memory group)";
  std::string amounts;
  if (limits.memoryLimit >= 0)
    amounts = "the run's memory limit is " + memoryText(limits.memoryLimit);
  else if (limits.availableBytes >= 0)
    amounts = "the machine has " + memoryText(limits.availableBytes) + " of memory available";
  if (bytesEach > 0)
    amounts += (amounts.empty() ? "" : ", and ") + helper + " needs up to about " + memoryText(bytesEach);
  return amounts.empty() ? text : text + ": " + amounts;
}

std::string whyNoRoomFor(const std::string& helper, long long bytesEach) {
  const JobLimits limits = readJobLimits();
  if (limits.memoryLimit < 0 || bytesEach <= 0 || limits.memoryLimit >= bytesEach) return "";
  return "not tried: " + helper + " needs at least " + memoryText(bytesEach) + ", more than the run's memory limit of " +
         memoryText(limits.memoryLimit);
}

}  // namespace korvelan
