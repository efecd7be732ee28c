// Files by identity, and the removal of a folder's contents with calls that need no memory: the ground
// floor of the process code. Nothing here takes a lock or allocates where it says so, so the interrupt
// handler and the out-of-memory exit may call it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace korvelan {

// An open file descriptor of the caller's own, closed when the object goes (-1: none).
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes it now; false when the close failed (a write the system had held back, say).
  bool close();

 private:
  int fd_;
};

// True when both describe one file (or pipe, or terminal): the same device and inode.
inline bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the file `info` describes has that device and inode.
inline bool sameIdentity(std::uint64_t device, std::uint64_t inode, const struct stat& info) {
  return device == static_cast<std::uint64_t>(info.st_dev) && inode == static_cast<std::uint64_t>(info.st_ino);
}

// Unlinks `path` while it is still the regular file of that identity and, with `onlyUnwritten`,
// empty. Needs no memory.
void unlinkIfStill(const char* path, std::uint64_t device, std::uint64_t inode, bool onlyUnwritten);

// Removes everything in the folder at `path`, never following a link nor entering a mount point,
// down to a fixed depth of folders (a helper's leftovers are shallow), but the entry named `keep`
// right in it (when given).
// Needs no memory.
void emptyFolder(const char* path, const char* keep = nullptr);
// The same for a folder open as `folder`, down to `depth` levels (0: the fixed depth). Never past a
// mount point: a file system mounted inside (a bind mount too) stays as it is.
void emptyOpenFolder(int folder, const char* keep = nullptr, int depth = 0);
// The folder with everything in it, the same way; false when it is still there.
bool removeFolder(const char* path);

}  // namespace korvelan
