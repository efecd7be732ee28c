#include "outputs/report_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "outputs/files.h"
#include "outputs/run_end.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::writeFile;

struct Ending {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs the step, which must end the run; returns its status and what it printed.
template <class Step>
Ending expectRunEnds(Step step) {
  Ending ending;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    step();
    ADD_FAILURE() << "the run went on";
  } catch (const RunEnded& ended) {
    ending.status = ended.status;
  }
  ending.out = ::testing::internal::GetCapturedStdout();
  ending.err = ::testing::internal::GetCapturedStderr();
  return ending;
}

// What is left to read from the descriptor.
std::string bytesOf(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { resetGlobals(); }
  void TearDown() override { resetGlobals(); }
  std::string path(const std::string& name) const { return dir.path() + name; }
  void write(OpenMode mode, const std::string& name, const std::string& text) {
    openReport(stream, path(name), mode);
    stream << text;
    closeReport(stream);
  }
  testing::TempDir dir;
  testing::TempDir elsewhere;  // another user's files
  std::ofstream stream;
};

// Links planted under the coming names in a shared result folder make no run write through them:
// every open refuses, names the file and the reason, and the target stays as it was.
TEST_F(OutputFiles, PlantedLinksAreNeverFollowed) {
  const std::string victim = elsewhere.path() + "thesis.txt";
  writeFile(victim, "years of work\n");
  fs::create_symlink(victim, path("J_Results.txt"));
  fs::create_symlink(elsewhere.path() + "new.txt", path("J_Dangling.txt"));
  ASSERT_EQ(mkfifo(path("J_Pipe.txt").c_str(), 0600), 0);  // would block an open for writing
  for (OpenMode mode : {OpenMode::Create, OpenMode::Append}) {
    for (const char* name : {"J_Results.txt", "J_Dangling.txt", "J_Pipe.txt"}) {
      SCOPED_TRACE(name);
      const Ending ending = expectRunEnds([&] { write(mode, name, "report\n"); });
      EXPECT_EQ(ending.status, 1);
      EXPECT_EQ(ending.out, "Invalid output path or output filename.");
      EXPECT_EQ(ending.err, "Error writing " + path(name) + ": File exists\n");
    }
  }
  std::ofstream listing;
  EXPECT_FALSE(openUnchecked(listing, path("J_Results.txt")));
  EXPECT_EQ(readFile(victim), "years of work\n");
  EXPECT_FALSE(fileExists(elsewhere.path() + "new.txt"));
}

// Later writers append to the file the run created; once that file has been replaced under its
// name (by a link to another file, or by another file), nothing more is written there.
TEST_F(OutputFiles, WritersAppendOnlyToTheFileTheRunCreated) {
  write(OpenMode::Create, "report.txt", "header\n");
  write(OpenMode::Append, "report.txt", "section\n");
  write(OpenMode::Create, "report.txt", "header again\n");  // the run's own file: emptied, as before
  write(OpenMode::Append, "report.txt", "footer\n");
  ASSERT_TRUE(publishOutput(path("report.txt")));
  EXPECT_EQ(readFile(path("report.txt")), "header again\nfooter\n");

  const std::string victim = elsewhere.path() + "mail.txt";
  writeFile(victim, "private\n");
  fs::remove(path("report.txt"));
  fs::create_hard_link(victim, path("report.txt"));
  EXPECT_EQ(expectRunEnds([&] { write(OpenMode::Append, "report.txt", "more\n"); }).status, 1);
  EXPECT_EQ(expectRunEnds([&] { write(OpenMode::Create, "report.txt", "more\n"); }).status, 1);
  EXPECT_EQ(readFile(victim), "private\n");

  // A file the run removed itself (a conversion script after use) may be made again.
  fs::remove(path("report.txt"));
  write(OpenMode::Create, "report.txt", "fresh\n");
  EXPECT_EQ(readFile(writtenPath(path("report.txt"))), "fresh\n");
}

