#include "outputs/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "outputs/files.h"

namespace korvelan {

namespace {

// More than a run ever has hidden at once: its reports, a conversion script, a PDF, a tree image and
// one logo per thread. A file that finds no slot is still written; only an ending would miss it.
constexpr int kSlots = 512;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kHidden = 2, kFolder = 3 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

Slot slots[kSlots];
// Writers of several threads (the logo and conversion steps); the removal at an ending takes no lock.
std::mutex slotsMutex;

char lockPath[kPathBytes];
std::uint64_t lockDevice = 0;
std::uint64_t lockInode = 0;
std::atomic<int> lockFd{-1};

std::atomic<int> makingsRunning{0};
thread_local bool makingHere = false;
std::atomic<bool> endingDeferred{false};
// Raised once an ending has begun: no thread starts another making, so none makes a file after the
// ending has looked at the table.
std::atomic<bool> endingBegun{false};
std::atomic<void (*)()> deferredEnding{nullptr};

constexpr std::string_view kLockSuffix = ".korvelan-lock";
constexpr std::string_view kHiddenSuffix = ".part";

bool samePath(const char* held, const std::string& path) {
  return path.compare(held) == 0;
}

// Copies `text` into a fixed buffer; false when it does not fit.
bool copyInto(char (&buffer)[kPathBytes], const std::string& text) {
  if (text.size() >= kPathBytes || text.find('\0') != std::string::npos) return false;
  text.copy(buffer, text.size());
  buffer[text.size()] = '\0';
  return true;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in the open folder (read through a copy of the descriptor, so the caller's stays where it is).
std::vector<std::string> namesIn(int folder) {
  std::vector<std::string> names;
  const int copy = dup(folder);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (listing == nullptr) {
    if (copy >= 0) close(copy);
    return names;
  }
  rewinddir(listing);  // the copy shares its position with the caller's descriptor
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

// Unlinks `name` in the open folder while it is a plain file of this user's.
void unlinkOwnPlain(int folder, const std::string& name) {
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      info.st_uid == geteuid())
    unlinkat(folder, name.c_str(), 0);
}

// The hidden files of the ended run `jobId` in its image folder.
void removeHiddenInImages(int folder, const std::string& jobId) {
  const std::string images = jobId + "image";
  struct stat named {};
  if (fstatat(folder, images.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
      named.st_uid != geteuid())
    return;
  const Descriptor inner(openat(folder, images.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner) return;
  for (const std::string& name : namesIn(inner.get()))
    if (name.starts_with(".") && name.ends_with(kHiddenSuffix)) unlinkOwnPlain(inner.get(), name);
}

// The lock file `name` in the open folder, locked, when it is this user's and its run has ended; -1
// otherwise.
int endedRunLock(int folder, const std::string& name) {
  struct stat named {};
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != geteuid())
    return -1;
  const int lock = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (lock < 0) return -1;
  struct stat info {};
  if (fstat(lock, &info) == 0 && sameInode(info, named) && flock(lock, LOCK_EX | LOCK_NB) == 0) {
    // Still under its name once locked: a run that cleared it before has not taken the name since.
    struct stat again {};
    if (fstatat(folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(again, info))
      return lock;
  }
  close(lock);
  return -1;
}

}  // namespace

namespace {

// Until no other thread is inside a making (a second at most).
void awaitMakings() {
  const timespec pause{0, 1'000'000};
  for (int waited = 0; waited < 1000 && makingsRunning.load() > 0; ++waited) nanosleep(&pause, nullptr);
}

}  // namespace

RunFileMaking::RunFileMaking() {
  makingsRunning.fetch_add(1);
  if (endingBegun.load()) {
    // The run is ending on another thread, which ends the process: this thread makes nothing more.
    makingsRunning.fetch_sub(1);
    for (;;) pause();
  }
  makingHere = true;
}

RunFileMaking::~RunFileMaking() {
  makingsRunning.fetch_sub(1);
  makingHere = false;
  if (!endingDeferred.load()) return;
  awaitMakings();
  if (void (*ending)() = deferredEnding.load()) ending();
}

bool runFilesSettled() {
  endingBegun.store(true);
  if (makingHere) {
    endingDeferred.store(true);
    return false;
  }
  awaitMakings();
  return true;
}

void setDeferredEnding(void (*ending)()) {
  endingDeferred.store(false);
  endingBegun.store(false);
  deferredEnding.store(ending);
}

void noteRunFile(const std::string& path, std::uint64_t device, std::uint64_t inode, bool folder) {
  std::lock_guard<std::mutex> guard(slotsMutex);
  for (Slot& slot : slots) {
    if (slot.state.load() != kFree) continue;
    slot.state.store(kFilling);
    if (!copyInto(slot.path, path)) {
      slot.state.store(kFree);
      return;
    }
    slot.device = device;
    slot.inode = inode;
    slot.state.store(folder ? kFolder : kHidden);
    return;
  }
}

void forgetRunFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(slotsMutex);
  for (Slot& slot : slots) {
    const int state = slot.state.load();
    if ((state == kHidden || state == kFolder) && samePath(slot.path, path)) slot.state.store(kFree);
  }
}

std::string runLockName(const std::string& jobId) {
  return "." + jobId + std::string(kLockSuffix);
}

std::vector<bool> jobNumbersInUse(const std::string& folderPath, const std::string& datePrefix) {
  std::vector<bool> used(10000, false);
  const Descriptor folder(
      open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return used;
  for (const std::string& name : namesIn(folder.get())) {
    const std::string_view rest = std::string_view(name).substr(name.starts_with(".") ? 1 : 0);
    if (!rest.starts_with(datePrefix) || rest.size() < datePrefix.size() + 5) continue;
    const std::string_view digits = rest.substr(datePrefix.size(), 4);
    if (rest[datePrefix.size() + 4] != '_' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    used[static_cast<std::size_t>(std::stoi(std::string(digits)))] = true;
  }
  return used;
}

JobClaim claimJob(const std::string& folderPath, const std::string& jobId) {
  const Descriptor folder(
      open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return JobClaim::Unclaimable;
  const std::string name = runLockName(jobId);
  const int made =
      openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made < 0) return errno == EEXIST ? JobClaim::Taken : JobClaim::Unclaimable;
  Descriptor lock(made);
  struct stat info {};
  if (fstat(lock.get(), &info) != 0) {
    unlinkat(folder.get(), name.c_str(), 0);
    return JobClaim::Unclaimable;
  }
  const std::string path = inFolder(folderPath, name);
  const auto giveUp = [&] {
    unlinkIfStill(path.c_str(), info.st_dev, info.st_ino, false);
    return JobClaim::Taken;
  };
  // A file system without locks keeps the claim all the same; only its leftovers after a kill stay.
  const bool locked = flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
  if (!locked && errno == EWOULDBLOCK) return JobClaim::Taken;  // another run is clearing it as ended
  struct stat named {};
  if (fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(named, info))
    return JobClaim::Taken;
  // Whole: no other name of the identifier, hidden or not, may stand there.
  const std::string hiddenStart = "." + jobId;
  for (const std::string& other : namesIn(folder.get()))
    if (other != name && (other.starts_with(jobId) || other.starts_with(hiddenStart))) return giveUp();
  std::lock_guard<std::mutex> guard(slotsMutex);
  const int previous = lockFd.exchange(-1);
  if (previous >= 0) close(previous);  // a claim of an earlier run in this process (the tests)
  if (!copyInto(lockPath, path)) return giveUp();
  lockDevice = info.st_dev;
  lockInode = info.st_ino;
  lockFd.store(fcntl(lock.get(), F_DUPFD_CLOEXEC, 0));
  if (lockFd.load() < 0) return giveUp();
  return JobClaim::Claimed;
}

int removeEndedRunLeftovers(const std::string& folderPath) {
  const Descriptor folder(
      open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return 0;
  // One reading of the folder: the ended runs' locks, taken, then their hidden files.
  const std::vector<std::string> names = namesIn(folder.get());
  std::vector<std::pair<std::string, int>> ended;  // the lock's name and its descriptor
  std::set<std::string> endedIds;
  for (const std::string& name : names) {
    if (!name.starts_with(".J_") || !name.ends_with(kLockSuffix)) continue;
    const int lock = endedRunLock(folder.get(), name);
    if (lock < 0) continue;
    ended.emplace_back(name, lock);
    endedIds.insert(name.substr(1, name.size() - 1 - kLockSuffix.size()));
  }
  if (ended.empty()) return 0;
  std::set<std::size_t> idLengths;
  for (const std::string& id : endedIds) idLengths.insert(id.size());
  for (const std::string& name : names) {
    if (!name.starts_with(".") || !name.ends_with(kHiddenSuffix)) continue;
    for (std::size_t length : idLengths)
      if (endedIds.contains(name.substr(1, length))) unlinkOwnPlain(folder.get(), name);
  }
  int cleared = 0;
  for (const auto& [name, lock] : ended) {
    removeHiddenInImages(folder.get(), name.substr(1, name.size() - 1 - kLockSuffix.size()));
    // The lock last, and only while the name still holds it.
    struct stat held {};
    struct stat named {};
    if (fstat(lock, &held) == 0 && fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(held, named) && unlinkat(folder.get(), name.c_str(), 0) == 0)
      ++cleared;
    close(lock);
  }
  return cleared;
}

void removeUnfinishedRunFiles() {
  for (Slot& slot : slots) {
    if (slot.state.load() != kHidden) continue;
    unlinkIfStill(slot.path, slot.device, slot.inode, false);
    slot.state.store(kFree);
  }
  // Folders after the files that were in them; rmdir takes only an empty one.
  for (Slot& slot : slots) {
    if (slot.state.load() != kFolder) continue;
    struct stat info {};
    if (lstat(slot.path, &info) == 0 && S_ISDIR(info.st_mode) && sameIdentity(slot.device, slot.inode, info))
      rmdir(slot.path);
    slot.state.store(kFree);
  }
  releaseRunLock();
}

void releaseRunLock() {
  for (Slot& slot : slots) slot.state.store(kFree);
  const int fd = lockFd.exchange(-1);
  if (fd < 0) return;
  unlinkIfStill(lockPath, lockDevice, lockInode, false);
  close(fd);  // the lock goes with the last descriptor of the file
}

}  // namespace korvelan
