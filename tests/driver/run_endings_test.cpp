// How whole runs end when they cannot finish: each case of the table is a run of the real program in a
// child process, with a fault put in its way (a full disk at each kind of output, `ulimit -f`, a name
// taken at the rename, file systems without exclusive renames, `ulimit -u`, a full TMPDIR, a leftover
// of an ended run). After each: nothing hidden or partial is left, the error stream names the real
// file and the cause, the status says whether every output was made, and a second run in the same
// folders succeeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::Answers;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::RunFolder;
using testing::writeFile;

constexpr uid_t kNobody = 65534;

// A tmpfs mounted on an existing folder while the object lives, filled so that `freeBytes` stay free
// (-1: not filled).
class FullFolder {
 public:
  FullFolder(const std::string& folder, long long freeBytes) : folder_(folder) {
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") == 0;
    if (mounted_ && freeBytes >= 0) fill(freeBytes);
  }
  ~FullFolder() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Frees the filler (for the second run).
  void empty() const { fs::remove(folder_ + filler()); }
  static const char* filler() { return "filler"; }

 private:
  void fill(long long freeBytes) const {
    struct statvfs info {};
    statvfs(folder_.c_str(), &info);
    const long long available = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_bsize);
    const int fd = open((folder_ + filler()).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0 && available > freeBytes) {
      EXPECT_EQ(posix_fallocate(fd, 0, available - freeBytes), 0);
    }
    if (fd >= 0) close(fd);
  }
  std::string folder_;
  bool mounted_ = false;
};

struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in the run folder as `bash -c '<prefix> exec korvelan'`, with `environment` (NAME=value
// words) before it and the dialogue's answers on its standard input.
Ended runWhole(const RunFolder& folder, const std::string& answers, const std::string& prefix,
               const std::string& environment, bool asNobody) {
  const std::string root = folder.root();
  writeFile(root + "answers", answers);
  const std::string user = asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string command = "cd '" + root + "' && PATH='" + root + "bin':\"$PATH\" " + environment + " " +
                              user + "bash -c '" + prefix +
                              " exec " KORVELAN_BINARY "' < answers > out 2> err";
  const int status = std::system(command.c_str());
  Ended ended;
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.out = readFile(root + "out");
  ended.err = readFile(root + "err");
  return ended;
}

// Every name below the result folder that is hidden or half-made: hidden files (".keep" of the run
// folder and the test's filler apart), and a lock.
std::vector<std::string> leftovers(const std::string& result) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(result)) {
    const std::string name = entry.path().filename().string();
    if (name == ".keep" || name.starts_with(FullFolder::filler())) continue;
    if (name.starts_with(".") || name.ends_with(".part") || name.ends_with(".korvelan-lock"))
      found.push_back(entry.path().string());
  }
  return found;
}

struct EndingCase {
  const char* name;
  std::string format = "Text";
  int threads = 2;
  long long resultFree = -1;        // the result folder on a tmpfs with this many bytes free
  long long tmpFree = -1;           // TMPDIR on a tmpfs with this many bytes free
  std::string prefix = "";          // shell commands before the run (ulimit)
  std::string environment = "";     // variables of the run (the preloaded faults)
  bool converterFillsDisk = false;  // the stand-in php5 fills the result folder's disk before its PDF
  bool asNobody = false;            // run as nobody (root has no process limit)
  mode_t resultMode = 0755;
  int status = 0;
  std::string named = "";  // the error stream names this file of the run (the end of its name)
  std::string cause = "";  // and says this
};

// The preloaded library of file-system faults (tests/support/fs_faults.cpp) with `faults`; a sanitizer
// build's runtime then does not come first, which it takes only when told.
std::string preloaded(const std::string& faults) {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" KORVELAN_FS_FAULTS " " + faults;
}

