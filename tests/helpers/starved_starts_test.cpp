// Threads and helpers that cannot be started for want of processes (`ulimit -u`): the side-by-side
// runner goes on with the workers that started, and the start that failed is carried into the run's
// ending, never an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "helpers/side_by_side.h"
#include "helpers/start_failures.h"
#include "outputs/run_end.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

// In a child of another user (root has no process limit) allowed one process, the runner is asked
// for three workers: none can be started beside it, and the first helper cannot start either. The
// runner returns (it once ended the program with std::terminate), the job says it did not start,
// and the run's ending follows: status 1.
TEST(StarvedStarts, TheRunnerGoesOnAndTheRunEndsWithItsCause) {
  if (geteuid() != 0) GTEST_SKIP() << "a process limit holds only for a user other than root";
  const HelperEnvironment& environment = helperEnvironment(HelperKind::Tool);
  const std::vector<HelperJob> jobs(3, HelperJob{.command = "exec true", .limit = 30});
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit one{1, 1};
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0 ||
        setrlimit(RLIMIT_NPROC, &one) != 0)
      _exit(10);
    clearStarvedStart();
    const std::vector<ShellResult> ends = runSideBySide(jobs, 3, environment);
    if (ends.size() != 3 || ends[0].started) _exit(11);
    try {
      endRunIfStarved();
    } catch (const RunEnded& ended) {
      _exit(ended.status == 1 ? 0 : 12);
    }
    _exit(13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korvelan
