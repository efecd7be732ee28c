#include "outputs/durable_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/utf8.h"
#include "outputs/files.h"

namespace korvelan {

namespace {

// Said once per process: every output of the run meets the same file system.
std::atomic<bool> fallbackSaid{false};

// The folder's path as the system gives it, for the note.
std::string folderName(int folder) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t size = readlink(link.c_str(), buffer, sizeof buffer);
  return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string("the result folder");
}

bool onlyMineToWrite(int folder) {
  struct stat info {};
  return fstat(folder, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void sayFallback(int folder, int error, bool taken) {
  if (fallbackSaid.exchange(true)) return;
  std::cout.flush();
  std::cerr
      << "Note: the file system of " << printableText(folderName(folder))
      << " has neither an exclusive rename nor hard links (" << std::strerror(error) << "); "
      << (taken ? "since only you may write in that folder, the run puts each finished file under its name "
                  "by a plain rename once it has found the name free."
                : "since others may write in that folder, where they could take a name between the run's "
                  "look and its rename, the run puts no file under its name there.")
      << std::endl;
}

}  // namespace

bool noExclusiveRename(int error) {
  // EPERM: FUSE file systems that refuse the flag (and links) as not permitted.
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

bool syncedOwnFile(int folder, const std::string& name, std::uint64_t device, std::uint64_t inode) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = EEXIST;
    return false;
  }
  const Descriptor file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !sameIdentity(device, inode, info)) {
    errno = EEXIST;
    return false;
  }
  return fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

bool renameOntoFreeName(int folder, const std::string& from, const std::string& to) {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!noExclusiveRename(errno)) return false;
  // A second name fails on a name that is taken; then the hidden one goes.
  if (linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    unlinkat(folder, from.c_str(), 0);
    return true;
  }
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) return false;
  const bool mine = onlyMineToWrite(folder);
  sayFallback(folder, error, mine);
  if (!mine) {
    errno = error;
    return false;
  }
  struct stat taken {};
  if (fstatat(folder, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

bool syncBatch(int folder) {
  return syncfs(folder) == 0;
}

void syncFolder(int folder) {
  if (fsync(folder) == 0 || errno != EBADF) return;
  // Open only as a path (O_PATH): the folder itself, opened for reading, takes the sync.
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;
  fsync(readable);
  close(readable);
}

}  // namespace korvelan