// A file is written under its hidden name and appears under its own only whole, never over anything:
// a name taken before the file is made refuses it, one taken meanwhile (or a hidden file put in the
// place of the run's) keeps it from its name, and nothing of anyone else's is touched.
TEST_F(OutputFiles, FilesAppearUnderTheirNamesOnlyWhole) {
  const std::string report = path("J_Results.txt");
  const std::string hidden = path(".J_Results.txt.part");
  EXPECT_EQ(hiddenPathOf(report), hidden);
  write(OpenMode::Create, "J_Results.txt", "header\n");
  write(OpenMode::Append, "J_Results.txt", "footer\n");
  EXPECT_FALSE(fileExists(report));
  EXPECT_EQ(writtenPath(report), hidden);
  EXPECT_EQ(readFile(hidden), "header\nfooter\n");
  {
    const Descriptor read(openOwnForReading(report));  // the PDF step reads the run's file where it lies
    EXPECT_EQ(bytesOf(read.get()), "header\nfooter\n");
  }
  ASSERT_TRUE(publishOutput(report));
  EXPECT_EQ(readFile(report), "header\nfooter\n");
  EXPECT_FALSE(fileExists(hidden));
  EXPECT_EQ(writtenPath(report), report);
  EXPECT_TRUE(publishOutput(report));  // already there

  // Taken before the file is made: under its name, or under its hidden name (a link too).
  writeFile(path("J_Taken.txt"), "someone's\n");
  fs::create_symlink(elsewhere.path() + "new.txt", path(".J_Planted.txt.part"));
  for (const char* name : {"J_Taken.txt", "J_Planted.txt"}) {
    SCOPED_TRACE(name);
    const Ending ending = expectRunEnds([&] { write(OpenMode::Create, name, "report\n"); });
    EXPECT_EQ(ending.out, "Invalid output path or output filename.");
    EXPECT_EQ(ending.err, "Error writing " + path(name) + ": File exists\n");
  }
  EXPECT_FALSE(fileExists(path(".J_Taken.txt.part")));
  EXPECT_FALSE(fileExists(elsewhere.path() + "new.txt"));

  // Taken meanwhile: the file stays hidden, and the one under the name is left as it is.
  for (const bool byFinish : {false, true}) {
    SCOPED_TRACE(byFinish ? "finishReport" : "publishOutput");
    const std::string name = byFinish ? "J_Late2.txt" : "J_Late1.txt";
    openReport(stream, path(name), OpenMode::Create);
    stream << "whole\n";
    writeFile(path(name), "someone's\n");
    if (byFinish) {
      const Ending ending = expectRunEnds([&] { finishReport(stream); });
      EXPECT_EQ(ending.status, 1);
      EXPECT_EQ(ending.err, "Error writing " + path(name) + ": File exists\n");
    } else {
      closeReport(stream);
      errno = 0;
      EXPECT_FALSE(publishOutput(path(name)));
      EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(readFile(path(name)), "someone's\n");
    EXPECT_EQ(readFile(hiddenPathOf(path(name))), "whole\n");
  }

  // A hidden file put in the place of the run's is never given the name.
  write(OpenMode::Create, "J_Swapped.txt", "the run's\n");
  fs::rename(path(".J_Swapped.txt.part"), elsewhere.path() + "moved");  // kept: its inode is not reused
  writeFile(path(".J_Swapped.txt.part"), "someone's\n");
  errno = 0;
  EXPECT_FALSE(publishOutput(path("J_Swapped.txt")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fileExists(path("J_Swapped.txt")));
}

// The run's own input files, and paths a NUL would cut short, are never opened as outputs.
TEST_F(OutputFiles, InputFilesAndCutPathsAreRefused) {
  inputPath = dir.path();
  FileNameType = {fileNameAndType{"motifs.txt", 4, 0, 1}};
  writeFile(path("motifs.txt"), ">m\nACGT\n");
  EXPECT_EQ(expectRunEnds([&] { write(OpenMode::Append, "motifs.txt", "report\n"); }).status, 1);
  EXPECT_EQ(readFile(path("motifs.txt")), ">m\nACGT\n");

  const std::string cut = path("motifs.txt") + std::string(1, '\0') + "result/J_Results.txt";
  EXPECT_EQ(expectRunEnds([&] { openReport(stream, cut, OpenMode::Create); }).out,
            "Invalid output path or output filename.");
  EXPECT_EQ(readFile(path("motifs.txt")), ">m\nACGT\n");
}

// A full disk ends the run with the output failure, and the error stream says which file and why.
TEST_F(OutputFiles, FullDiskNamesTheFileAndTheReason) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::ofstream full("/dev/full");
  ASSERT_TRUE(full.is_open());
  openOutputs.push_back(OpenOutput{&full, "/dev/full"});
  full << "a report line\n";
  const Ending ending = expectRunEnds([&] { closeReport(full); });
  EXPECT_EQ(ending.status, 1);
  EXPECT_EQ(ending.out, "Invalid output path or output filename.");
  EXPECT_EQ(ending.err, "Error writing /dev/full: the disk or your quota is full in /dev/ (No space left on device)\n");
  EXPECT_FALSE(full.is_open());
}

// The image folder must be made by the run; one that was there before, or a link, is not used.
TEST_F(OutputFiles, OutputFoldersAreTheRunsOwn) {
  const auto opens = [](const std::string& folder) {
    const Descriptor fd(openOutputFolder(folder));
    return static_cast<bool>(fd);
  };
  EXPECT_TRUE(opens(path("J_image")));
  EXPECT_TRUE(opens(path("J_image")));  // the second batch of logos uses it again
  fs::create_directories(path("old_image"));
  fs::create_directory_symlink(elsewhere.path(), path("link_image"));
  for (const char* name : {"old_image", "link_image"}) {
    errno = 0;
    EXPECT_FALSE(opens(path(name))) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  // Put in the place of the one the run made (moved aside): a link, or another folder.
  fs::rename(path("J_image"), path("J_image_moved"));
  fs::create_directory_symlink(elsewhere.path(), path("J_image"));
  EXPECT_FALSE(opens(path("J_image")));
  fs::remove(path("J_image"));
  fs::create_directories(path("J_image"));
  EXPECT_FALSE(opens(path("J_image")));
  // Gone altogether: made afresh.
  fs::remove(path("J_image"));
  EXPECT_TRUE(opens(path("J_image")));
}

// A folder made that this process cannot then open (out of descriptors) is removed again, and the
// run hears why, not that the name was taken.
TEST_F(OutputFiles, OutputFolderThatCannotBeOpenedLeavesNothingAndSaysWhy) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free descriptor
    close(lowest);
    const rlimit limit{static_cast<rlim_t>(lowest) + 1, static_cast<rlim_t>(lowest) + 1};  // the holder only
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    errno = 0;
    const int fd = openOutputFolder(path("J_image"));
    _exit(fd < 0 && errno == EMFILE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder opened, or the error was not the lack of descriptors";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

// The image folder is no more open than the result folder that holds it, whatever the umask: in a
// folder only its owner may write to, nobody else may write to it, and in a sticky one it is sticky.
TEST_F(OutputFiles, OutputFoldersAreNoMoreOpenThanTheirHolder) {
  const struct {
    mode_t holder;
    mode_t umask;
    mode_t made;
  } cases[] = {
      {0755, 0, 0755}, {0700, 0, 0700}, {0777, 022, 0755}, {01777, 0, 01777}, {0777, 0, 0777}, {0750, 027, 0750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.holder) + " " + std::to_string(c.umask));
    const std::string holder = path("holder" + std::to_string(c.holder) + "-" + std::to_string(c.umask) + "/");
    fs::create_directories(holder);
    chmod(holder.c_str(), c.holder);
    const mode_t saved = umask(c.umask);
    const Descriptor folder(openOutputFolder(holder + "J_image"));
    umask(saved);
    ASSERT_TRUE(folder);
    struct stat info {};
    ASSERT_EQ(fstat(folder.get(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.made);
  }
}

// Files made through a folder's descriptor are the run's own: never through a link or over a name
// that is taken, removed only while still the file made, and read back only while they are.
TEST_F(OutputFiles, FilesMadeInAFolderAreReadAndRemovedOnlyWhileTheRunsOwn) {
  const Descriptor folder(openOutputFolder(path("J_image")));
  ASSERT_TRUE(folder);
  const std::string folderPath = path("J_image");
  const std::string victim = elsewhere.path() + "victim.txt";
  writeFile(victim, "keep me\n");
  fs::create_symlink(victim, folderPath + "/planted.jpeg");
  errno = 0;
  EXPECT_LT(createOutputAt(folder.get(), folderPath, "planted.jpeg"), 0);
  EXPECT_EQ(errno, EEXIST);

  {
    const Descriptor image(createOutputAt(folder.get(), folderPath, "M1.jpeg"));
    ASSERT_TRUE(image);
    ASSERT_EQ(::write(image.get(), "jpeg", 4), 4);
  }
  EXPECT_FALSE(fileExists(folderPath + "/M1.jpeg"));
  EXPECT_EQ(readFile(folderPath + "/.M1.jpeg.part"), "jpeg");
  ASSERT_TRUE(publishOutputAt(folder.get(), folderPath, "M1.jpeg"));
  EXPECT_FALSE(fileExists(folderPath + "/.M1.jpeg.part"));
  const Descriptor read(openOwnForReading(folderPath + "/M1.jpeg"));
  EXPECT_TRUE(read);

  // Replaced by a link, a fifo, or a file of the same user: not the run's any more.
  const std::string image = folderPath + "/M1.jpeg";
  for (const char* what : {"link", "fifo", "file"}) {
    SCOPED_TRACE(what);
    fs::remove(image);
    if (std::string(what) == "link") fs::create_symlink(victim, image);
    if (std::string(what) == "fifo") {
      ASSERT_EQ(mkfifo(image.c_str(), 0600), 0);
    }
    if (std::string(what) == "file") writeFile(image, "other");
    errno = 0;
    EXPECT_LT(openOwnForReading(image), 0);
    EXPECT_EQ(errno, EEXIST);
    removeOwnOutputAt(folder.get(), folderPath, "M1.jpeg");
    EXPECT_TRUE(fs::symlink_status(image).type() != fs::file_type::not_found);
  }
  EXPECT_LT(openOwnForReading(path("never-made.html")), 0);
  EXPECT_EQ(readFile(victim), "keep me\n");

  fs::remove(image);
  {
    const Descriptor again(createOutputAt(folder.get(), folderPath, "M1.jpeg"));
    ASSERT_TRUE(again);
  }
  EXPECT_TRUE(fileExists(folderPath + "/.M1.jpeg.part"));
  removeOwnOutputAt(folder.get(), folderPath, "M1.jpeg");  // not yet under its name: the hidden file goes
  EXPECT_FALSE(fileExists(image));
  EXPECT_FALSE(fileExists(folderPath + "/.M1.jpeg.part"));
}

// A claim is an empty file of the run's own under the hidden name of the listing; a run that ends
// before writing it leaves nothing. A name taken in either form is no claim.
TEST_F(OutputFiles, UnwrittenClaimsAreRemoved) {
  EXPECT_TRUE(claimOutput(path("J_1_input_motifs.txt")));
  EXPECT_TRUE(fileExists(path(".J_1_input_motifs.txt.part")));
  EXPECT_FALSE(fileExists(path("J_1_input_motifs.txt")));
  errno = 0;
  EXPECT_FALSE(claimOutput(path("J_1_input_motifs.txt")));
  EXPECT_EQ(errno, EEXIST);
  writeFile(path("J_4_input_motifs.txt"), "another run's listing\n");
  errno = 0;
  EXPECT_FALSE(claimOutput(path("J_4_input_motifs.txt")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fileExists(path(".J_4_input_motifs.txt.part")));
  EXPECT_TRUE(claimOutput(path("J_2_input_motifs.txt")));
  std::ofstream listing;
  ASSERT_TRUE(openUnchecked(listing, path("J_2_input_motifs.txt")));
  listing << "listing\n";
  finishReport(listing);
  writeFile(path("J_3_input_motifs.txt"), "");  // not the run's
  for (const char* name : {"J_1_input_motifs.txt", "J_2_input_motifs.txt", "J_3_input_motifs.txt"}) {
    std::uint64_t device = 0, inode = 0;
    if (createdIdentity(path(name), device, inode))
      unlinkIfStill(writtenPath(path(name)).c_str(), device, inode, true);
  }
  EXPECT_FALSE(fileExists(path("J_1_input_motifs.txt")));
  EXPECT_FALSE(fileExists(path(".J_1_input_motifs.txt.part")));
  EXPECT_EQ(readFile(path("J_2_input_motifs.txt")), "listing\n");
  EXPECT_TRUE(fileExists(path("J_3_input_motifs.txt")));
}

}  // namespace
}  // namespace korvelan
