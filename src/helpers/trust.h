// Which files and folders around the helpers may be relied on: nobody but a trusted owner (below) can
// change them. The helpers run programs and scripts found there (the logo tool, prince.php, what
// the command search path finds) and keep their private files there (the temporary folder), so a
// place another user could change would let them run code as the user or read what the run writes.
//
// The trusted owners are root, the running user, the owner of the program's own executable and of
// each folder above it (who can already change what runs), and the accounts named in the environment
// variable KORVELAN_TRUSTED_ACCOUNTS (a site's software account, such as the one EasyBuild or Spack
// installs as). A file or folder is trusted when it belongs to a trusted owner and nobody else may write
// to it: not others, not a group other than the owner's own private group, and no user or group
// that its access ACL (system.posix_acl_access) grants write. Every entry on the way from the root
// counts, links and the folders they lead to included; a folder others may write to passes on the way
// only with the sticky bit, since others cannot then replace an entry they do not own.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvelan {

// An account of the password database.
struct Account {
  uid_t uid = 0;
  gid_t group = 0;  // its primary group
  std::string name;
  std::string home;
};

// The account of the number or the name `key`, or none: the one lookup of the password database.
std::optional<Account> lookUpAccount(const std::variant<uid_t, std::string>& key);

// The variable naming the accounts trusted beside root, the running user and the program's owners:
// names or numbers of accounts, separated by ",", ":" or blanks.
inline constexpr const char* kTrustedAccountsVariable = "KORVELAN_TRUSTED_ACCOUNTS";

struct TrustedOwners {
  std::vector<uid_t> owners;                 // beside root and the running user
  std::vector<std::string> unknownAccounts;  // what the setting names that is no account, name or number
};

// The owners trusted beside root and the running user, for a program whose executable is at
// `executable` (its real path) and the setting `accounts` (the variable's value; none: unset).
TrustedOwners trustedOwnersOf(const std::string& executable, const char* accounts);

// The process's own: of /proc/self/exe and the variable as the process first asks, then kept.
const TrustedOwners& trustedOwners();

// Whether someone besides its owner may write to the file or folder `path` (as lstat describes it in
// `info`): others, a group that is not the owner's own, or whoever its access ACL grants write under
// its mask. An ACL that cannot be read counts as granting write. A sticky folder's entries are
// still safe from them; that is for the caller to weigh.
bool othersMayWrite(const std::string& path, const struct stat& info);
// The same for an open file.
bool othersMayWrite(int fd);

// Whether the program or script at `path` may be run: empty when it may, otherwise why not, naming
// the file or folder at fault ("/tmp/weblogo-3.4 may be written by others"). The file and every entry
// on its way must be trusted (above). A missing file passes when nobody else may create it: the step
// then finds its helper missing, as ever.
std::string whyNotRunnable(const std::string& path);

// Whether the folder at `path` may hold the run's private files, or be searched for programs: empty
// when it may, otherwise why not. It must exist and be a folder, and it and every entry on its way
// must be trusted. A folder searched for programs (`searched`) may not be written by others even
// with the sticky bit: anyone could put a program there under a name the search has not met yet.
std::string whyNotTrustedFolder(const std::string& path, bool searched);

// Whether a helper may take code or data from the file or folder at `path` (a folder of its command
// search path, a module or library folder, a start-up file, its home): empty when it may, otherwise
// why not. It and every entry on its way must be trusted, and a folder there may not be written by
// others even with the sticky bit (anyone could put a file there under a name not found yet). A
// missing one passes when nobody else may create it: the helper then finds nothing there.
std::string whyNotTrustedSource(const std::string& path);

}  // namespace korvelan
