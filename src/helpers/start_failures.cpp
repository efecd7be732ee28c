/*
 * Keeps the first resource-starved start from any thread in two atomics and turns it into an end
 * of the run with its cause in words. noteStarvedStart records it and stops the step's helpers;
 * endRunIfStarved later reads the record and ends through endRunStarved; clearStarvedStart empties
 * it for another run.
 */
#include "helpers/start_failures.h"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "helpers/interrupts.h"
#include "outputs/run_end.h"

namespace korvelan {

namespace {

std::atomic<int> starvedError{0};
std::atomic<const char*> starvedWhat{nullptr};

}  // namespace

bool startStarved(int error) {
  return error == EAGAIN || error == ENOMEM;
}

std::string startFailureCause(int error) {
  std::string cause = std::strerror(error);
  struct rlimit limit {};
  // The number is named only when getrlimit succeeds and the soft limit is finite, e.g. a limit of
  // 3 ends the cause with "is 3".
  if (error == EAGAIN && getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    cause += ": the limit on your processes and threads (ulimit -u) is " + std::to_string(limit.rlim_cur);
  else if (error == EAGAIN)
    cause += ": the system's limit on processes and threads is reached";
  else if (error == ENOMEM)
    cause += ": the memory the run may use is taken";
  return cause;
}

void noteStarvedStart(int error, const char* what) {
  int none = 0;
  // Only the first error is kept; the name is stored after it, so a reader may find the error
  // without a name.
  if (starvedError.compare_exchange_strong(none, error)) starvedWhat.store(what);
  stopStepHelpers();
}

void endRunIfStarved() {
  const int error = starvedError.load();
  // A missing name is told as "a helper program".
  if (error != 0)
    endRunStarved(error, starvedWhat.load() != nullptr ? starvedWhat.load() : "a helper program");
}

void endRunStarved(int error, const char* what) {
  std::cout << "Error: not enough memory for this run." << std::endl;
  std::cerr << "Error: " << what << " could not be started (" << startFailureCause(error)
            << "); the run ends and removes its unfinished files." << std::endl;
  endRun(1);
}

void clearStarvedStart() {
  starvedError.store(0);
  starvedWhat.store(nullptr);
}

}  // namespace korvelan
