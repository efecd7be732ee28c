#include "outputs/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvelan {

namespace {

// Whether two names are equal, without the C library's string calls (safe in a signal handler).
bool sameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Levels of folders the removal goes down; what lies deeper goes with the run's folder at the end of
// the run, by a removal that may use memory.
constexpr int kRemovalDepth = 16;

void removeEntries(int folder, int depthLeft, const char* keep = nullptr);

// True when the folder `name` in the open folder is where another file system is mounted (a bind
// mount of the same one included): what lies beyond is not the run's to remove.
bool mountPointAt(int folder, const char* name) {
  struct statx inner {};
  struct statx outer {};
  if (statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &inner) != 0) return true;
  if ((inner.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (inner.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  // Kernels before 5.8: another device at least.
  return statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &outer) != 0 ||
         inner.stx_dev_major != outer.stx_dev_major || inner.stx_dev_minor != outer.stx_dev_minor;
}

// One entry of an open folder: a file or link unlinked, a folder emptied and removed. False when
// it is still there. A mount point is never entered.
bool removeEntryAt(int folder, const char* name, int depthLeft) {
  if (unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  if (mountPointAt(folder, name)) return false;
  if (depthLeft > 0) {
    const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
      removeEntries(inner, depthLeft - 1);
      ::close(inner);
    }
  }
  return unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Empties an open folder, but for an entry named `keep`. Entries removed while it is read may move
// the ones not yet read, so it is read again from the start until a pass finds nothing. A pass that removed nothing ends it too:
// repeating it at every level of a tree deeper than the limit would take passes^depth reads.
void removeEntries(int folder, int depthLeft, const char* keep) {
  for (int pass = 0; pass < 8; ++pass) {
    bool found = false;
    bool removed = false;
    if (lseek(folder, 0, SEEK_SET) != 0) return;
    alignas(dirent64) char buffer[1024];
    ssize_t got = 0;
    while ((got = getdents64(folder, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (keep != nullptr && sameName(name, keep)) continue;
        found = true;
        removed = removeEntryAt(folder, name, depthLeft) || removed;
      }
    }
    if (!found || !removed) return;
  }
}

}  // namespace

Descriptor::~Descriptor() {
  close();
}

bool Descriptor::close() {
  if (fd_ < 0) return true;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

void unlinkIfStill(const char* path, std::uint64_t device, std::uint64_t inode, bool onlyUnwritten) {
  struct stat info {};
  if (lstat(path, &info) == 0 && S_ISREG(info.st_mode) && (!onlyUnwritten || info.st_size == 0) &&
      sameIdentity(device, inode, info))
    unlink(path);
}

void emptyFolder(const char* path, const char* keep) {
  const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  removeEntries(folder, kRemovalDepth, keep);
  ::close(folder);
}

void emptyOpenFolder(int folder, const char* keep, int depth) {
  removeEntries(folder, depth > 0 ? depth : kRemovalDepth, keep);
}

bool removeFolder(const char* path) {
  if (rmdir(path) == 0 || errno == ENOENT) return true;
  emptyFolder(path);
  return rmdir(path) == 0 || errno == ENOENT;
}

}  // namespace korvelan
