// The kernel's out-of-memory kills of the run's helpers, as the run's memory control group counts
// them, and the words that say a helper was killed for want of memory.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace korvelan {

// The kernel's out-of-memory kills in the run's own memory control group so far (oom_kill of cgroup
// v2's memory.events, which counts the group's whole subtree, or of v1's memory.oom_control, which
// counts the group's own processes; the helpers run in the run's group); -1 when none can be read.
// `root` as for readJobLimits (helpers/job_limits.h).
long long memoryKillCount(const std::string& root = "/");

// Counts the kills from its making on. With `stopHelpers`, a thread of its own checks the count
// every tenth of a second and stops the running step's helpers (stopStepHelpers) as soon as it
// rises: a converter whose child the kernel killed may wait for it until its time limit, and what
// it would make then is missing anyway. Without a thread (none could start) it only counts. While
// its thread watches, it counts as a helper step (an interrupt is left to the steps): the caller
// calls endStepIfInterrupted once it has gone.
class MemoryKillWatch {
 public:
  explicit MemoryKillWatch(bool stopHelpers = false, const std::string& root = "/");
  ~MemoryKillWatch();
  MemoryKillWatch(const MemoryKillWatch&) = delete;
  MemoryKillWatch& operator=(const MemoryKillWatch&) = delete;

  // The kills since it was made (0 when the count cannot be read); once it has stopped the helpers,
  // at least 1.
  long long killsSince() const;
  bool stoppedHelpers() const;

 private:
  void watch();

  std::string file_;  // where the count is read, or ""
  long long before_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

// An amount of memory for messages: "420 MB" below a gigabyte, "3.0 GB" (gigabytesText) from there
// on; decimal units.
std::string memoryText(long long bytes);

// Why a helper was killed, in words: "killed by the kernel for want of memory (2 kills in the run's
// memory group): the run's memory limit is 420 MB, and one converter needs up to about 800 MB", with
// `helper` ("one converter", "one logo drawing") and `bytesEach` what one such helper may take; the
// count is said from 2 on, and the limit and the need are left out where unknown.
std::string killedForMemoryText(long long kills, const std::string& helper, long long bytesEach);

// Why a helper that needs at least `bytesEach` cannot run at all in the job's memory, or "": its
// memory limit is below that. `helper` as above.
std::string whyNoRoomFor(const std::string& helper, long long bytesEach);

}  // namespace korvelan
