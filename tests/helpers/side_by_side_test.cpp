// Helpers run side by side: never more at once than asked, each with its own limit, and none started
// once one has failed.
#include "helpers/side_by_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::readFile;
using testing::splitLines;
using testing::TempDir;

// The most jobs running at once, from the "+" and "-" lines they appended to one log.
int mostAtOnce(const std::string& log) {
  int running = 0;
  int most = 0;
  for (const std::string& line : splitLines(log)) {
    running += line == "+" ? 1 : -1;
    most = std::max(most, running);
  }
  return most;
}

TEST(SideBySide, NeverMoreAtOnceThanAsked) {
  TempDir dir;
  const std::string log = shellWord(dir.path() + "log");
  std::vector<HelperJob> jobs(
      6, HelperJob{.command = "echo + >> " + log + "; sleep 0.3; echo - >> " + log, .limit = 30});
  for (int atOnce : {1, 2, 3}) {
    SCOPED_TRACE(atOnce);
    std::filesystem::remove(dir.path() + "log");
    const auto ends = runSideBySide(jobs, atOnce, helperEnvironment(HelperKind::Tool));
    ASSERT_EQ(ends.size(), jobs.size());
    for (const ShellResult& end : ends) EXPECT_TRUE(end.succeeded());
    EXPECT_EQ(mostAtOnce(readFile(dir.path() + "log")), atOnce);
  }
}

// The job that fails says how it ended (a signal as a signal, a limit as a limit); after it no job
// starts, and those not started say so.
TEST(SideBySide, AFailureStartsNoFurtherJob) {
  const std::vector<HelperJob> jobs = {
      {.command = "true", .limit = 30},
      {.command = "kill -9 $$", .limit = 30},
      {.command = "true", .limit = 30},
  };
  const auto ends = runSideBySide(jobs, 1, helperEnvironment(HelperKind::Tool));
  EXPECT_TRUE(ends[0].succeeded());
  EXPECT_EQ(ends[1].signal, 9);
  EXPECT_FALSE(ends[2].started);

  const auto stopped =
      runSideBySide({{.command = "sleep 30", .limit = 1}, {.command = "exit 3", .limit = 30}}, 2,
                    helperEnvironment(HelperKind::Tool));
  EXPECT_TRUE(stopped[0].timedOut);
  EXPECT_EQ(stopped[1].status, 3);
  // A judge of the caller's decides what counts as done.
  const auto judged = runSideBySide({{.command = "exit 3", .limit = 30}, {.command = "true", .limit = 30}}, 1,
                                    helperEnvironment(HelperKind::Tool),
                                    [](std::size_t, const ShellResult& end) { return end.status == 3; });
  EXPECT_TRUE(judged[1].succeeded());
}

}  // namespace
}  // namespace korvelan
