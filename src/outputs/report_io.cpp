#include "outputs/report_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/globals.h"
#include "core/utilities.h"
#include "outputs/durable_names.h"
#include "outputs/files.h"
#include "outputs/run_end.h"
#include "outputs/run_files.h"
#include "outputs/write_all.h"

namespace korvelan {

namespace {

// Writers of several threads (the logo and conversion steps) may open outputs at once.
std::mutex registryMutex;

bool sameFile(const FileIdentity& known, const struct stat& info) {
  return sameIdentity(known.device, known.inode, info);
}

const FileIdentity* createdAt(const std::string& path) {
  const auto found = createdOutputs.find(path);
  return found != createdOutputs.end() ? &found->second : nullptr;
}

void remember(const std::string& path, const struct stat& info, bool hidden) {
  createdOutputs[path] =
      FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), hidden};
}

// What is put after the name of a file the run writes, with a dot before it, until the file is whole.
constexpr const char* kHiddenSuffix = ".part";

std::string hiddenName(const std::string& name) {
  return "." + name + kHiddenSuffix;
}

// Where the run's file at `path` lies now: under its hidden name until it is put under its own. The
// caller holds registryMutex.
std::string lyingAt(const std::string& path, const FileIdentity* known) {
  return known != nullptr && known->hidden ? hiddenPathOf(path) : path;
}

