// The removal of an ended run's private folder stays on its own file system and takes the lock last:
// a folder mounted inside keeps what is in it, and a folder that could not be emptied keeps its lock,
// so it stays known as ended (and is said), and goes once it can be emptied.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "helpers/private_folder.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

TEST(EndedFolders, RemovalStopsAtMountPointsAndKeepsTheLockOfWhatStays) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  testing::TempDir base;
  testing::TempDir outside;
  testing::writeFile(outside.path() + "data/precious", "keep me");
  const std::string mounted = base.path() + "korvelan-mounted";
  testing::writeFile(mounted + "/" + kPrivateFolderLock, "");
  testing::writeFile(mounted + "/before", "x");
  fs::create_directories(mounted + "/inner/mnt");
  ASSERT_EQ(
      mount((outside.path() + "data").c_str(), (mounted + "/inner/mnt").c_str(), nullptr, MS_BIND, nullptr),
      0);
  // A tree deeper than the removal goes.
  const std::string deep = base.path() + "korvelan-deep";
  testing::writeFile(deep + "/" + kPrivateFolderLock, "");
  std::string level = deep;
  for (int i = 0; i < 140; ++i) level += "/d";
  testing::writeFile(level + "/file", "x");

  std::ostringstream errors;
  std::streambuf* const saved = std::cerr.rdbuf(errors.rdbuf());
  const int removed = removeEndedRunFolders(base.path());
  std::cerr.rdbuf(saved);
  EXPECT_EQ(removed, 0);
  const std::string said = errors.str();

  EXPECT_EQ(testing::readFile(outside.path() + "data/precious"), "keep me");
  EXPECT_TRUE(fs::exists(mounted + "/" + kPrivateFolderLock));
  EXPECT_FALSE(fs::exists(mounted + "/before"));  // what lay on its own file system went
  EXPECT_TRUE(fs::exists(deep + "/" + kPrivateFolderLock));
  EXPECT_NE(said.find("Note: the folder " + mounted + " of an ended run could not be emptied"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(deep), std::string::npos) << said;

  // Unmounted, the folder goes; the deep one stays known as ended.
  ASSERT_EQ(umount2((mounted + "/inner/mnt").c_str(), MNT_DETACH), 0);
  std::cerr.rdbuf(errors.rdbuf());
  EXPECT_EQ(removeEndedRunFolders(base.path()), 1);
  std::cerr.rdbuf(saved);
  EXPECT_EQ(testing::listDir(base.path()), std::vector<std::string>{"korvelan-deep"});
  EXPECT_TRUE(fs::exists(deep + "/" + kPrivateFolderLock));
  EXPECT_EQ(testing::readFile(outside.path() + "data/precious"), "keep me");
}

}  // namespace
}  // namespace korvelan
