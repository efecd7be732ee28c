#include "helpers/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "helpers/helper_environment.h"
#include "helpers/helper_output.h"
#include "helpers/interrupts.h"
#include "helpers/private_folder.h"
#include "helpers/start_failures.h"
#include "outputs/files.h"
#include "outputs/write_all.h"

namespace korvelan {

namespace {

bool plainShellChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
         ch == '.' || ch == '/' || ch == '+' || ch == '-';
}

// True once the child has ended; it stays unreaped, a zombie holding its process-group number.
bool childEnded(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) < 0)
    if (errno != EINTR) return true;  // not a child of ours (any more)
  return info.si_pid == pid;
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// What the helper's child needs, prepared before it starts: it shares this process's memory until it
// runs the program, so it may only make system calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* environment;
  int streams[3];  // for standard input, output and error; -1 for /dev/null
  int workingFolder;  // the run's private folder, or -1 to stay in the program's
  sigset_t mask;   // the caller's signal mask, for the helper
  pid_t parent;
  int error;  // errno of the step that failed, for the caller
};

[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void childFailed(ChildPlan& plan) {
  plan.error = errno != 0 ? errno : ECHILD;
  _exit(127);
}

// Runs in the new process before it becomes the helper. The program's signal handlers must not run
// here (a handler would work on the caller's memory), so each caught signal goes back to its default
// before the caller's mask is restored; ignored signals stay ignored, as for any child.
__attribute__((no_sanitize("address", "undefined"))) int startHelperChild(void* argument) {
  ChildPlan& plan = *static_cast<ChildPlan*>(argument);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) continue;
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  if (setpgid(0, 0) != 0) childFailed(plan);
  // Dies with the thread that started it; a caller already gone would never send the signal.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFailed(plan);
  if (getppid() != plan.parent) _exit(127);
  if (plan.workingFolder >= 0 && fchdir(plan.workingFolder) != 0) childFailed(plan);
  int source[3] = {plan.streams[0], plan.streams[1], plan.streams[2]};
  if (source[0] < 0 && (source[0] = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) childFailed(plan);
  // A source among 0 to 2 would be overwritten by the duplication before it: lift it out of the way
  // first (the lifted copy closes when the program starts).
  for (int& fd : source)
    if (fd < 3 && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) childFailed(plan);
  for (int target = 0; target < 3; ++target)
    if (dup2(source[target], target) < 0) childFailed(plan);
  sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
  execve(plan.program, plan.argv, plan.environment);
  childFailed(plan);
}

// Until the helper has ended (true) or the deadline, when there is one, has passed (false), copying
// its output meanwhile when there is one. A descriptor of the process tells when it ends; without one
// (an older kernel) the wait checks in growing steps, 1 ms to 50 ms.
bool awaitEnd(pid_t pid, int processFd, OutputCopy* output, const timespec* deadline) {
  int pauseMs = 1;
  for (;;) {
    if (processFd < 0 && childEnded(pid)) return true;
    long long wait = -1;
    if (deadline != nullptr) {
      wait = millisecondsUntil(*deadline);
      if (wait == 0) return childEnded(pid);
    }
    if (processFd < 0) {
      wait = wait < 0 ? pauseMs : std::min<long long>(wait, pauseMs);
      pauseMs = std::min(pauseMs * 2, 50);
    }
    const int outputFd = output != nullptr ? output->fd() : -1;
    pollfd entries[2];
    nfds_t count = 0;
    if (outputFd >= 0) entries[count++] = {outputFd, POLLIN, 0};
    const nfds_t processEntry = count;
    if (processFd >= 0) entries[count++] = {processFd, POLLIN, 0};
    const int polled = poll(entries, count, static_cast<int>(std::min<long long>(wait, 1LL << 30)));
    if (polled <= 0) continue;
    if (outputFd >= 0 && entries[0].revents != 0) output->readSome();
    if (processFd >= 0 && entries[processEntry].revents != 0) return true;
  }
}

int processDescriptor(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// The program a shell's line on a command it did not find names ("sh: 1: exec: php5: not found"), or "".
std::string_view notFoundName(std::string_view line) {
  constexpr std::string_view kNotFound = ": not found";
  if (!line.ends_with(kNotFound)) return {};
  line.remove_suffix(kNotFound.size());
  const std::size_t colon = line.rfind(": ");
  return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 2);
}

// The file the shell would run for the command `name` (a path, or a name it looks up on the command
// search path `searchPath`): the first that is a file it may run, or "".
std::string programFile(std::string_view name, const std::string& searchPath) {
  const auto runnable = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return "";
  if (name.find('/') != std::string_view::npos) return runnable(std::string(name)) ? std::string(name) : "";
  for (std::size_t at = 0; at <= searchPath.size();) {
    const std::size_t colon = std::min(searchPath.find(':', at), searchPath.size());
    const std::string folder = searchPath.substr(at, colon - at);
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + std::string(name);
    if (colon > at && runnable(path)) return path;
    at = colon + 1;
  }
  return "";
}

// The interpreter that the program file at `path` names and that the system could not find: the
// program of its "#!" line, or the loader its ELF header names (PT_INTERP; a 64- or 32-bit
// little-endian file); "" when it names none or that one is there.
std::string missingInterpreter(const std::string& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  char head[256] = {};
  const ssize_t got = file ? pread(file.get(), head, sizeof head - 1, 0) : -1;
  if (got < 4) return "";
  std::string interpreter;
  if (head[0] == '#' && head[1] == '!') {
    const std::string_view line(head + 2, std::strcspn(head + 2, "\n"));
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin != std::string_view::npos)
      interpreter = line.substr(begin, line.find_first_of(" \t", begin) - begin);
  } else if (std::memcmp(head,
                         "\x7f"
                         "ELF",
                         4) == 0 &&
             got >= 0x34 && head[5] == 1) {
    const bool wide = head[4] == 2;
    const auto number = [&](std::size_t at, int size) {
      std::uint64_t value = 0;
      for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(head[at + i]);
      return value;
    };
    const std::uint64_t table = wide ? number(0x20, 8) : number(0x1C, 4);
    const std::uint64_t entrySize = wide ? number(0x36, 2) : number(0x2A, 2);
    const std::uint64_t entries = wide ? number(0x38, 2) : number(0x2C, 2);
    for (std::uint64_t i = 0; i < entries && i < 64 && interpreter.empty(); ++i) {
      unsigned char entry[56] = {};
      if (entrySize > sizeof entry ||
          pread(file.get(), entry, entrySize, static_cast<off_t>(table + i * entrySize)) !=
              static_cast<ssize_t>(entrySize))
        break;
      std::memcpy(head, entry, sizeof entry);
      if (number(0, 4) != 3) continue;  // PT_INTERP
      const std::uint64_t offset = wide ? number(8, 8) : number(4, 4);
      const std::uint64_t size = std::min<std::uint64_t>(wide ? number(0x20, 8) : number(0x10, 4), 4096);
      interpreter.resize(size);
      if (pread(file.get(), interpreter.data(), size, static_cast<off_t>(offset)) !=
          static_cast<ssize_t>(size))
        return "";
      interpreter.resize(std::strlen(interpreter.c_str()));
    }
  }
  if (interpreter.empty() || access(interpreter.c_str(), F_OK) == 0) return "";
  return interpreter;
}

