#include "helpers/trust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/utilities.h"

namespace korvelan {

namespace {

// The access ACL as the kernel stores it in its attribute: a version word (2), then entries of a tag,
// permissions and an id, all little-endian.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint16_t kWrite = 0x02;
constexpr std::size_t kAclEntrySize = 8;

std::uint32_t littleEndian(const unsigned char* bytes, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The password database is read by one thread at a time: its enumeration is process-wide.
std::mutex passwordDatabase;

// A group that holds only the owner: named after the owner, with no other member, listed or by
// primary group (a Debian user's own group). Its write permission gives nobody else a way in.
bool ownersOwnGroup(uid_t owner, gid_t gid) {
  const std::optional<Account> user = lookUpAccount(owner);
  if (!user) return false;
  std::vector<char> buffer(16384);
  group owners{};
  group* foundGroup = nullptr;
  if (getgrgid_r(gid, &owners, buffer.data(), buffer.size(), &foundGroup) != 0 || foundGroup == nullptr)
    return false;
  if (owners.gr_name != user->name) return false;
  for (char** member = owners.gr_mem; *member != nullptr; ++member)
    if (*member != user->name) return false;
  // A user whose primary group it is belongs to it without being listed.
  const std::lock_guard<std::mutex> lock(passwordDatabase);
  std::vector<char> entryBuffer(16384);
  bool alone = true;
  setpwent();
  passwd entry{};
  passwd* found = nullptr;
  while (alone && getpwent_r(&entry, entryBuffer.data(), entryBuffer.size(), &found) == 0 && found != nullptr)
    alone = found->pw_gid != gid || found->pw_uid == owner;
  endpwent();
  return alone;
}

// Whether the access ACL (its attribute's bytes) lets anyone but the owner and root write, beside the
// file's other bits. A malformed one counts as letting them.
bool aclGrantsWrite(const unsigned char* acl, std::size_t size, const struct stat& info) {
  if (size < 4 || (size - 4) % kAclEntrySize != 0 || littleEndian(acl, 4) != kAclVersion) return true;
  std::uint16_t mask = 0x07;
  bool groupObjWrites = false;
  bool namedWrites = false;  // before the mask
  for (std::size_t at = 4; at < size; at += kAclEntrySize) {
    const auto tag = static_cast<std::uint16_t>(littleEndian(acl + at, 2));
    const auto permissions = static_cast<std::uint16_t>(littleEndian(acl + at + 2, 2));
    const std::uint32_t id = littleEndian(acl + at + 4, 4);
    const bool writes = (permissions & kWrite) != 0;
    switch (tag) {
      case kUser:
        namedWrites = namedWrites || (writes && id != info.st_uid && id != 0);
        break;
      case kGroup:
        namedWrites = namedWrites || (writes && !ownersOwnGroup(info.st_uid, static_cast<gid_t>(id)));
        break;
      case kGroupObj:
        groupObjWrites = writes;
        break;
      case kMask:
        mask = permissions;
        break;
      case kUserObj:
      case kOther:
        break;
      default:
        return true;
    }
  }
  const bool maskWrites = (mask & kWrite) != 0;
  return maskWrites && (namedWrites || (groupObjWrites && !ownersOwnGroup(info.st_uid, info.st_gid)));
}

// What the ACL adds, read by `readAcl` (getxattr on a path or a descriptor).
template <typename ReadAcl>
bool othersMayWriteWith(const struct stat& info, ReadAcl readAcl) {
  if ((info.st_mode & S_IWOTH) != 0) return true;
  if (S_ISLNK(info.st_mode)) return false;  // a link's own mode means nothing
  unsigned char acl[4096];
  const ssize_t size = readAcl(acl, sizeof acl);
  if (size < 0) {
    // No ACL beyond the mode bits.
    if (errno != ENODATA && errno != ENOTSUP) return true;
    return (info.st_mode & S_IWGRP) != 0 && !ownersOwnGroup(info.st_uid, info.st_gid);
  }
  // With an ACL, the group bits of the mode are its mask: the entries say who may write.
  return aclGrantsWrite(acl, static_cast<std::size_t>(size), info);
}

bool trustedOwner(uid_t owner) {
  if (owner == 0 || owner == geteuid()) return true;
  const std::vector<uid_t>& others = trustedOwners().owners;
  return std::find(others.begin(), others.end(), owner) != others.end();
}

// Who `owner` is, that it is not trusted, and how to trust it: the words after "belongs to".
std::string untrustedOwner(uid_t owner) {
  const std::string number = "user " + std::to_string(owner);
  const std::optional<Account> account = lookUpAccount(owner);
  if (!account) return number + ", which is no account here and so cannot be trusted";
  return account->name + " (" + number +
         "), not to root, the running user, the program's owner or an account named in " +
         kTrustedAccountsVariable + "; to trust it, set " + kTrustedAccountsVariable + "=" + account->name +
         " (see docs/shared-machines.md, \"What the helper programs get\")";
}

// Why the entry at `path` (as lstat describes it) cannot be relied on on the way to a file, or "".
std::string entryFault(const std::string& path, const struct stat& info) {
  if (!trustedOwner(info.st_uid)) return path + " belongs to " + untrustedOwner(info.st_uid);
  if (S_ISLNK(info.st_mode)) return "";  // its folder and its target count
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if (!sticky && othersMayWrite(path, info)) return path + " may be written by others";
  return "";
}

std::deque<std::string> pathComponents(const std::string& path) {
  std::deque<std::string> components;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) components.emplace_back(path, at, slash - at);
    at = slash + 1;
  }
  return components;
}

enum class Target { Program, Source, Folder, SearchedFolder };

// Walks the path as the system walks it when it opens it, links and all, from the root down, and
// says why `target` cannot be relied on there, or "".
std::string whyNotTrusted(const std::string& path, Target target) {
  std::string full = path;
  if (full.empty() || full.find('\0') != std::string::npos) return "the path \"" + path + "\" names no file";
  if (full.front() != '/') {
    const std::string workingDirectory = getCurrentDirectory();
    if (workingDirectory.empty()) return "the working directory cannot be read";
    full = workingDirectory + "/" + full;
  }
  std::deque<std::string> rest = pathComponents(full);
  std::string at = "/";  // the folder reached so far
  struct stat folder {};
  if (lstat("/", &folder) != 0) return "/ cannot be read";
  if (std::string fault = entryFault("/", folder); !fault.empty()) return fault;
  for (int links = 0; !rest.empty();) {
    const std::string name = rest.front();
    rest.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      at = at.substr(0, std::max<std::size_t>(at.rfind('/'), 1));
      if (lstat(at.c_str(), &folder) != 0) return at + " cannot be read";
      continue;
    }
    const std::string next = (at == "/" ? "" : at) + "/" + name;
    struct stat entry {};
    if (lstat(next.c_str(), &entry) != 0) {
      if (target != Target::Program && target != Target::Source) return next + " does not exist";
      // Nothing there: the step finds its helper missing, unless someone else may yet put one there.
      if (othersMayWrite(at, folder)) return next + " does not exist, and others may create it in " + at;
      return "";
    }
    if (std::string fault = entryFault(next, entry); !fault.empty()) return fault;
    if (S_ISLNK(entry.st_mode)) {
      if (++links > 40) return next + " leads through too many links";
      std::vector<char> linked(PATH_MAX + 1);
      const ssize_t length = readlink(next.c_str(), linked.data(), linked.size());
      if (length < 0 || static_cast<std::size_t>(length) >= linked.size()) return next + " cannot be read";
      const std::string to(linked.data(), static_cast<std::size_t>(length));
      std::deque<std::string> inner = pathComponents(to);
      rest.insert(rest.begin(), inner.begin(), inner.end());
      if (!to.empty() && to.front() == '/') {
        at = "/";
        lstat("/", &folder);
      }
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) {
      // A program is the last entry; nothing lies beyond a file, and a file is no folder.
      if (target == Target::Program || target == Target::Source) return "";
      return next + " is not a folder";
    }
    at = next;
    folder = entry;
  }
  if ((target == Target::SearchedFolder || target == Target::Source) && othersMayWrite(at, folder))
    return at + " may be written by others";
  return "";
}

