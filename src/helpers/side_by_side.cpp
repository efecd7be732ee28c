#include "helpers/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "helpers/interrupts.h"

namespace korvelan {

std::vector<ShellResult> runSideBySide(const std::vector<HelperJob>& jobs, int atOnce,
                                       const HelperEnvironment& environment,
                                       const std::function<bool(std::size_t, const ShellResult&)>& done) {
  std::vector<ShellResult> results(jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  // Each job runs on a thread that waits for it: a helper dies with the thread that started it.
  const auto work = [&] {
    while (!stop && interruptSignal() == 0) {
      const std::size_t job = next++;
      if (job >= jobs.size()) return;
      results[job] = runShell(jobs[job].command, environment, jobs[job].limit, jobs[job].output);
      const bool ok = done ? done(job, results[job]) : results[job].succeeded();
      if (!ok) stop = true;
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(atOnce, 1)), jobs.size());
  std::vector<std::thread> workers;
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads (ulimit -u): the jobs are run by the workers that started, this one included.
  }
  work();
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace korvelan
