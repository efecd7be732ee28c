// Helpers run side by side, each through the shell runner (shell.h) with a time limit of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "helpers/helper_environment.h"
#include "helpers/shell.h"

namespace korvelan {

struct HelperJob {
  std::string command;  // the command line, as runShell takes it
  int limit = 0;        // seconds
  int output = -1;      // the descriptor its standard output goes to, as runShell takes it
};

// Runs `jobs` with at most `atOnce` of them at a time, in their order, each with `environment`. A job
// has done its work when `done` says so of its result (called on the thread that ran it; by default:
// it ended by itself with status 0). Once one has not, or the run is interrupted, no further job
// starts; those running end by themselves or at their limits. Returns each job's result in the jobs'
// order; a job never started has `started` false.
std::vector<ShellResult> runSideBySide(
    const std::vector<HelperJob>& jobs, int atOnce, const HelperEnvironment& environment,
    const std::function<bool(std::size_t job, const ShellResult& end)>& done = {});

}  // namespace korvelan