// The account named `name` (a name, or a number), or none.
std::optional<uid_t> accountOf(const std::string& name) {
  if (const std::optional<Account> named = lookUpAccount(name)) return named->uid;
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  if (const std::optional<Account> numbered = lookUpAccount(static_cast<uid_t>(std::stoul(name))))
    return numbered->uid;
  return std::nullopt;
}

}  // namespace

std::optional<Account> lookUpAccount(const std::variant<uid_t, std::string>& key) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error =
      std::holds_alternative<uid_t>(key)
          ? getpwuid_r(std::get<uid_t>(key), &entry, buffer.data(), buffer.size(), &found)
          : getpwnam_r(std::get<std::string>(key).c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || found == nullptr) return std::nullopt;
  return Account{found->pw_uid, found->pw_gid, found->pw_name != nullptr ? found->pw_name : "",
                 found->pw_dir != nullptr ? found->pw_dir : ""};
}

TrustedOwners trustedOwnersOf(const std::string& executable, const char* accounts) {
  TrustedOwners trusted;
  const auto add = [&](uid_t owner) {
    if (owner != 0 && owner != geteuid() &&
        std::find(trusted.owners.begin(), trusted.owners.end(), owner) == trusted.owners.end())
      trusted.owners.push_back(owner);
  };
  // Whoever owns the program or a folder above it can already change what runs.
  for (std::string at = executable; !at.empty() && at.front() == '/';) {
    struct stat info {};
    if (lstat(at.c_str(), &info) == 0) add(info.st_uid);
    if (at == "/") break;
    at = at.substr(0, std::max<std::size_t>(at.rfind('/'), 1));
  }
  const std::string setting = accounts != nullptr ? accounts : "";
  for (std::size_t at = 0; at < setting.size();) {
    const std::size_t end = std::min(setting.find_first_of(", :\t", at), setting.size());
    if (end > at) {
      const std::string name = setting.substr(at, end - at);
      if (const std::optional<uid_t> owner = accountOf(name))
        add(*owner);
      else
        trusted.unknownAccounts.push_back(name);
    }
    at = end + 1;
  }
  return trusted;
}

const TrustedOwners& trustedOwners() {
  static const TrustedOwners trusted = [] {
    std::vector<char> linked(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", linked.data(), linked.size() - 1);
    const std::string executable =
        length > 0 ? std::string(linked.data(), static_cast<std::size_t>(length)) : "";
    return trustedOwnersOf(executable, std::getenv(kTrustedAccountsVariable));
  }();
  return trusted;
}

bool othersMayWrite(const std::string& path, const struct stat& info) {
  return othersMayWriteWith(info, [&](unsigned char* acl, std::size_t room) {
    return lgetxattr(path.c_str(), kAccessAcl, acl, room);
  });
}

bool othersMayWrite(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return true;
  return othersMayWriteWith(info, [&](unsigned char* acl, std::size_t room) {
    return fgetxattr(fd, kAccessAcl, acl, room);
  });
}

std::string whyNotRunnable(const std::string& path) {
  return whyNotTrusted(path, Target::Program);
}

std::string whyNotTrustedFolder(const std::string& path, bool searched) {
  return whyNotTrusted(path, searched ? Target::SearchedFolder : Target::Folder);
}

std::string whyNotTrustedSource(const std::string& path) {
  return whyNotTrusted(path, Target::Source);
}

}  // namespace korvelan
