/*
 * Makes and tidies up what a run holds for a while. makePrivateFolder builds a mkdtemp pattern
 * under TMPDIR or /tmp, and PrivateFolder removes that folder with its contents when it goes.
 * Descriptor closes its descriptor once, and createPrivateFile with writePrivateFile make
 * owner-only files and leave no partial ones. SavedVariable puts an environment variable back when
 * it goes.
 */
#include "system/resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/utilities.h"
#include "system/write_all.h"

namespace korvelan {

bool plainPath(const std::string& path) {
  return path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
         std::string::npos;
}

std::string makePrivateFolder(const std::string& prefix, std::size_t longest) {
  const char* given = std::getenv("TMPDIR");
  // Tries TMPDIR first, then /tmp. An unset or empty TMPDIR, or a relative one whose working
  // folder cannot be read, falls through to /tmp.
  for (std::string base : {given != nullptr ? std::string(given) : std::string(), std::string("/tmp")}) {
    if (base.empty()) continue;
    if (base.front() != '/') {
      const std::string workingDirectory = getCurrentDirectory();
      if (workingDirectory.empty()) continue;
      base = workingDirectory + "/" + base;
    }
    if (base.back() != '/') base += '/';
    std::string pattern = base + prefix + "XXXXXX";
    // The six X's count toward `longest`; mkdtemp replaces them in place, so the returned path has
    // exactly this length.
    if (pattern.size() > longest || !plainPath(pattern)) continue;
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  return "";
}

PrivateFolder::PrivateFolder(const std::string& prefix)
    : path_(makePrivateFolder(prefix, std::string::npos)) {}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  try {
    std::error_code ignored;
    // The error_code overload reports failures without throwing, but allocation inside it still
    // can, hence the catch.
    std::filesystem::remove_all(path_, ignored);
  } catch (...) {
    // Out of memory: the folder lies in the run's temporary folder, which goes at the end of the run.
  }
}

Descriptor::~Descriptor() {
  close();
}

bool Descriptor::close() {
  if (fd_ < 0) return true;
  const bool closed = ::close(fd_) == 0;
  // Reset even when close fails, so a later close() or the destructor returns true without closing
  // again.
  fd_ = -1;
  return closed;
}

int createPrivateFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool writePrivateFile(const std::string& path, std::string_view text) {
  Descriptor file(createPrivateFile(path));
  if (!file) return false;
  const bool written = writeAll(file.get(), text);
  // A failed close counts as a failed write, since the system may have held the bytes back; the
  // partial file is then unlinked.
  if (file.close() && written) return true;
  unlink(path.c_str());
  return false;
}

SavedVariable::SavedVariable(const char* name) : name_(name) {
  if (const char* value = std::getenv(name)) saved_ = value;
}

SavedVariable::~SavedVariable() {
  // Overwrite is 1 so the saved value replaces whatever the owner set meanwhile.
  if (saved_)
    setenv(name_, saved_->c_str(), 1);
  else
    unsetenv(name_);
}

}  // namespace korvelan