// The folder that holds `path`, open for the calls made at it (no read access needed), and the name
// in it; -1 with errno set when it does not open.
int openHolder(const std::string& path, std::string& name) {
  const auto parts = splitPath(path);
  name = parts.name;
  if (name.empty()) {
    errno = EISDIR;
    return -1;
  }
  return open(parts.folder.empty() ? "." : parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The file (as fstat describes it) is the run's own at its path: the very file the run created there,
// or, where the run made none, a plain file of the running user with one name (nobody else's file
// can hide behind it).
bool ownFile(const FileIdentity* known, const struct stat& info) {
  if (known != nullptr) return sameFile(*known, info);
  return info.st_uid == geteuid() && info.st_nlink == 1;
}

// A file name inside the folder at `folder`.
std::string pathIn(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool usablePath(const std::string& path) {
  if (!path.empty() && path.find('\0') == std::string::npos) return true;
  errno = EINVAL;
  return false;
}

// True when `path` is, by name or by file identity, one of the run's input files.
bool namesInputFile(const std::string& path) {
  struct stat target {};
  const bool exists = stat(path.c_str(), &target) == 0;
  for (const fileNameAndType& file : FileNameType) {
    const std::string input = inputPath + file.fileName;
    if (input == path) return true;
    struct stat info {};
    if (exists && stat(input.c_str(), &info) == 0 && sameInode(info, target)) return true;
  }
  return false;
}

// A new file of the run's own for `name` in the folder open as `folder`, made under its hidden name
// there with exclusive creation (which refuses any name that is taken, a link too, even one pointing
// nowhere) while `name` itself is free, and remembered as the run's own at `path`; -1 with errno set
// (EEXIST when either name is taken). The caller holds registryMutex.
int createFresh(int folder, const std::string& name, const std::string& path) {
  const std::string hidden = hiddenName(name);
  const RunFileMaking making;  // an ending waits until the file is known to it
  const int fd = openat(folder, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  struct stat taken {};
  int error = 0;
  if (fstat(fd, &info) != 0)
    error = errno;
  else if (fstatat(folder, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
    error = EEXIST;
  if (error != 0) {
    unlinkat(folder, hidden.c_str(), 0);
    close(fd);
    errno = error;
    return -1;
  }
  remember(path, info, true);
  noteRunFile(hiddenPathOf(path), info.st_dev, info.st_ino);
  return fd;
}

// Puts the run's file at `path`, the one named `name` in the folder open as `folder`, under that name:
// its hidden file is renamed onto the name, which must be free (nothing is ever replaced). True when
// it lies there now; false with errno set (EEXIST: the name is taken, or another file stands under the
// hidden name). The caller holds registryMutex.
bool publishLocked(int folder, const std::string& name, const std::string& path) {
  const auto found = createdOutputs.find(path);
  if (found == createdOutputs.end()) {
    errno = ENOENT;
    return false;
  }
  FileIdentity& known = found->second;
  if (!known.hidden) return true;
  const std::string hidden = hiddenName(name);
  struct stat info {};
  if (fstatat(folder, hidden.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(info.st_mode) || !sameFile(known, info)) {
    errno = EEXIST;
    return false;
  }
  if (!renameOntoFreeName(folder, hidden, name)) return false;
  forgetRunFile(hiddenPathOf(path));
  known.hidden = false;
  return true;
}

// An existing plain file at `path` opened for writing, with its identity in `info`; never a link,
// a device or a pipe (opening one of those could block, or act on the device). -1 with errno set
// (EEXIST for a name taken by something else, ENOENT when there is nothing).
int openExistingPlain(const std::string& path, struct stat& info) {
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) return -1;
  if (!S_ISREG(named.st_mode)) {
    errno = EEXIST;
    return -1;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = EEXIST;  // replaced by a link meanwhile
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

// A descriptor for writing on the run's own file at `path`, or -1 with errno set; `at` gets where the
// file lies (its hidden name until it is whole). The file the run made there before is reopened only
// if it is still that very file (not replaced). For Create any other name that is taken is refused,
// since the file is made with exclusive creation. Append may also go on with a plain file of the
// user's own that the run did not make (one name, no link: nobody else's file can hide behind it).
int ownedDescriptor(const std::string& path, OpenMode mode, std::string& at) {
  if (!usablePath(path)) return -1;
  if (namesInputFile(path)) {
    errno = EEXIST;
    return -1;
  }
  std::lock_guard<std::mutex> lock(registryMutex);
  const FileIdentity* known = createdAt(path);
  if (known != nullptr || mode == OpenMode::Append) {
    struct stat info {};
    const bool hidden = known != nullptr && known->hidden;
    at = lyingAt(path, known);
    const int fd = openExistingPlain(at, info);
    if (fd >= 0) {
      if (ownFile(known, info)) {
        remember(path, info, hidden);
        return fd;
      }
      close(fd);
      errno = EEXIST;
      return -1;
    }
    if (errno != ENOENT) return -1;
    // Nothing there: a file the run removed itself (a conversion script after use), or a report
    // first opened for appending. Made afresh.
  }
  std::string name;
  const Descriptor folder(openHolder(path, name));
  if (!folder) return -1;
  at = hiddenPathOf(path);
  return createFresh(folder.get(), name, path);
}

// Opens the stream on the file behind the descriptor and closes the descriptor. The stream
// always appends: Create has emptied the file through the descriptor already, so the text is the
// same as after a truncating open. Through /proc the stream gets the very file the descriptor
// holds, whatever the name points at by then; without /proc the name is opened and checked to be
// that file still.
bool attach(std::ofstream& stream, int fd, const std::string& at, OpenMode mode) {
  if (mode == OpenMode::Create && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  stream.clear();
  stream.open("/proc/self/fd/" + std::to_string(fd), std::ios::out | std::ios::app);
  if (!stream.is_open()) {
    stream.clear();
    stream.open(at, std::ios::out | std::ios::app);
    struct stat held {};
    struct stat named {};
    if (stream.is_open() &&
        (fstat(fd, &held) != 0 || lstat(at.c_str(), &named) != 0 || !sameInode(held, named))) {
      stream.close();
      errno = EEXIST;
    }
  }
  const int error = errno;
  close(fd);
  errno = error;
  return stream.is_open();
}

bool openOwned(std::ofstream& stream, const std::string& path, OpenMode mode) {
  if (stream.is_open()) closeReport(stream);  // left open by its last writer: what it wrote must not be lost
  stream.clear();
  std::string at;
  const int fd = ownedDescriptor(path, mode, at);
  if (fd < 0) return false;
  if (!attach(stream, fd, at, mode)) return false;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (OpenOutput& open : openOutputs) {
    if (open.stream == &stream) {
      open.path = path;
      return true;
    }
  }
  openOutputs.push_back(OpenOutput{&stream, path});
  return true;
}

// The path the stream was opened on; forgotten as the stream closes (`forget`).
std::string pathOfStream(const std::ofstream& stream, bool forget) {
  std::lock_guard<std::mutex> lock(registryMutex);
  for (auto it = openOutputs.begin(); it != openOutputs.end(); ++it) {
    if (it->stream == &stream) {
      std::string path = it->path;
      if (forget) openOutputs.erase(it);
      return path;
    }
  }
  return "an output file";
}

}  // namespace

void openReport(std::ofstream& stream, const std::string& path, OpenMode mode) {
  if (!openOwned(stream, path, mode)) failOutputFile(path, errno);
}

std::ofstream& openReport(ReportId report, OpenMode mode) {
  std::ofstream& stream = reportStream(report);
  openReport(stream, reportPath(report), mode);
  return stream;
}

bool openUnchecked(std::ofstream& stream, const std::string& path) {
  return openOwned(stream, path, OpenMode::Create);
}

void closeReport(std::ofstream& stream) {
  const std::string path = pathOfStream(stream, true);
  // errno still tells why a write failed before; a clean stream's failure comes from the close.
  if (!stream.fail()) errno = 0;
  stream.close();
  if (stream.fail()) {
    const int error = errno;
    stream.clear();
    failOutputFile(path, error);
  }
}

void finishReport(std::ofstream& stream) {
  const std::string path = pathOfStream(stream, false);
  closeReport(stream);
  if (!publishOutput(path)) failOutputFile(path, errno);
}

namespace {

// Puts the run's file under its name as publishLocked does, its data on the disk before (outside the
// registry's lock, so that threads publishing logos side by side sync side by side too) and the
// folder's entry after.
bool publishDurably(int folder, const std::string& name, const std::string& path, bool batchSynced = false) {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool hidden = false;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    const FileIdentity* known = createdAt(path);
    if (known == nullptr) {
      errno = ENOENT;
      return false;
    }
    hidden = known->hidden;
    device = known->device;
    inode = known->inode;
  }
  if (!hidden) return true;
  if (!batchSynced && !syncedOwnFile(folder, hiddenName(name), device, inode)) return false;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    if (!publishLocked(folder, name, path)) return false;
  }
  if (!batchSynced) syncFolder(folder);
  return true;
}

}  // namespace

bool publishOutput(const std::string& path) {
  std::string name;
  const Descriptor folder(openHolder(path, name));
  if (!folder) return false;
  return publishDurably(folder.get(), name, path);
}

bool publishOutputAt(int folder, const std::string& folderPath, const std::string& name, bool batchSynced) {
  return publishDurably(folder, name, pathIn(folderPath, name), batchSynced);
}

std::string hiddenPathOf(const std::string& path) {
  const auto [folder, name] = splitPath(path);
  return folder + hiddenName(name);
}

std::string writtenPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex);
  return lyingAt(path, createdAt(path));
}

bool claimOutput(const std::string& path) {
  if (!usablePath(path)) return false;
  std::string name;
  const Descriptor folder(openHolder(path, name));
  if (!folder) return false;
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    fd = createFresh(folder.get(), name, path);
  }
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool createdIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
  std::lock_guard<std::mutex> lock(registryMutex);
  const FileIdentity* known = createdAt(path);
  if (known == nullptr) return false;
  device = known->device;
  inode = known->inode;
  return true;
}

void removeOwnOutput(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex);
  if (const FileIdentity* known = createdAt(path)) {
    unlinkIfStill(lyingAt(path, known).c_str(), known->device, known->inode, false);
    if (known->hidden) forgetRunFile(hiddenPathOf(path));
  }
}

// A new folder at `path`, open: made under a random name of its own beside it, checked to be the one made
// (whoever may write in the holder could put another in its place between the making and the
// opening; that name is then given up for another), and only then renamed onto `path`, which must
// still be free. Its mode is the holder's less the umask: no more open than the folder others see it
// in. -1 with errno set (EEXIST when the name is taken).
int makeOwnFolder(const std::string& path) {
  const auto [folder, name] = splitPath(path);
  const std::string holderPath = folder.empty() ? "." : folder;
  const int holder = open(holderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat outer {};
  if (holder < 0 || fstat(holder, &outer) != 0) {
    const int error = errno;
    if (holder >= 0) close(holder);
    errno = error;
    return -1;
  }
  const mode_t mode = outer.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX);
  int fd = -1;
  int error = EEXIST;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    std::uint64_t tag = 0;
    if (getrandom(&tag, sizeof tag, 0) != static_cast<ssize_t>(sizeof tag)) tag = (static_cast<std::uint64_t>(getpid()) << 20) ^ attempt;
    // Short, whatever the name's length: the name may take all a file name may have.
    char making[32];
    std::snprintf(making, sizeof making, ".korvelan-%016llx", static_cast<unsigned long long>(tag));
    if (mkdirat(holder, making, mode) != 0) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    const int made = openat(holder, making, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made < 0 && errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
      error = errno;  // this process's own limit (descriptors, memory), not a folder put in its place
      unlinkat(holder, making, AT_REMOVEDIR);
      break;
    }
    struct stat info {};
    if (made < 0 || fstat(made, &info) != 0 || info.st_uid != geteuid()) {
      if (made >= 0) close(made);
      continue;  // another folder in its place: the one made is gone from here, so try another name
    }
    if (renameat2(holder, making, holder, name.c_str(), RENAME_NOREPLACE) == 0) {
      fd = made;
      break;
    }
    error = errno;
    close(made);
    unlinkat(holder, making, AT_REMOVEDIR);
    if (noExclusiveRename(error)) {
      // A file system without an exclusive rename: made under its name, and checked once open.
      if (mkdirat(holder, name.c_str(), mode) != 0) {
        error = errno;
        break;
      }
      fd = openat(holder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 && (fstat(fd, &info) != 0 || info.st_uid != geteuid())) {
        close(fd);
        fd = -1;
      }
      error = EEXIST;
      break;
    }
    if (error != ENOENT) break;  // ENOENT: moved away before the rename, so try another name
  }
  close(holder);
  if (fd < 0) errno = error;
  return fd;
}

int openOutputFolder(const std::string& path) {
  if (!usablePath(path)) return -1;
  std::lock_guard<std::mutex> lock(registryMutex);
  const FileIdentity* known = createdAt(path);
  struct stat named {};
  if (known != nullptr && lstat(path.c_str(), &named) != 0 && errno == ENOENT) known = nullptr;  // made afresh
  if (known == nullptr) {
    const int fd = makeOwnFolder(path);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    if (fd >= 0) {
      remember(path, info, false);
      noteRunFile(path, info.st_dev, info.st_ino, true);  // removed at an ending that leaves it empty
    }
    return fd;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !sameFile(*known, info)) {
    if (fd >= 0) close(fd);
    errno = EEXIST;  // a link, or a folder put in the place of the one the run made
    return -1;
  }
  return fd;
}

int createOutputAt(int folder, const std::string& folderPath, const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  return createFresh(folder, name, pathIn(folderPath, name));
}

void removeOwnOutputAt(int folder, const std::string& folderPath, const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  const FileIdentity* known = createdAt(pathIn(folderPath, name));
  if (known == nullptr) return;
  const std::string at = known->hidden ? hiddenName(name) : name;
  struct stat info {};
  if (fstatat(folder, at.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) && sameFile(*known, info))
    unlinkat(folder, at.c_str(), 0);
  if (known->hidden) forgetRunFile(hiddenPathOf(pathIn(folderPath, name)));
}

int openOwnForReading(const std::string& path) {
  if (!usablePath(path)) return -1;
  // Under the lock: the file is not put under its name between the look-up and the open.
  std::lock_guard<std::mutex> lock(registryMutex);
  const FileIdentity* known = createdAt(path);
  const int fd = open(lyingAt(path, known).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = EEXIST;  // a link in its place
    return -1;
  }
  struct stat info {};
  const bool own = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && known != nullptr && sameFile(*known, info);
  if (!own) {
    close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

bool copyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!writeAll(to, buffer, static_cast<std::size_t>(got))) return false;
  }
}

}  // namespace korvelan