TEST(RunEndings, NothingHalfMadeIsLeftAndTheNextRunSucceeds) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  const std::string full = "the disk or your quota is full in ";
  const EndingCase cases[] = {
      // A full disk at each kind of output: the listing fits, then a text report does not; a page; the
      // logo images; the PDF step (a missing PDF only).
      {.name = "disk full at a text report", .resultFree = 4096, .status = 1, .named = ".txt", .cause = full},
      {.name = "disk full at a later text report",
       .resultFree = 3 * 4096,
       .status = 1,
       .named = ".txt",
       .cause = full},
      {.name = "disk full at the logos, then a page",
       .format = "HTML",
       .resultFree = 4096,
       .status = 1,
       .named = ".html",
       .cause = full},
      {.name = "disk full at a page",
       .format = "HTML",
       .resultFree = 18 * 4096,
       .status = 1,
       .named = ".html",
       .cause = full},
      {.name = "disk full in the PDF step",
       .format = "PDF",
       .resultFree = 1 << 20,
       .converterFillsDisk = true,
       .status = 3,
       .named = ".pdf",
       .cause = full},
      {.name = "ulimit -f",
       .prefix = "ulimit -f 4;",
       .status = 1,
       .named = ".txt",
       .cause = "the size limit of 4096 bytes for the run's files (ulimit -f)"},
      {.name = "a name taken at the rename",
       .environment = preloaded("KORVELAN_TAKE_AT_RENAME=_Results.txt"),
       .status = 1,
       .named = "_Results.txt",
       .cause = "File exists"},
      {.name = "no exclusive rename: a hard link",
       .environment = preloaded("KORVELAN_FAIL_RENAME=1"),
       .status = 0},
      {.name = "no exclusive rename nor links, a folder of one's own",
       .environment = preloaded("KORVELAN_FAIL_RENAME=1 KORVELAN_FAIL_LINK=1"),
       .status = 0,
       .cause = "neither an exclusive rename nor hard links"},
      {.name = "no exclusive rename nor links, a folder others may write",
       .environment = preloaded("KORVELAN_FAIL_RENAME=1 KORVELAN_FAIL_LINK=1"),
       .resultMode = 01777,
       .status = 1,
       .named = "_input_motifs.txt",
       .cause = "others may write in that folder"},
      {.name = "ulimit -u, threads",
       .prefix = "ulimit -u 1;",
       .asNobody = true,
       .status = 1,
       .cause = "its processes and threads (ulimit -u, here 1) ran out"},
      {.name = "ulimit -u, helpers",
       .format = "HTML",
       .threads = 1,
       .prefix = "ulimit -u 1;",
       .asNobody = true,
       .status = 1,
       .cause = "the limit on your processes and threads (ulimit -u) is 1"},
      {.name = "a full TMPDIR",
       .format = "PDF",
       .tmpFree = 6 * 4096,
       .status = 3,
       .named = ".pdf",
       .cause = "could not be copied to the run's private temporary folder "},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder;
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    // A stand-in converter that, the first time, fills the result folder's disk before it prints its PDF.
    if (c.converterFillsDisk)
      folder.addProgram(
          "bin/php5",
          "#!/bin/sh\n"
          "result='" +
              folder.result() +
              "'\n"
              "[ -e \"$result/../fill-disk\" ] && fallocate -l $(($(stat -f -c '%a*%S' \"$result\"))) "
              "\"$result/filler-pdf\"\n"
              "page=$(sed -n 's/^[$]xmlPath = .\\(.*\\).;$/\\1/p' \"$1\")\n"
              "printf '%%PDF-1.4\\n%%%%EOF\\n' > \"${page%.html}.pdf\"\n");
    if (c.converterFillsDisk) writeFile(folder.root() + "fill-disk", "");
    std::optional<FullFolder> result;
    if (c.resultFree >= 0) {
      result.emplace(folder.result(), c.resultFree);
      ASSERT_TRUE(result->mounted());
    }
    const std::string tmp = folder.root() + "tmp/";
    fs::create_directories(tmp);
    std::optional<FullFolder> tmpDisk;
    if (c.tmpFree >= 0) {
      tmpDisk.emplace(tmp, c.tmpFree);
      ASSERT_TRUE(tmpDisk->mounted());
    }
    chmod(tmp.c_str(), 0700);
    chmod(folder.result().c_str(), c.resultMode);
    if (c.asNobody) {
      for (const std::string& path : {folder.result(), tmp})
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
      for (const std::string& path :
           {folder.root(), folder.root() + "weblogo-3.4", folder.root() + "weblogo-3.4/weblogo"})
        chmod(path.c_str(), 0755);
    }
    Answers a;
    a.files = {"files_a.txt", "files_b.txt"};
    a.format = c.format;
    a.threads = c.threads;
    const std::string answers = testing::dialogueInput(folder, a);
    const std::string environment = "TMPDIR='" + tmp + "' " + c.environment;

    const Ended ended = runWhole(folder, answers, c.prefix, environment, c.asNobody);
    EXPECT_EQ(ended.status, c.status) << ended.out << ended.err;
    EXPECT_EQ(leftovers(folder.result()), std::vector<std::string>()) << ended.err;
    EXPECT_NE(ended.err.find(c.cause), std::string::npos) << ended.err;
    if (!c.named.empty()) {
      // The file by the name it would have had, in the result folder; not there, or someone else's.
      std::string file;
      for (std::size_t at = 0; (at = ended.err.find(folder.result() + "J_", at)) != std::string::npos; ++at) {
        const std::string named = ended.err.substr(at, ended.err.find_first_of(" :)\n", at) - at);
        if (named.ends_with(c.named)) {
          file = named;
          break;
        }
      }
      ASSERT_FALSE(file.empty()) << ended.err;
      if (fileExists(file)) {
        EXPECT_EQ(readFile(file), "planted\n") << file;
      }
    }
    if (c.status == 3) {
      const std::vector<std::string> lines = testing::splitLines(ended.err);
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(lines.back().starts_with("Missing outputs: ")) << ended.err;
      EXPECT_NE(ended.out.find("Your output files have been saved"), std::string::npos);
    }
    // Standard output: the memory message for a start that failed, the output failure for a write.
    const char* console =
        c.asNobody ? "Error: not enough memory for this run." : "Invalid output path or output filename.";
    if (c.status == 1) {
      EXPECT_NE(ended.out.find(console), std::string::npos) << ended.out;
    }

    // The same folders once the fault is gone.
    if (result) result->empty();
    fs::remove(folder.result() + "filler-pdf");
    fs::remove(folder.root() + "fill-disk");
    if (tmpDisk) tmpDisk->empty();
    chmod(folder.result().c_str(), 0755);
    const Ended again = runWhole(folder, answers, "", "TMPDIR='" + tmp + "'", c.asNobody);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(leftovers(folder.result()), std::vector<std::string>()) << again.err;
  }
}

