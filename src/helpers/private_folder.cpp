#include "helpers/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/utf8.h"
#include "core/utilities.h"
#include "helpers/trust.h"
#include "outputs/files.h"
#include "outputs/write_all.h"

namespace korvelan {

bool plainPath(const std::string& path) {
  return path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
         std::string::npos;
}

std::string temporaryBase(std::string* passedOver) {
  if (passedOver != nullptr) passedOver->clear();
  const char* given = std::getenv("TMPDIR");
  if (given == nullptr || *given == '\0') return "/tmp";
  std::string base = given;
  if (base.front() != '/') {
    const std::string workingDirectory = getCurrentDirectory();
    if (workingDirectory.empty()) return "/tmp";
    base = workingDirectory + "/" + base;
  }
  std::string why;
  if (!plainPath(base))
    why = "holds characters other than letters, digits and /._- (a blank, say), which a shell would split";
  else if (const std::string fault = whyNotTrustedFolder(base, false); !fault.empty())
    why = "is not a folder the program trusts (" + fault + ")";
  if (why.empty()) return base;
  if (passedOver != nullptr) *passedOver = why;
  return "/tmp";
}

namespace {

// Six random letters and digits for a new name; empty when the system gives no random bytes.
std::string randomName() {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  std::string name;
  for (unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// The folder's lock file, locked: made under another name and locked before it is renamed onto
// kPrivateFolderLock, so that no other run ever finds the lock file of a live folder unlocked. -1
// when the lock cannot be taken (a file system without locks): the folder then has no lock file, and
// no other run removes it.
int takeFolderLock(int folder) {
  constexpr const char* kMaking = ".korvelan-lock-making";
  const int lock = openat(folder, kMaking, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return -1;
  if (flock(lock, LOCK_EX | LOCK_NB) != 0 || renameat(folder, kMaking, folder, kPrivateFolderLock) != 0) {
    unlinkat(folder, kMaking, 0);
    ::close(lock);
    return -1;
  }
  return lock;
}

// The private folder `name` in the folder open as `base`, with its lock taken, when it is this user's
// and its run has ended (removeEndedRunFolders); -1 otherwise. `lock` gets the lock's descriptor.
int endedRunFolder(int base, const char* name, int& lock) {
  lock = -1;
  struct stat named {};
  if (fstatat(base, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
      named.st_uid != geteuid())
    return -1;
  const int folder = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (folder < 0) return -1;
  if (fstat(folder, &info) == 0 && sameInode(info, named) && info.st_uid == geteuid()) {
    lock = openat(folder, kPrivateFolderLock, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat lockInfo {};
    if (lock >= 0 && fstat(lock, &lockInfo) == 0 && S_ISREG(lockInfo.st_mode) && lockInfo.st_uid == geteuid() &&
        flock(lock, LOCK_EX | LOCK_NB) == 0)
      return folder;
  }
  if (lock >= 0) ::close(lock);
  lock = -1;
  ::close(folder);
  return -1;
}

// How deep the removal of an ended run's folder goes (each level holds a descriptor open).
constexpr int kEndedFolderDepth = 128;

// True when the open folder holds nothing but its lock file.
bool onlyLockLeft(int folder) {
  const int copy = dup(folder);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (listing == nullptr) {
    if (copy >= 0) ::close(copy);
    return false;
  }
  rewinddir(listing);
  bool only = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != kPrivateFolderLock) only = false;
  }
  closedir(listing);
  return only;
}

// Never destroyed: a forked child that calls exit() must not remove the run's folder; RunScope
// removes it.
PrivateFolder* currentRunFolder() {
  static PrivateFolder* const folder = new PrivateFolder();
  return folder;
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& prefix, std::size_t longest) {
  for (const std::string& base : {temporaryBase(), std::string("/tmp")}) {
    if (base.size() + 1 + prefix.size() + 6 > longest) continue;
    const Descriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) continue;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = prefix + randomName();
      if (name.size() == prefix.size()) break;
      if (mkdirat(parent.get(), name.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        break;
      }
      const int fd = openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat info {};
      // Whatever the umask took or a default ACL of the base gave, the folder is the owner's alone.
      if (fd >= 0 && fstat(fd, &info) == 0 && info.st_uid == geteuid() && fchmod(fd, 0700) == 0) {
        path_ = (base.back() == '/' ? base : base + "/") + name;
        fd_ = fd;
        lock_ = takeFolderLock(fd);
        return;
      }
      if (fd >= 0) ::close(fd);
      unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
      break;
    }
  }
}

PrivateFolder::~PrivateFolder() {
  clear();
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), lock_(other.lock_) {
  other.path_.clear();
  other.fd_ = -1;
  other.lock_ = -1;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    clear();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    lock_ = other.lock_;
    other.path_.clear();
    other.fd_ = -1;
    other.lock_ = -1;
  }
  return *this;
}

void PrivateFolder::clear() {
  if (fd_ < 0) return;
  try {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  } catch (...) {
    // Out of memory: the folder lies in the run's temporary folder, which goes at the end of the run.
  }
  ::close(fd_);
  fd_ = -1;
  // Given up only once the folder is gone: until then no other run may take it for an ended one.
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  path_.clear();
}

int PrivateFolder::create(const std::string& name) const {
  return openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool PrivateFolder::write(const std::string& name, std::string_view text) const {
  Descriptor file(create(name));
  if (!file) return false;
  const bool written = writeAll(file.get(), text);
  if (file.close() && written) return true;
  remove(name);
  return false;
}

bool PrivateFolder::makeFolder(const std::string& name) const {
  return mkdirat(fd_, name.c_str(), 0700) == 0;
}

int PrivateFolder::openForReading(const std::string& name) const {
  return openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

void PrivateFolder::remove(const std::string& name) const {
  unlinkat(fd_, name.c_str(), 0);
}

int removeEndedRunFolders(const std::string& base) {
  const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return 0;
  // The names first: the folder is not changed while it is read.
  std::vector<std::string> names;
  const int copy = dup(baseFd);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (listing == nullptr && copy >= 0) ::close(copy);
  if (listing != nullptr) {
    while (const dirent* entry = readdir(listing))
      if (std::string_view(entry->d_name).starts_with(kPrivateFolderPrefix)) names.emplace_back(entry->d_name);
    closedir(listing);
  }
  int removed = 0;
  for (const std::string& name : names) {
    int lock = -1;
    const int folder = endedRunFolder(baseFd, name.c_str(), lock);
    if (folder < 0) continue;
    // Everything but the lock, on this file system only; the lock goes last, once nothing else is
    // left, so a folder that could not be emptied stays known as an ended run's.
    emptyOpenFolder(folder, kPrivateFolderLock, kEndedFolderDepth);
    if (!onlyLockLeft(folder)) {
      std::cerr << "Note: the folder " << printableText((base.ends_with('/') ? base : base + "/") + name)
                << " of an ended run could not be emptied (a file system is mounted in it, it is deeper than "
                << kEndedFolderDepth << " folders, or it holds what you may not remove); it stays, locked as "
                << "ended, for you to remove." << std::endl;
      ::close(lock);
      ::close(folder);
      continue;
    }
    unlinkat(folder, kPrivateFolderLock, 0);
    // Removed by its name only while the name still holds this folder; rmdir takes none that is not
    // empty, so no live run's folder (which holds its lock file) could go in its place.
    struct stat held {};
    struct stat named {};
    if (fstat(folder, &held) == 0 && fstatat(baseFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(held, named) && unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) == 0)
      ++removed;
    ::close(lock);
    ::close(folder);
  }
  ::close(baseFd);
  return removed;
}

const PrivateFolder& runFolder() {
  return *currentRunFolder();
}

void setRunFolder(PrivateFolder folder) {
  *currentRunFolder() = std::move(folder);
}

}  // namespace korvelan
