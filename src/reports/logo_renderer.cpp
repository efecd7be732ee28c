// The renderer runs as a child in a process group of its own, its standard input a pipe only this
// process writes to: closing that pipe (or this process dying) ends it, and the group is killed
// afterwards so that no drawing it started outlives the batch. It reports that it listens by one
// line on its standard output, another pipe, which it then closes.
#include "reports/logo_renderer.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/globals.h"
#include "core/utilities.h"
#include "helpers/helper_output.h"
#include "helpers/interrupts.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "helpers/trust.h"

namespace korvelan {

namespace {

// The renderer says it is ready once it listens, before it loads the logo library (drawings asked for
// meanwhile wait on its socket): starting takes well under a second even on a busy machine.
constexpr int kStartMilliseconds = 5000;
// The renderer ends within milliseconds of its input closing; past this it is killed.
constexpr int kStopMilliseconds = 2000;

// Waits until the renderer writes its ready line, ends, or the deadline passes.
bool awaitReady(int fd) {
  const timespec deadline = deadlineAfter(kStartMilliseconds);
  std::string line;
  while (line.size() < 6) {
    pollfd entry{fd, POLLIN, 0};
    const int polled = poll(&entry, 1, static_cast<int>(millisecondsUntil(deadline)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char buffer[8];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line == "ready\n";
}

// The processors this thread may run on (its affinity mask, which the renderer inherits), at least 1:
// a worker beyond them would only hold memory.
int usableProcessors() {
  for (std::size_t cpus = 1024; cpus <= (1U << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(1, count);
    if (errno != EINVAL) break;  // EINVAL: a mask larger than this one
  }
  return 1;
}

// The compiled client beside the running program, or "" when it is not built there or may not be
// run (the commands then draw on their own).
std::string compiledClient() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const std::string client = (program.parent_path() / kLogoClientProgram).string();
  if (access(client.c_str(), X_OK) != 0) return "";
  if (const std::string why = whyNotRunnable(client); !why.empty()) {
    std::cerr << "Not running " << client << " (" << why << "); the logo commands draw on their own." << std::endl;
    return "";
  }
  return client;
}

}  // namespace

std::string logoWaits() {
  if (logoTimeLimit <= 0) return "";
  const long long twoThirds = 1000LL * logoTimeLimit * 2 / 3;
  return std::to_string(logoReplyWait > 0 ? std::min<long long>(logoReplyWait, twoThirds) : twoThirds);
}

LogoRenderer::LogoRenderer(bool wanted, int workers) {
  GivenVariables batch;
  const std::string waits = logoWaits();
  if (!waits.empty()) batch.emplace_back(kLogoWaitsVariable, waits);
  if (!logoTrace.empty()) batch.emplace_back(kLogoTraceVariable, logoTrace);
  const std::string client = compiledClient();
  // Without the client the wrapper runs every command itself: no renderer then.
  if (wanted && !waits.empty() && !client.empty() && start(workers, batch)) {
    batch.emplace_back(kLogoSocketVariable, socket_);
    batch.emplace_back(kLogoClientVariable, client);
  } else {
    stop();
  }
  environment_ = helperEnvironment(HelperKind::Tool, batch);
}

bool LogoRenderer::start(int workers, const GivenVariables& batch) {
  const char* rendererSwitch = std::getenv(kLogoRendererSwitch);
  if (rendererSwitch != nullptr && std::string_view(rendererSwitch) == "off") return false;
  script_ = toolRootPath + kLogoRendererScript;
  if (access(script_.c_str(), X_OK) != 0) return false;
  // In the temporary folder when the socket's path fits there.
  folder_ = PrivateFolder("korvelan-logos-", sizeof(sockaddr_un::sun_path) - sizeof("/socket"));
  if (!folder_) return false;
  socket_ = folder_.pathOf("socket");

  int lifeline[2];
  int ready[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return false;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(lifeline[0]);
    close(lifeline[1]);
    return false;
  }
  // Its error stream goes to a file of its folder, copied to the program's once it has ended.
  const int errors = folder_.create("errors");
  std::string workerCount = std::to_string(std::clamp(workers, 1, usableProcessors()));
  char* argv[] = {script_.data(), socket_.data(), workerCount.data(), nullptr};
  const EnvironmentBlock environment(helperEnvironment(HelperKind::Tool, batch));
  const pid_t pid =
      errors < 0 ? -1 : spawnHelper(script_.c_str(), argv, environment.get(), lifeline[0], ready[1], errors);
  if (errors >= 0) close(errors);
  close(lifeline[0]);
  close(ready[1]);
  lifeline_ = lifeline[1];
  if (pid > 0) {
    pid_ = pid;
    groupSlot_ = registerHelperGroup(pid);  // an interrupt of the run kills it and its drawings
  }
  listening_ = pid > 0 && awaitReady(ready[0]);
  close(ready[0]);
  return listening_;
}

LogoRenderer::~LogoRenderer() {
  stop();
}

void LogoRenderer::stop() {
  if (lifeline_ >= 0) close(lifeline_);
  lifeline_ = -1;
  std::string fault;
  if (pid_ > 0) {
    // A little while to end by itself; then it and whatever it left go.
    const bool ended = awaitHelperEnd(pid_, kStopMilliseconds);
    const int status = endHelper(pid_, groupSlot_);
    if (!ended)
      fault =
          (listening_ ? "did not end within " + std::to_string(kStopMilliseconds) + " ms of its batch's end"
                      : "was not listening after " + std::to_string(kStartMilliseconds) + " ms") +
          " and was stopped";
    else if (listening_ && status == 128 + SIGALRM)  // the renderer's own limit on loading the library
      fault = "did not load the logo library within its reply wait of " + logoWaits() + " ms and was stopped";
    else if (status != 0)
      fault = "ended with status " + std::to_string(status);
    groupSlot_ = -1;
    pid_ = -1;
  }
  if (folder_) {
    const int errors = folder_.openForReading("errors");
    if (errors >= 0) copyToErrorStream(errors);
    folder_ = PrivateFolder();
  }
  // After its own messages, which say why. A renderer the stage stopped (an interrupt of the run, or
  // a batch that gave up its logos) ended for that reason, which is said where it is decided.
  if (!fault.empty() && !stepHelpersStopped()) {
    std::cout.flush();
    std::cerr << "The logo renderer " << script_ << " " << fault
              << "; the logo commands it did not answer drew on their own." << std::endl;
  }
  socket_.clear();
  listening_ = false;
}

}  // namespace korvelan
