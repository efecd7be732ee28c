#include "helpers/private_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvelan {
namespace {

// A private folder is its owner's alone whatever the umask, and its files are made through its
// descriptor: moved away and replaced by a link to another folder, it still gets them, and the link's
// target gets nothing. It goes with everything in it.
TEST(PrivateFolder, FilesGoIntoTheFolderItMadeWhereverItIsMoved) {
  namespace fs = std::filesystem;
  testing::TempDir base;
  const testing::ScopedVariable tmpdir("TMPDIR", base.path());
  const mode_t mask = umask(0777);
  std::optional<PrivateFolder> folder(std::in_place, "korvelan-test-");
  umask(mask);
  ASSERT_TRUE(*folder);
  EXPECT_TRUE(folder->path().starts_with(base.path() + "korvelan-test-")) << folder->path();
  EXPECT_EQ(fs::status(folder->path()).permissions(), fs::perms::owner_all);

  const std::string moved = base.path() + "moved";
  fs::create_directories(base.path() + "elsewhere");
  fs::rename(folder->path(), moved);
  fs::create_directory_symlink(base.path() + "elsewhere", folder->path());
  EXPECT_TRUE(folder->write("file", "text"));
  ASSERT_TRUE(folder->makeFolder("inner"));
  EXPECT_TRUE(folder->write("inner/file", "more"));
  EXPECT_TRUE(testing::listDir(base.path() + "elsewhere").empty());
  EXPECT_EQ(testing::readFile(moved + "/file"), "text");
  EXPECT_EQ(testing::readFile(moved + "/inner/file"), "more");
  EXPECT_FALSE(folder->write("file", "again"));  // never over a name taken
  EXPECT_EQ(testing::readFile(moved + "/file"), "text");

  fs::remove(folder->path());
  fs::rename(moved, folder->path());
  const std::string path = folder->path();
  folder.reset();
  EXPECT_FALSE(fs::exists(path));
}

// A folder as a run that was killed leaves it: its lock file, unlocked, and what its helpers left,
// a link out among it.
void endedFolder(const std::string& path, const std::string& linkTarget) {
  namespace fs = std::filesystem;
  fs::create_directories(path + "/inner/deeper");
  testing::writeFile(path + "/" + kPrivateFolderLock, "");
  testing::writeFile(path + "/inner/deeper/page.pdf", "%PDF-");
  fs::create_directory_symlink(linkTarget, path + "/inner/out");
  chmod(path.c_str(), 0700);
}

// The next run removes the private folders of its user's runs that have ended, known by the lock
// that a live run holds on its folder's lock file: never a live run's (this process's own, or
// another process's), never one without a lock file (one being made, an older program's) or with a
// lock file that is not a plain file of the user's, never another user's, never one reached through
// a link, and never anything a link inside an ended one points at.
TEST(PrivateFolder, EndedRunsFoldersGoAndNoOtherDoes) {
  namespace fs = std::filesystem;
  testing::TempDir base;
  testing::TempDir outside;
  const testing::ScopedVariable tmpdir("TMPDIR", base.path());
  testing::writeFile(outside.path() + "keep", "kept");
  const std::string victim = outside.path();

  const PrivateFolder live("korvelan-");
  ASSERT_TRUE(live);
  EXPECT_TRUE(fs::is_regular_file(live.pathOf(kPrivateFolderLock)));
  endedFolder(base.path() + "korvelan-ended1", victim);
  endedFolder(base.path() + "korvelan-logos-ended2", victim);
  // Locked by another process that lives on.
  endedFolder(base.path() + "korvelan-heldelsewhere", victim);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int lock = open((base.path() + "korvelan-heldelsewhere/" + kPrivateFolderLock).c_str(), O_RDWR);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // No lock file, a lock file that is a link, a folder reached through a link, and names of other
  // programs.
  fs::create_directories(base.path() + "korvelan-nolock/inner");
  endedFolder(base.path() + "korvelan-linkedlock", victim);
  fs::remove(base.path() + "korvelan-linkedlock/" + kPrivateFolderLock);
  testing::writeFile(outside.path() + "lock", "");
  fs::create_symlink(outside.path() + "lock", base.path() + "korvelan-linkedlock/" + kPrivateFolderLock);
  endedFolder(outside.path() + "target", victim);
  fs::create_directory_symlink(outside.path() + "target", base.path() + "korvelan-link");
  endedFolder(base.path() + "other-program", victim);
  // Another user's, ended: only as root can the test make one.
  const bool asRoot = geteuid() == 0;
  if (asRoot) {
    endedFolder(base.path() + "korvelan-otheruser", victim);
    for (const char* entry : {"", "/inner", "/inner/deeper", "/inner/deeper/page.pdf"})
      ASSERT_EQ(lchown((base.path() + "korvelan-otheruser" + entry).c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((base.path() + "korvelan-otheruser/" + kPrivateFolderLock).c_str(), 65534, 65534), 0);
  }

  EXPECT_EQ(removeEndedRunFolders(base.path()), 2);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  std::vector<std::string> expected{"korvelan-heldelsewhere", "korvelan-link", "korvelan-linkedlock",
                                    "korvelan-nolock", fs::path(live.path()).filename().string(), "other-program"};
  if (asRoot) expected.push_back("korvelan-otheruser");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testing::listDir(base.path()), expected);
  EXPECT_EQ(testing::readFile(outside.path() + "keep"), "kept");
  EXPECT_TRUE(fs::exists(outside.path() + "target/" + kPrivateFolderLock));
  EXPECT_TRUE(fs::exists(outside.path() + "lock"));
  EXPECT_TRUE(fs::exists(live.pathOf(kPrivateFolderLock)));

  // Once its holder has ended, the folder it held goes too.
  EXPECT_EQ(removeEndedRunFolders(base.path()), 1);
  EXPECT_FALSE(fs::exists(base.path() + "korvelan-heldelsewhere"));
}

}  // namespace
}  // namespace korvelan
