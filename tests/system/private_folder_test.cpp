#include "system/private_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace korvelan
