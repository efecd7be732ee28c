// Private folders of a run (mode 0700, in a temporary folder nobody else can change): the run's own,
// where the helpers work, and others a step makes for a while.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvelan {

// True when the path holds only letters, digits and "/._-": characters no shell splits or expands,
// so a helper that passes it on unquoted (R removing its session folder, say) keeps it whole.
bool plainPath(const std::string& path);

// The folder temporary files go in: the one the program was given (TMPDIR, taken from the working
// folder when relative) when its full path is plain (plainPath) and it is a folder nobody else can
// change (whyNotTrustedFolder, helpers/trust.h); else /tmp. `passedOver`, when given, is set to why a
// TMPDIR was passed over ("" when it was taken or not set).
std::string temporaryBase(std::string* passedOver = nullptr);

// The file in each private folder whose lock the run holds while the folder lives, so that
// the folders of runs that have ended (killed with SIGKILL, say) are told from the live ones.
inline constexpr const char* kPrivateFolderLock = ".korvelan-lock";
// The names private folders begin with.
inline constexpr const char* kPrivateFolderPrefix = "korvelan-";

// A fresh folder of mode 0700, named `prefix` (beginning with kPrivateFolderPrefix) and six random
// characters, in the temporary folder (temporaryBase(), else /tmp) by its full path of at most
// `longest` bytes, and held open: its files are made through its descriptor, so that not even a
// folder renamed meanwhile could send one elsewhere. It holds the lock of its kPrivateFolderLock file
// while it lives, and goes, with everything in it, when the object goes.
class PrivateFolder {
 public:
  PrivateFolder() = default;  // none
  explicit PrivateFolder(const std::string& prefix, std::size_t longest = std::string::npos);
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;

  explicit operator bool() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }  // empty when none could be made
  int fd() const { return fd_; }
  // The full path of an entry.
  std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

  // A new file (mode 0600) `name`, in the folder or in a folder made in it (makeFolder): never
  // through a link or over a name taken. The descriptor, or -1 with errno set.
  int create(const std::string& name) const;
  // A new file (create) holding `text`; false, with nothing left under the name, when it could not
  // be made or written whole.
  bool write(const std::string& name, std::string_view text) const;
  // A new folder (mode 0700) `name` in it; false when it cannot be made.
  bool makeFolder(const std::string& name) const;
  // Opens a file the run made in it, for reading, never through a link: -1 with errno set.
  int openForReading(const std::string& name) const;
  void remove(const std::string& name) const;

 private:
  void clear();

  std::string path_;
  int fd_ = -1;
  int lock_ = -1;  // kPrivateFolderLock, locked; -1 when the lock could not be taken
};

// Removes from the folder `base` (the temporary folder, temporaryBase()) the private folders of this
// user's runs that have ended: a folder goes only when it is this user's (never reached through a link),
// holds a kPrivateFolderLock file of this user's, and that lock can be taken, which no live run allows.
// Its contents go without following any link out of it. A folder without a lock file (one being made,
// or an older program's) stays. Returns how many went.
int removeEndedRunFolders(const std::string& base);

// The run's private folder: helpers run in it and get it as TMPDIR (see RunScope,
// helpers/run_scope.h); none outside the run's scope.
const PrivateFolder& runFolder();
// Makes `folder` the run's private folder; the one before goes.
void setRunFolder(PrivateFolder folder);

}  // namespace korvelan