// What a helper that ended with `status`, and whose last line on the error stream was `lastLine` and
// last line of the loader's `loaderLine`, says of why it could not start (ShellResult::startFailure). A
// shell that did not find a command it finds on `searchPath` could not start it: its "#!" line or its
// ELF header names an interpreter that is missing.
std::string startFailureOf(int status, const std::string& lastLine, const std::string& loaderLine,
                           const std::string& searchPath) {
  if (status == 127 && !loaderLine.empty()) return loaderLine;
  if (status == 126 && !lastLine.empty()) return lastLine;
  if (status != 127) return "";
  const std::string program = programFile(notFoundName(lastLine), searchPath);
  if (program.empty()) return "";
  const std::string interpreter = missingInterpreter(program);
  return lastLine + " (it is " + program +
         (interpreter.empty() ? std::string(")") : ", whose interpreter " + interpreter + " is missing)");
}

}  // namespace

// posix_spawn (POSIX_SPAWN_SETPGROUP, SETSIGDEF, SETSIGMASK and file actions) gives everything here but
// the death signal, PR_SET_PDEATHSIG set in the child and checked against getppid before the exec, which
// is the one reason this start is written out by hand.
pid_t spawnHelper(const char* program, char* const argv[], char* const environment[], int input, int output,
                  int errors) {
  ChildPlan plan{program, argv, environment, {input, output, errors}, runFolder().fd(), {}, getpid(), 0};
  // No signal may reach the child while it still runs in this process's memory; it restores the mask.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &plan.mask);
  // The child runs on a stack of its own while this thread waits, until the program has started: no
  // copy of this process's memory is made, however large the process.
  constexpr std::size_t kStack = 64 * 1024;
  void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  pid_t pid = -1;
  int error = ENOMEM;
  if (stack != MAP_FAILED) {
    pid =
        clone(startHelperChild, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    error = errno;
    munmap(stack, kStack);
  }
  pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  if (pid < 0) {
    errno = error;
    return -1;
  }
  if (plan.error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = plan.error;
    return -1;
  }
  return pid;
}

bool awaitHelperEnd(pid_t pid, int milliseconds) {
  const int processFd = processDescriptor(pid);
  const timespec deadline = deadlineAfter(milliseconds);
  const bool done = awaitEnd(pid, processFd, nullptr, milliseconds >= 0 ? &deadline : nullptr);
  if (processFd >= 0) close(processFd);
  return done;
}

int endHelper(pid_t pid, int slot, int* signal) {
  kill(-pid, SIGKILL);
  releaseHelperGroup(slot);
  int waitStatus = 0;
  pid_t reaped = -1;
  while ((reaped = waitpid(pid, &waitStatus, 0)) < 0 && errno == EINTR) {
  }
  if (signal != nullptr) *signal = reaped == pid && WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  return reaped == pid ? statusOf(waitStatus) : -1;
}

timespec deadlineAfter(long long milliseconds) {
  constexpr long kSecond = 1'000'000'000;
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  milliseconds = std::max(milliseconds, 0LL);
  at.tv_sec += static_cast<time_t>(milliseconds / 1000);
  at.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (at.tv_nsec >= kSecond) {
    at.tv_nsec -= kSecond;
    ++at.tv_sec;
  }
  return at;
}

long long millisecondsUntil(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000 +
                         (deadline.tv_nsec - now.tv_nsec) / 1'000'000;
  return std::max(left, 0LL);
}

std::string shellWord(const std::string& path) {
  const std::string word = !path.empty() && path.front() == '-' ? "./" + path : path;
  if (std::all_of(word.begin(), word.end(), plainShellChar)) return word;
  std::string quoted = "'";
  for (char ch : word) {
    if (ch == '\'')
      quoted += "'\\''";
    else
      quoted += ch;
  }
  return quoted + "'";
}

std::string singleQuotedLiteral(const std::string& text) {
  std::string quoted;
  for (char ch : text) {
    if (ch == '\\' || ch == '\'') quoted += '\\';
    quoted += ch;
  }
  return quoted;
}

ShellResult runShell(const std::string& command, const HelperEnvironment& environment, int timeLimitSeconds,
                     int outputFile) {
  ShellResult result;
  if (interruptSignal() != 0) {
    result.interrupted = true;
    return result;
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  char shell[] = "sh";
  char flag[] = "-c";
  std::string text = command;
  char* argv[] = {shell, flag, text.data(), nullptr};
  const EnvironmentBlock block(environment);
  const pid_t pid =
      spawnHelper("/bin/sh", argv, block.get(), -1, outputFile >= 0 ? outputFile : pipeEnds[1], pipeEnds[1]);
  const int spawnError = errno;
  close(pipeEnds[1]);
  OutputCopy output(pipeEnds[0]);
  if (pid < 0) {
    // Out of processes or memory: the run cannot do its work, and ends once the step has stopped.
    if (startStarved(spawnError)) noteStarvedStart(spawnError, "a helper program");
    return result;
  }
  result.started = true;
  // Known to the interrupt handler until the shell has ended; released before it is reaped, while
  // its group number cannot yet belong to anyone else.
  const int slot = registerHelperGroup(pid);
  const int processFd = processDescriptor(pid);

  const timespec deadline = deadlineAfter(1000LL * timeLimitSeconds);
  result.timedOut = !awaitEnd(pid, processFd, &output, timeLimitSeconds > 0 ? &deadline : nullptr);
  if (processFd >= 0) close(processFd);
  // Whatever the shell left running in its group goes with it (the shell too, past its time limit):
  // nothing of a helper outlives it, and nothing keeps its output open.
  result.status = endHelper(pid, slot, &result.signal);
  output.drain();
  result.startFailure = startFailureOf(result.status, output.lastLine(), output.loaderLine(),
                                       environment.value("PATH").value_or(""));
  result.interrupted = interruptSignal() != 0;
  return result;
}

int limitForFile(int base, int perMiB, const std::string& file) {
  constexpr long long kMiB = 1 << 20;
  constexpr long long kDay = 24 * 60 * 60;
  struct stat info {};
  const long long size = stat(file.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  const long long limit =
      static_cast<long long>(base) + static_cast<long long>(perMiB) * ((size + kMiB - 1) / kMiB);
  return static_cast<int>(std::clamp(limit, 0LL, kDay));
}

std::string secondsText(int seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace korvelan
