// Whole runs in a result folder that anyone may write to, while a watcher of another user (nobody)
// works against the run in it, as fast as it can: it moves the image folder away for a folder of
// links of its own, puts links to a file of the running user's under every image, PDF and tree image
// name that appears, a link to a secret under each distance matrix, and a link to the secret under
// each page once its conversion begins. Whatever becomes of the run, nothing outside the folder is
// written and nothing the watcher could not read lands in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/shell.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunFolder;

// The watcher, in Python: arguments are the result folder, the victim, the secret and a stop file.
constexpr const char* kWatcher = R"PY(
import os, sys, time
result, victim, secret, stop = sys.argv[1:5]
seen = set()
def swap(path, target):
    try:
        os.symlink(target, path + '.w')
        os.rename(path + '.w', path)
    except OSError:
        pass
deadline = time.time() + 300
while not os.path.exists(stop) and time.time() < deadline:
    try:
        names = os.listdir(result)
    except OSError:
        names = []
    for name in names:
        if name in seen or name.endswith(('.w', '.moved')):
            continue
        path = os.path.join(result, name)
        if name.endswith('image') and os.path.isdir(path) and not os.path.islink(path):
            seen.add(name)
            try:
                os.rename(path, path + '.moved')
                os.mkdir(path)
                os.chmod(path, 0o777)
                job = name[:-len('image')]
                for k in range(1, 7):
                    for suffix in ('.jpeg', 'RevComp.jpeg'):
                        os.symlink(victim, os.path.join(path, job + 'M%d%s' % (k, suffix)))
            except OSError:
                pass
        elif name.endswith(('.png', '.pdf')):
            seen.add(name)
            swap(path, victim)
        elif name.endswith('.csv'):
            seen.add(name)
            swap(path, secret)
        elif name.endswith('.php'):
            seen.add(name)
            swap(path[:-len('.php')] + '.html', secret)
    time.sleep(0.0005)
)PY";

TEST(SharedResultFolder, WatcherOfAnotherUserGetsNothingWrittenOrRead) {
  if (geteuid() != 0) GTEST_SKIP() << "a watcher of another user needs root to start";
  if (!testing::installed("setpriv") || !testing::fileExists("/usr/bin/python3"))
    GTEST_SKIP() << "setpriv or /usr/bin/python3 is not installed";
  for (const char* umask : {"000", "022"}) {
    SCOPED_TRACE(std::string("umask ") + umask);
    RunFolder folder;
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    // Draws the distance matrix its script reads as the tree, between a PNG's signature and its end
    // chunk: a secret read would show in the image.
    testing::writeFile(folder.root() + "png-head", testing::kStandInPng.substr(0, 8));
    testing::writeFile(folder.root() + "png-end",
                       testing::kStandInPng.substr(testing::kStandInPng.size() - 12));
    folder.addProgram("bin/Rscript",
                      "#!/bin/sh\n"
                      "csv=$(sed -n \"s/^tb = read.csv('\\(.*\\)', row.names = 1)$/\\1/p\" \"$1\")\n"
                      "png=$(sed -n \"s/^image = '\\(.*\\)'$/\\1/p\" \"$1\")\n"
                      "cat '" +
                          folder.root() + "png-head' \"$csv\" '" + folder.root() + "png-end' > \"$png\"\n");
    fs::permissions(folder.root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder.result(), fs::perms::all);
    testing::TempDir own;  // the running user's, closed to others
    const std::string victim = own.path() + "victim";
    const std::string secret = own.path() + "secret";
    testing::writeFile(victim, "years of work\n");
    testing::writeFile(secret, "root:secret-hash\n");
    const std::string stop = folder.root() + "stop";

    testing::writeFile(folder.root() + "watcher.py", kWatcher);
    const std::string watch = "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 " +
                              shellWord(folder.root() + "watcher.py") + " " + shellWord(folder.result()) + " " +
                              shellWord(victim) + " " + shellWord(secret) + " " + shellWord(stop) +
                              " > /dev/null 2>&1 & echo $!";
    const int watcher = std::stoi(testing::commandOutput(watch));
    testing::Answers answers;
    answers.files = {"files_a.txt", "files_b.txt"};
    answers.tree = "Y";
    answers.type = "All";
    answers.format = "All";
    const auto run = testing::runProgram(testing::dialogueInput(folder, answers), folder.root(),
                                         std::string("/bin/sh -c 'umask ") + umask + "; exec \"$0\"'");
    testing::writeFile(stop, "");
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(watcher); }, 10));

    EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 3) << run.output;
    EXPECT_EQ(readFile(victim), "years of work\n");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.result())) {
      if (!fs::is_regular_file(entry.symlink_status())) continue;
      ++files;
      EXPECT_EQ(readFile(entry.path().string()).find("secret-hash"), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 5u) << run.output;
  }
}

// The names a helper step looks up on the command search path, itself or through the programs it runs.
constexpr const char* kHelperNames[] = {"php5",   "php",      "Rscript", "R",        "weblogo",
                                        "gs",     "python3",  "chromium", "chromium-headless-shell",
                                        "prince", "setpriv"};

