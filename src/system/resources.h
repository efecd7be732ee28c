// Resources of the process that a run holds for a while: private folders (for helpers, in the
// temporary folder), descriptors, and environment variables named to helpers.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvelan {

// True when the path holds only letters, digits and "/._-": characters no shell splits or expands,
// so a helper that passes it on unquoted (R removing its session folder, say) keeps it whole.
bool plainPath(const std::string& path);

// A fresh folder of mode 0700 named `prefix` and six random characters in the temporary folder the
// program was given (TMPDIR) or else /tmp, by its full path (a helper started in another folder finds
// it too) of at most `longest` bytes; empty when none could be made. A TMPDIR whose full path is not
// plain (plainPath) is passed over for /tmp.
std::string makePrivateFolder(const std::string& prefix, std::size_t longest);

// A private folder (makePrivateFolder, of any length) that goes, with everything in it, when the
// object goes.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }  // empty when none could be made

 private:
  std::string path_;
};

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

// A new file of the caller's own (mode 0600) in a private folder: never through a link or over a
// name taken. The descriptor, or -1 with errno set.
int createPrivateFile(const std::string& path);

// A new private file (createPrivateFile) holding `text`; false, with nothing left under the name,
// when it could not be made or written whole.
bool writePrivateFile(const std::string& path, std::string_view text);

// An environment variable of the process as it was when the object was made, put back as it was,
// value or absence, when the object goes; meanwhile its owner sets or unsets it as its helpers need.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name);
  ~SavedVariable();
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

  const std::optional<std::string>& saved() const { return saved_; }  // none: it was not set

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace korvelan