// What a killed run left (its hidden files and its lock, nobody holding it) goes with the next run of
// the same user, whatever its number; a live run's hidden files (its lock held) and hidden files
// without a lock stay, and their numbers are passed over.
TEST(RunEndings, TheNextRunRemovesWhatAnEndedRunLeft) {
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  const std::string result = folder.result();
  // Every number of today taken by an ended run, but for two: one a live run holds, one without a lock.
  Answers a;
  a.files = {"files_a.txt", "files_b.txt"};
  const std::string answers = testing::dialogueInput(folder, a);
  const Ended first = runWhole(folder, answers, "", "", false);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string prefix = testing::runOutputNames(result).front().substr(0, 13);  // "J_YYYY-MM-DD_"
  for (const std::string& name : listDir(result))
    if (name.starts_with("J_")) fs::remove_all(result + name);
  for (int n = 1000; n <= 9999; ++n) {
    const std::string id = prefix + std::to_string(n) + "_";
    writeFile(result + "." + id + "Results.txt.part", "cut short");
    if (n != 4000) writeFile(result + "." + id + ".korvelan-lock", "");
  }
  writeFile(result + prefix + "1000_image/." + prefix + "1000_M1.jpeg.part", "half an image");
  // A live run: its lock held.
  const int live = open((result + "." + prefix + "2000_.korvelan-lock").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  const Ended second = runWhole(folder, answers, "", "", false);
  close(live);
  EXPECT_EQ(second.status, 0) << second.err;
  const std::vector<std::string> names = listDir(result);
  const std::set<std::string> left(names.begin(), names.end());
  EXPECT_TRUE(left.contains("." + prefix + "2000_Results.txt.part"));
  EXPECT_TRUE(left.contains("." + prefix + "2000_.korvelan-lock"));
  EXPECT_TRUE(left.contains("." + prefix + "4000_Results.txt.part"));
  EXPECT_FALSE(left.contains("." + prefix + "1000_Results.txt.part"));
  EXPECT_FALSE(left.contains("." + prefix + "1000_.korvelan-lock"));
  EXPECT_EQ(listDir(result + prefix + "1000_image"), std::vector<std::string>());
  std::size_t hidden = 0;
  for (const std::string& name : names) hidden += name.starts_with(".J_") ? 1 : 0;
  EXPECT_EQ(hidden, 3u);  // the live run's two files and the lockless one
  // The new run's number is neither of them.
  const std::vector<std::string> outputs = testing::runOutputNames(result);
  ASSERT_FALSE(outputs.empty());
  EXPECT_FALSE(outputs.front().starts_with(prefix + "2000_"));
  EXPECT_FALSE(outputs.front().starts_with(prefix + "4000_"));
}

// Every file gets its name only after its data was synced (on its own, or with its file system's for a
// batch of logos), and its folder is synced after the rename.
TEST(RunEndings, DataIsSyncedBeforeTheRename) {
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  Answers a;
  a.files = {"files_a.txt", "files_b.txt"};
  a.format = "All";
  a.tree = "N";
  const std::string log = folder.root() + "fs.log";
  const Ended ended = runWhole(folder, testing::dialogueInput(folder, a), "",
                               preloaded("KORVELAN_FS_LOG='" + log + "'"), false);
  ASSERT_EQ(ended.status, 0) << ended.err;
  struct stat resultInfo {};
  ASSERT_EQ(stat(folder.result().c_str(), &resultInfo), 0);
  const std::string resultId = std::to_string(resultInfo.st_dev) + ":" + std::to_string(resultInfo.st_ino);
  std::set<std::string> synced;
  std::set<std::string> syncedWhole;  // devices
  int renames = 0;
  bool folderSyncedAfter = false;
  bool renamedInResult = false;
  for (const std::string& line : testing::splitLines(readFile(log))) {
    std::istringstream words(line);
    std::string what, id, name;
    words >> what >> id >> name;
    const std::string device = id.substr(0, id.find(':'));
    if (what == "sync") {
      synced.insert(id);
      if (id == resultId && renamedInResult) folderSyncedAfter = true;
    } else if (what == "syncfs") {
      syncedWhole.insert(device);
    } else if (what == "rename" && name.starts_with("J_")) {
      ++renames;
      renamedInResult = true;
      EXPECT_TRUE(synced.contains(id) || syncedWhole.contains(device)) << line;
    }
  }
  EXPECT_GE(renames, 10);  // the listing, the reports, logos, PDFs
  EXPECT_TRUE(folderSyncedAfter);
}

}  // namespace
}  // namespace korvelan
