// Preloaded into whole runs (LD_PRELOAD) by the tests of how a run ends: file-system calls made to fail
// as some file systems fail them, a name taken just before the rename that would give it, and a log of
// the syncs and renames in their order.
//
//   KORVELAN_FAIL_RENAME=1    renameat2 with RENAME_NOREPLACE fails with EPERM (FUSE mounts of object stores)
//   KORVELAN_FAIL_LINK=1      linkat fails with EPERM
//   KORVELAN_TAKE_AT_RENAME=S a file is put under the new name of a rename whose new name ends with S,
//                             just before the rename
//   KORVELAN_NO_SYNC=1        fdatasync, fsync and syncfs do nothing (the benchmark's build without the
//   syncs) KORVELAN_SYNC_TIME=PATH   at exit, "syncs N seconds S": how many syncs the process made and the
//   wall time
//                             spent in them (summed over threads)
//   KORVELAN_FS_LOG=PATH      "sync DEV:INO", "syncfs DEV:INO" (a file of the file system synced whole),
//   "rename DEV:INO NAME" (the file renamed, its new name;
//                             "renamefolder" for a folder) lines
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

void logLine(const char* text) {
  const char* path = getenv("KORVELAN_FS_LOG");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, text, strlen(text));
  (void)ignored;
  close(fd);
}

void logFile(const char* what, const struct stat& info, const char* name) {
  char line[4200];
  snprintf(line, sizeof line, "%s %llu:%llu%s%s\n", what, static_cast<unsigned long long>(info.st_dev),
           static_cast<unsigned long long>(info.st_ino), name != nullptr ? " " : "",
           name != nullptr ? name : "");
  logLine(line);
}

void logSync(int fd, const char* what = "sync") {
  if (getenv("KORVELAN_FS_LOG") == nullptr) return;
  const int saved = errno;
  struct stat info {};
  if (fstat(fd, &info) == 0) logFile(what, info, nullptr);
  errno = saved;
}

void logRename(int folder, const char* from, const char* to) {
  if (getenv("KORVELAN_FS_LOG") == nullptr) return;
  const int saved = errno;
  struct stat info {};
  if (fstatat(folder, from, &info, AT_SYMLINK_NOFOLLOW) == 0)
    logFile(S_ISDIR(info.st_mode) ? "renamefolder" : "rename", info, to);
  errno = saved;
}

bool endsWith(const char* text, const char* end) {
  const size_t a = strlen(text), b = strlen(end);
  return a >= b && strcmp(text + a - b, end) == 0;
}

std::atomic<long long> syncCount{0};
std::atomic<long long> syncNanoseconds{0};

long long nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs a sync and counts it and its time.
int timedSync(int (*sync)(int), int fd) {
  const long long start = nowNanoseconds();
  const int result = sync(fd);
  syncNanoseconds += nowNanoseconds() - start;
  ++syncCount;
  return result;
}

__attribute__((destructor)) void reportSyncTime() {
  const char* path = getenv("KORVELAN_SYNC_TIME");
  if (path == nullptr || syncCount.load() == 0) return;
  char line[128];
  snprintf(line, sizeof line, "syncs %lld seconds %.3f\n", syncCount.load(), syncNanoseconds.load() / 1e9);
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, line, strlen(line));
  (void)ignored;
  close(fd);
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (getenv("KORVELAN_FAIL_RENAME") != nullptr && (flags & RENAME_NOREPLACE) != 0) {
    errno = EPERM;
    return -1;
  }
  if (const char* take = getenv("KORVELAN_TAKE_AT_RENAME"); take != nullptr && endsWith(to, take)) {
    const int planted = openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (planted >= 0) {
      const ssize_t ignored = write(planted, "planted\n", 8);
      (void)ignored;
      close(planted);
    }
  }
  logRename(fromFolder, from, to);
  return next(fromFolder, from, toFolder, to, flags);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
  logRename(fromFolder, from, to);
  return next(fromFolder, from, toFolder, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (getenv("KORVELAN_FAIL_LINK") != nullptr) {
    errno = EPERM;
    return -1;
  }
  logRename(fromFolder, from, to);
  return next(fromFolder, from, toFolder, to, flags);
}

int fdatasync(int fd) {
  static const auto next = real<int (*)(int)>("fdatasync");
  if (getenv("KORVELAN_NO_SYNC") != nullptr) return 0;
  logSync(fd);
  return timedSync(next, fd);
}

int syncfs(int fd) {
  static const auto next = real<int (*)(int)>("syncfs");
  if (getenv("KORVELAN_NO_SYNC") != nullptr) return 0;
  logSync(fd, "syncfs");
  return timedSync(next, fd);
}

int fsync(int fd) {
  static const auto next = real<int (*)(int)>("fsync");
  if (getenv("KORVELAN_NO_SYNC") != nullptr) return 0;
  logSync(fd);
  return timedSync(next, fd);
}

}  // extern "C"
