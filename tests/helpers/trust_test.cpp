// What the helpers may rely on: programs, folders and the command search path that nobody but root
// and the running user can change, with every way of granting write counted (mode bits, a group of
// others, a user's primary group, an access ACL).
#include "helpers/trust.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A scratch folder (without its last slash) with files and folders of given modes and owners.
class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users can only be made as root";
  }
  void file(const std::string& name, mode_t mode, uid_t owner = 0, gid_t group = 0) const {
    testing::writeFile(d + "/" + name, "#!/bin/sh\n");
    EXPECT_EQ(chown((d + "/" + name).c_str(), owner, group), 0);
    chmod((d + "/" + name).c_str(), mode);
  }
  void folder(const std::string& name, mode_t mode, uid_t owner = 0) const {
    testing::ownedFolder(d + "/" + name, mode, owner);
  }

  TempDir dir;
  const std::string d = dir.path().substr(0, dir.path().size() - 1);
};

// Which programs may be run: the file and every entry on its way must belong to root or the running
// user and be writable by nobody else, a folder writable by all only with the sticky bit; a missing
// file passes only where nobody else may create it; links are followed and their targets checked.
TEST_F(TrustTest, OnlyProgramsNobodyElseMayChange) {
  folder("plain", 0755);
  file("plain/ok", 0755);
  file("plain/all-write", 0757);
  file("plain/group-write", 0775, 0, 65534);  // a group of others
  file("plain/own-group", 0775, 0, 0);          // root's own group, where it has no other member
  const group* rootGroup = getgrgid(0);
  const bool rootsOwn = rootGroup != nullptr && std::string(rootGroup->gr_name) == "root" &&
                        rootGroup->gr_mem[0] == nullptr;
  file("plain/nobodys", 0755, 65534, 65534);
  folder("open", 0777);
  file("open/ok", 0755);
  folder("sticky", 01777);
  file("sticky/ok", 0755);
  fs::create_symlink(d + "/plain/ok", d + "/plain/link-to-ok");
  fs::create_symlink(d + "/open/ok", d + "/plain/link-to-open");
  fs::create_symlink("../plain/ok", d + "/sticky/relative-link");
  EXPECT_EQ(lchown((d + "/sticky/relative-link").c_str(), 0, 0), 0);
  fs::create_symlink(d + "/plain/ok", d + "/sticky/nobodys-link");
  EXPECT_EQ(lchown((d + "/sticky/nobodys-link").c_str(), 65534, 65534), 0);

  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {d + "/plain/ok", ""},
      {d + "/plain/missing", ""},  // nobody else may put one there
      {d + "/plain/all-write", d + "/plain/all-write may be written by others"},
      {d + "/plain/group-write", d + "/plain/group-write may be written by others"},
      {d + "/plain/own-group", rootsOwn ? "" : d + "/plain/own-group may be written by others"},
      {d + "/plain/nobodys", d + "/plain/nobodys belongs to " + testing::untrustedOwner("nobody", 65534)},
      {d + "/open/ok", d + "/open may be written by others"},
      {d + "/sticky/ok", ""},
      {d + "/sticky/missing",
       d + "/sticky/missing does not exist, and others may create it in " + d + "/sticky"},
      {d + "/plain/link-to-ok", ""},
      {d + "/plain/link-to-open", d + "/open may be written by others"},
      {d + "/sticky/relative-link", ""},
      {d + "/sticky/nobodys-link",
       d + "/sticky/nobodys-link belongs to " + testing::untrustedOwner("nobody", 65534)},
      {d + "/plain/./../plain/ok", ""},
      {d + "/plain/ok/beyond", ""},  // not a folder: nothing there to run
  };
  for (const auto& c : cases) EXPECT_EQ(whyNotRunnable(c.path), c.why) << c.path;

  // A relative path is taken from the working directory.
  const fs::path before = fs::current_path();
  fs::current_path(d + "/open");
  EXPECT_EQ(whyNotRunnable("ok"), d + "/open may be written by others");
  fs::current_path(before);
}

