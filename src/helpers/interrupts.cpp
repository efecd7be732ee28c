#include "helpers/interrupts.h"

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

#include "outputs/files.h"
#include "outputs/run_end.h"
#include "outputs/run_files.h"
#include "outputs/write_all.h"

namespace korvelan {

namespace {

// More slots than any run has helpers at once (one logo command per thread, the renderer, one
// conversion or tree drawing).
constexpr int kGroupSlots = 4096;
// SIGPIPE comes when standard output or the error stream is closed early (korvelan < answers | head -1):
// the program's own writes are the only ones that can meet a closed pipe, since it only reads from its
// helpers (their output, too, reaches the error stream through the program's writes).
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t kSignalCount = std::size(kSignals);

static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<const RunStage*>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

std::atomic<pid_t> helperGroups[kGroupSlots];
std::atomic<int> interruptedBy{0};
std::atomic<int> stepsRunning{0};
std::atomic<bool> stepHelpersStoppedFlag{false};
std::atomic<const RunStage*> currentStage{nullptr};

// The run's temporary folder, for the handler and the main thread alike: written before the
// handlers are installed and marked unset once the folder is gone, so the handler reads a fixed text.
char handlerFolder[4096];
std::atomic<bool> handlerFolderSet{false};

// The run's claim, written before claimSet is raised.
char claimPath[4096];
std::uint64_t claimDevice = 0;
std::uint64_t claimInode = 0;
std::atomic<bool> claimSet{false};

// The signals' names as strsignal gives them, taken when the handlers are installed (strsignal itself
// is not safe inside a handler).
char signalNames[kSignalCount][64];
struct sigaction savedActions[kSignalCount];
bool installed[kSignalCount];

void killHelperGroups() {
  for (std::atomic<pid_t>& slot : helperGroups) {
    const pid_t group = slot.load();
    if (group > 0) kill(-group, SIGKILL);
  }
}

// One line of bounded length, built without memory.
class FixedLine {
 public:
  void add(const char* text) {
    while (*text != '\0' && size_ < sizeof text_) text_[size_++] = *text++;
  }
  void addNumber(int value) {
    char digits[12];
    int count = 0;
    unsigned rest = static_cast<unsigned>(value);
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0 && count < 12);
    while (count > 0 && size_ < sizeof text_) text_[size_++] = digits[--count];
  }
  void writeTo(int fd) const { writeAll(fd, text_, size_); }

 private:
  char text_[1024];
  std::size_t size_ = 0;
};

const char* nameOf(int signal) {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return signalNames[i];
  return "unknown";
}

// "Interrupted by signal 15 (Terminated) during the scans: " and what the stage leaves, in one write;
// the signal's name is given, since only the handler's own copies may be read inside it.
void sayInterrupted(int signal, const char* name, const RunStage* stage) {
  FixedLine line;
  line.add("Interrupted by signal ");
  line.addNumber(signal);
  line.add(" (");
  line.add(name);
  line.add(")");
  if (stage != nullptr) {
    line.add(" during ");
    line.add(stage->name);
    line.add(": ");
    line.add(stage->outcome);
  } else {
    line.add(".");
  }
  line.add("\n");
  line.writeTo(STDERR_FILENO);
}

// The process that catches the interrupts, so that an exit() inside the run (libgomp's, when it cannot
// start its threads) is told from the exit at the end of main, and from that of a forked child.
std::atomic<pid_t> scopeProcess{0};

// An exit() while the interrupts are caught comes from a library that gives up (libgomp: "Thread creation
// failed", out of memory): the run ends as one that ran out of memory, and leaves what it would
// leave then. Only calls that need no memory: the process is short of it.
extern "C" void onExitDuringRun() {
  if (scopeProcess.load() != getpid()) return;
  std::cout.flush();
  std::fflush(nullptr);
  // libgomp has said that a thread could not be started; what may have run out, in words.
  FixedLine line;
  line.add("Note: a thread could not be started: the memory the run may use (ulimit -v) or its processes and "
           "threads (ulimit -u");
  struct rlimit processes {};
  if (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY) {
    line.add(", here ");
    line.addNumber(static_cast<int>(std::min<rlim_t>(processes.rlim_cur, 2147483647)));
  }
  line.add(") ran out; the run ends and removes its unfinished files.\n");
  line.writeTo(STDERR_FILENO);
  writeAll(STDOUT_FILENO, "Error: not enough memory for this run.\n");
  killHelperGroups();
  removeUnwrittenClaim();
  removeUnfinishedRunFiles();
  if (handlerFolderSet.load()) removeFolder(handlerFolder);
  _exit(1);
}

// The end of a run interrupted outside a helper step: the line that says where, the run's unfinished
// files and its temporary folder removed, and the status. Needs no memory.
[[noreturn]] void endOutsideAStep(int signal) {
  sayInterrupted(signal, nameOf(signal), currentStage.load());
  removeUnwrittenClaim();
  removeUnfinishedRunFiles();
  if (handlerFolderSet.load()) removeFolder(handlerFolder);
  _exit(128 + signal);
}

extern "C" void onInterrupt(int signal) {
  const int savedErrno = errno;
  int none = 0;
  const bool first = interruptedBy.compare_exchange_strong(none, signal);
  killHelperGroups();
  // Outside a step no helper runs: the handler says where the run stopped, takes back the claim of a
  // run that wrote nothing yet, removes the temporary folder and ends. Inside one, or after a first
  // signal, the main thread finishes the work.
  if (first && stepsRunning.load() == 0 && runFilesSettled()) endOutsideAStep(signal);
  // Otherwise the main thread finishes the work, or the file being made on this thread ends the run
  // once it is known (runFilesSettled).
  errno = savedErrno;
}

extern "C" void endDeferred() {
  endOutsideAStep(interruptedBy.load());
}

}  // namespace