// Another user's folder, open to all, first on the search path, and the working folder through an
// empty entry of it, each holding a program under every helper's name that notes it ran: none of
// them runs, whole runs with the machine's own helpers draw their logos, trees and PDFs, and the
// images are the same with the logo renderer on and off.
TEST(SharedFolders, ProgramsPlantedOnTheSearchPathNeverRun) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  for (const char* program : {"php5", "chromium-headless-shell", "weblogo", "Rscript"})
    if (!testing::installed(program)) GTEST_SKIP() << program << " is not installed";
  std::vector<std::string> images[2];
  for (const bool renderer : {true, false}) {
    SCOPED_TRACE(renderer ? "renderer on" : "renderer off");
    RunFolder folder;
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    fs::remove(folder.root() + "bin/php5");
    fs::remove(folder.root() + "weblogo-3.4/weblogo");
    for (const auto& entry : fs::directory_iterator(testing::sourceDir() + "/run/weblogo-3.4"))
      fs::create_symlink(entry.path(), folder.root() + "weblogo-3.4/" + entry.path().filename().string());
    fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                  fs::copy_options::overwrite_existing);
    const std::string planted = folder.root() + "planted/";
    const std::string marks = folder.root() + "marks/";
    fs::create_directories(planted);
    fs::create_directories(marks);
    for (const std::string& where : {planted, folder.root()}) {
      for (const char* name : kHelperNames) {
        folder.addProgram(where.substr(folder.root().size()) + name,
                          std::string("#!/bin/sh\necho ran > ") + shellWord(marks + name) + "\nexit 1\n");
        fs::permissions(where + name, fs::perms::all);
      }
    }
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    fs::permissions(planted, fs::perms::all);
    testing::Answers answers;
    answers.files = {"files_a.txt", "files_b.txt"};
    answers.tree = "Y";
    answers.type = "Global-Only";
    answers.format = "All";
    const std::string start = std::string("/bin/sh -c 'PATH=") + planted + "::$PATH " +
                              (renderer ? "" : "KORVELAN_LOGO_RENDERER=off ") + "exec \"$0\"'";
    const auto run = testing::runProgram(testing::dialogueInput(folder, answers), folder.root(), start);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(testing::listDir(marks).empty()) << run.output;
    for (const auto& name : testing::listDir(folder.result())) {
      if (name.ends_with("image")) {
        for (const auto& image : testing::listDir(folder.result() + name))
          images[renderer ? 0 : 1].push_back(readFile(folder.result() + name + "/" + image));
      }
    }
    std::vector<std::string> kinds;
    for (const auto& name : testing::runOutputNames(folder.result()))
      if (name.ends_with(".pdf") || name.ends_with(".png")) kinds.push_back(testing::withoutJob(name));
    EXPECT_EQ(kinds, (std::vector<std::string>{"Global_Matching_Motif_Tree.pdf", "Global_Matching_Motif_Tree.png",
                                               "HTML_Global_Matching_Results.pdf"}))
        << run.output;
  }
  EXPECT_EQ(images[0].size(), 12u);
  EXPECT_TRUE(images[0] == images[1]);
}

// A TMPDIR another user may write to is never used: the run's private folder goes to /tmp, and a
// watcher of that user, ready to move away whatever appears there for a folder of its own, finds
// nothing to move.
TEST(SharedFolders, TemporaryFolderOthersMayWriteToIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "a watcher of another user needs root to start";
  if (!testing::installed("setpriv") || !testing::fileExists("/usr/bin/python3"))
    GTEST_SKIP() << "setpriv or /usr/bin/python3 is not installed";
  RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  const std::string shared = folder.root() + "shared-tmp";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  const std::string seen = folder.root() + "seen";
  const std::string stop = folder.root() + "stop";
  testing::writeFile(folder.root() + "watcher.py", R"PY(
import os, sys, time
shared, seen, stop = sys.argv[1:4]
deadline = time.time() + 120
while not os.path.exists(stop) and time.time() < deadline:
    for name in os.listdir(shared):
        with open(seen, 'a') as log:
            log.write(name + '\n')
        try:
            os.rename(os.path.join(shared, name), os.path.join(shared, name + '.moved'))
            os.mkdir(os.path.join(shared, name))
        except OSError:
            pass
    time.sleep(0.0005)
)PY");
  testing::writeFile(seen, "");
  fs::permissions(seen, fs::perms::all);
  const int watcher = std::stoi(testing::commandOutput(
      "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 " + shellWord(folder.root() + "watcher.py") +
      " " + shellWord(shared) + " " + shellWord(seen) + " " + shellWord(stop) + " > /dev/null 2>&1 & echo $!"));
  testing::Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.tree = "Y";
  answers.type = "All";
  answers.format = "All";
  const auto run = testing::runProgram(testing::dialogueInput(folder, answers), folder.root(), "TMPDIR=" + shared);
  testing::writeFile(stop, "");
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(watcher); }, 10));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Note: TMPDIR is not a folder the program trusts (" + shared +
                            " may be written by others); the run's private folder is made in /tmp instead."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(seen), "");
  EXPECT_TRUE(testing::listDir(shared).empty());
}

}  // namespace
}  // namespace korvelan