// An access ACL entry, as the kernel stores it in the attribute.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// Sets the access ACL; false when the file system keeps none.
bool setAcl(const std::string& path, const std::vector<AclEntry>& entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// An ACL entry naming another user or group shows in the mode only as the group bits (its mask): on a
// file whose group is the owner's own it gave that user write unseen. Entries count under the mask;
// root and the owner named in an entry are no one else.
TEST_F(TrustTest, AccessAclEntriesThatGrantWriteCount) {
  folder("plain", 0755);
  const std::uint16_t rw = 6, r = 4, rwx = 7, rx = 5;
  const struct {
    const char* name;
    std::vector<AclEntry> acl;
    bool othersWrite;
  } cases[] = {
      {"named-user", {{kUserObj, rwx, kNoId}, {kUser, rw, 65534}, {kGroupObj, r, kNoId}, {kMask, rw, kNoId}, {kOther, r, kNoId}}, true},
      {"masked-user", {{kUserObj, rwx, kNoId}, {kUser, rw, 65534}, {kGroupObj, r, kNoId}, {kMask, r, kNoId}, {kOther, r, kNoId}}, false},
      {"named-group", {{kUserObj, rwx, kNoId}, {kGroupObj, r, kNoId}, {kGroup, rw, 65534}, {kMask, rwx, kNoId}, {kOther, r, kNoId}}, true},
      {"named-root", {{kUserObj, rwx, kNoId}, {kUser, rw, 0}, {kGroupObj, r, kNoId}, {kMask, rw, kNoId}, {kOther, r, kNoId}}, false},
      // The mode's group bits are the mask's: the group itself may only read.
      {"mask-only", {{kUserObj, rwx, kNoId}, {kUser, r, 65534}, {kGroupObj, r, kNoId}, {kMask, rwx, kNoId}, {kOther, r, kNoId}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = d + "/plain/" + c.name;
    file(std::string("plain/") + c.name, 0755, 0, 0);  // the owner's own group
    if (!setAcl(path, c.acl)) GTEST_SKIP() << "this file system keeps no ACLs (" << std::strerror(errno) << ")";
    EXPECT_EQ(whyNotRunnable(path), c.othersWrite ? path + " may be written by others" : "");
  }
  // A folder on the way counts alike, sticky or not.
  folder("shared", 0755);
  file("shared/tool", 0755);
  ASSERT_TRUE(setAcl(d + "/shared", {{kUserObj, rwx, kNoId}, {kUser, rwx, 65534}, {kGroupObj, rx, kNoId},
                                     {kMask, rwx, kNoId}, {kOther, rx, kNoId}}));
  EXPECT_EQ(whyNotRunnable(d + "/shared/tool"), d + "/shared may be written by others");
  EXPECT_EQ(whyNotTrustedFolder(d + "/shared", false), d + "/shared may be written by others");
}

// A user whose primary group is the owner's private group is one of its members without being listed
// in it, so that group's write lets them in. The password and group files are swapped in a mount
// namespace of a child of its own.
TEST_F(TrustTest, PrimaryGroupMembersCountAsOthers) {
  file("tool", 0775, 0, 0);
  for (const bool memberByPrimaryGroup : {false, true}) {
    SCOPED_TRACE(memberByPrimaryGroup);
    testing::writeFile(d + "/passwd", std::string("root:x:0:0:root:/root:/bin/sh\n") +
                                          (memberByPrimaryGroup ? "mallory:x:1501:0::/:/bin/sh\n" : ""));
    testing::writeFile(d + "/group", "root:x:0:\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount((d + "/passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
          mount((d + "/group").c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
        _exit(3);
      const std::string why = whyNotRunnable(d + "/tool");
      _exit(why.empty() ? 0 : why == d + "/tool may be written by others" ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), memberByPrimaryGroup ? 1 : 0);
  }
}

// Folders for private files must exist and be trusted all the way; one searched for programs may not
// be written by others even when sticky, since anyone could put a program there under a name not
// found yet. A source of code or data for a helper is such a folder or a trusted file, or missing
// where nobody else may create it.
TEST_F(TrustTest, FoldersAndSources) {
  folder("good", 0755);
  folder("good2", 0700);
  folder("open", 0777);
  folder("sticky", 01777);
  folder("sticky/mine", 0755);
  folder("nobodys", 0755, 65534);
  folder("nameless", 0755, 4799);  // a number that is no account
  file("file", 0755);
  fs::create_symlink(d + "/good", d + "/link");
  const std::string nameless =
      d + "/nameless belongs to user 4799, which is no account here and so cannot be trusted";
  const struct {
    std::string path;
    std::string forFiles;
    std::string forPrograms;
    std::string asSource;
  } cases[] = {
      {d + "/good", "", "", ""},
      {d + "/link", "", "", ""},
      {d + "/good/", "", "", ""},
      {d + "/sticky", "", d + "/sticky may be written by others", d + "/sticky may be written by others"},
      {d + "/sticky/mine", "", "", ""},
      {d + "/open", d + "/open may be written by others", d + "/open may be written by others",
       d + "/open may be written by others"},
      {d + "/nobodys", d + "/nobodys belongs to " + testing::untrustedOwner("nobody", 65534),
       d + "/nobodys belongs to " + testing::untrustedOwner("nobody", 65534),
       d + "/nobodys belongs to " + testing::untrustedOwner("nobody", 65534)},
      {d + "/nameless", nameless, nameless, nameless},
      {d + "/missing", d + "/missing does not exist", d + "/missing does not exist", ""},
      {d + "/sticky/missing", d + "/sticky/missing does not exist", d + "/sticky/missing does not exist",
       d + "/sticky/missing does not exist, and others may create it in " + d + "/sticky"},
      {d + "/file", d + "/file is not a folder", d + "/file is not a folder", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(whyNotTrustedFolder(c.path, false), c.forFiles);
    EXPECT_EQ(whyNotTrustedFolder(c.path, true), c.forPrograms);
    EXPECT_EQ(whyNotTrustedSource(c.path), c.asSource);
  }
}

// Who is trusted beside root and the running user: the owners of the program's own file and of each
// folder above it, who can already change what runs, and the accounts the setting names (by name or
// number, separated by commas, colons or blanks); a name or number that is no account is not trusted
// and is kept to be said.
TEST_F(TrustTest, TrustedOwnersAreTheProgramsAndTheNamedAccounts) {
  folder("site", 0755, 4713);
  folder("site/bin", 0755, 4713);
  file("site/bin/korvelan", 0755, 4713, 4713);
  folder("mine", 0755);
  file("mine/korvelan", 0755);
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const struct {
    std::string executable;
    const char* accounts;
    std::vector<uid_t> owners;
    std::vector<std::string> unknown;
  } cases[] = {
      {d + "/site/bin/korvelan", nullptr, {4713}, {}},
      {d + "/mine/korvelan", nullptr, {}, {}},
      {d + "/mine/korvelan",
       "nobody, 4714:korvelan-no-such-account",
       {nobody->pw_uid},
       {"4714", "korvelan-no-such-account"}},
      {d + "/mine/korvelan", "65534", {65534}, {}},
      {d + "/site/bin/korvelan", "  ", {4713}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable + " " + (c.accounts != nullptr ? c.accounts : "(unset)"));
    const TrustedOwners trusted = trustedOwnersOf(c.executable, c.accounts);
    EXPECT_EQ(trusted.owners, c.owners);
    EXPECT_EQ(trusted.unknownAccounts, c.unknown);
  }
}

}  // namespace
}  // namespace korvelan