int interruptSignal() {
  return interruptedBy.load();
}

int registerHelperGroup(pid_t group) {
  if (group <= 0) return -1;
  for (int slot = 0; slot < kGroupSlots; ++slot) {
    pid_t empty = 0;
    if (helperGroups[slot].compare_exchange_strong(empty, group)) {
      // The handler records the signal before it looks at the slots: a signal it missed the
      // group for is seen here.
      if (interruptedBy.load() != 0 || stepHelpersStoppedFlag.load()) kill(-group, SIGKILL);
      return slot;
    }
  }
  return -1;
}

void stopStepHelpers() {
  stepHelpersStoppedFlag.store(true);
  killHelperGroups();
}

bool stepHelpersStopped() {
  return stepHelpersStoppedFlag.load() || interruptedBy.load() != 0;
}

void releaseHelperGroup(int slot) {
  if (slot >= 0 && slot < kGroupSlots) helperGroups[slot].store(0);
}

void setRunStage(const RunStage& stage) {
  currentStage.store(&stage);
}

void setRunClaim(const std::string& path, std::uint64_t device, std::uint64_t inode) {
  claimSet.store(false);
  if (path.empty() || path.size() >= sizeof claimPath || path.find('\0') != std::string::npos) return;
  path.copy(claimPath, path.size());
  claimPath[path.size()] = '\0';
  claimDevice = device;
  claimInode = inode;
  claimSet.store(true);
}

void removeUnwrittenClaim() {
  if (claimSet.load()) unlinkIfStill(claimPath, claimDevice, claimInode, true);
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void catchInterrupts(const std::string& runFolder) {
  handlerFolderSet.store(false);
  if (!runFolder.empty() && runFolder.size() < sizeof handlerFolder) {
    runFolder.copy(handlerFolder, runFolder.size());
    handlerFolder[runFolder.size()] = '\0';
    handlerFolderSet.store(true);
  }
  interruptedBy.store(0);
  setDeferredEnding(endDeferred);
  static const bool exitWatched = std::atexit(onExitDuringRun) == 0;
  (void)exitWatched;
  scopeProcess.store(getpid());
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    const char* name = strsignal(kSignals[i]);
    snprintf(signalNames[i], sizeof signalNames[i], "%s", name != nullptr ? name : "unknown");
    // A signal the program was started with ignored (nohup, a background job of a script) stays so.
    installed[i] = sigaction(kSignals[i], nullptr, &savedActions[i]) == 0 && savedActions[i].sa_handler != SIG_IGN;
    if (installed[i]) sigaction(kSignals[i], &action, nullptr);
  }
}

void releaseInterrupts() {
  scopeProcess.store(0);
  setDeferredEnding(nullptr);
  handlerFolderSet.store(false);
  claimSet.store(false);
  currentStage.store(nullptr);
  const bool pipeClosed = interruptedBy.load() == SIGPIPE;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!installed[i]) continue;
    if (kSignals[i] == SIGPIPE && pipeClosed) {
      // Standard output or the error stream is gone: writing to it once more must not end the program
      // by the signal.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGPIPE, &ignore, nullptr);
    } else {
      sigaction(kSignals[i], &savedActions[i], nullptr);
    }
    installed[i] = false;
  }
  interruptedBy.store(0);
}

void helperStepBegins() {
  stepsRunning.fetch_add(1);
}

void helperStepEnds() {
  if (stepsRunning.fetch_sub(1) == 1) stepHelpersStoppedFlag.store(false);
}

void endStepIfInterrupted(const char* stepName) {
  // A signal that came after the step ended found no step and ended the process itself; one that
  // came before is handled here.
  const int signal = interruptSignal();
  if (signal == 0) return;
  const RunStage stage{stepName,
                       "its helper programs were stopped and their temporary files removed; the run's "
                       "unfinished files are removed, and only the files already whole are kept."};
  std::cout.flush();
  sayInterrupted(signal, strsignal(signal), &stage);
  endRun(128 + signal);
}

}  // namespace korvelan
