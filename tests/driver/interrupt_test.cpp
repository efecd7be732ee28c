// Whole runs of the real program interrupted while a helper runs (stand-ins that wait for ever):
// in the logo stage, the PDF step and the tree step. The program must stop every helper it started,
// remove what exists only while a step runs, keep the reports written so far (under their hidden
// names until whole) and end with 128 + the signal's number. Interrupted outside those steps (while
// reading, while writing reports, or by a standard output closed early), it must say where, take back
// the claim of a run that wrote nothing and leave no temporary folder. Killed with SIGKILL, it leaves
// nothing under an output's name that is not whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helpers/shell.h"
#include "support/test_support.h"

extern char** environ;

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::RunFolder;

// The program started in `folder` with the dialogue on its standard input and both output streams
// in one file (or, with `stdoutFd`, its standard output there and its error stream in the file); its
// own bin/ comes first on the search path and TMPDIR is `tmpdir`. With `asUser`, it runs as that user
// (setpriv, as root).
pid_t startProgram(const RunFolder& folder, const std::string& input, const std::string& tmpdir,
                   const std::string& outputFile, int stdoutFd = -1, uid_t asUser = 0) {
  const std::string inputFile = folder.root() + ".stdin";
  testing::writeFile(inputFile, input);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!text.starts_with("PATH=") && !text.starts_with("TMPDIR=")) environment.push_back(text);
  }
  const char* path = std::getenv("PATH");
  environment.push_back("PATH=" + folder.root() + "bin:" + (path != nullptr ? path : "/usr/bin:/bin"));
  environment.push_back("TMPDIR=" + tmpdir);
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{KORVELAN_BINARY};
  if (asUser != 0)
    arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(asUser),
                                         "--regid=" + std::to_string(asUser), "--clear-groups"});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string program = arguments.front();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawn_file_actions_addchdir_np(&actions, folder.root().c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status once the program has ended (-1 if it was still running after a minute and had to
// be killed, or ended by a signal).
int awaitExit(pid_t pid) {
  int status = 0;
  const bool ended = testing::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when no live process is left in the process group.
bool groupGone(pid_t group) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(entry.path().string() + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0, groupOf = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &groupOf) == 3 &&
        groupOf == group && state != 'Z')
      return false;
  }
  return true;
}

// A stand-in helper: notes its process group, leaves a file in its temporary folder and a child of
// its own, says it has started, and waits.
std::string waitingHelper(const RunFolder& folder) {
  const std::string root = folder.root();
  return "#!/bin/sh\ncut -d' ' -f5 /proc/$$/stat >> '" + root + "groups'\n" +
         "touch \"$TMPDIR/left-by-helper\"\n"
         "sleep 300 &\n"
         "echo started > '" +
         root +
         "started'\n"
         "wait\n";
}

// A result folder's name without the job identifier, in either form: "Results.txt", or
// ".Results.txt.part" for a file left under its hidden name.
std::string withoutJobIn(const std::string& name) {
  if (name.starts_with("J_")) return testing::withoutJob(name);
  if (name.starts_with(".J_")) return "." + testing::withoutJob(name.substr(1));
  return name;
}

struct InterruptCase {
  const char* step;
  int signal;
  void (*prepare)(RunFolder& folder);
  testing::Answers answers;
  // Names (without the job identifier) that must be gone, and ones that must stay.
  std::vector<std::string> gone;
  std::vector<std::string> kept;
};

void prepareLogos(RunFolder& folder) {
  folder.addProgram("weblogo-3.4/weblogo", waitingHelper(folder));
  // A renderer that says it listens and waits; its folder lies in the run's temporary folder.
  folder.addProgram("weblogo-3.4/renderer.py",
                    "#!/bin/sh\ncut -d' ' -f5 /proc/$$/stat >> '" + folder.root() +
                        "groups'\ndirname \"$1\" > '" + folder.root() +
                        "renderer-folder'\necho ready\nexec sleep 300 > /dev/null\n");
}

void preparePdf(RunFolder& folder) {
  // The real interpreter and converter interface, with a converter that waits.
  fs::remove(folder.root() + "bin/php5");
  fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                fs::copy_options::overwrite_existing);
  folder.addProgram("bin/chromium-headless-shell", waitingHelper(folder));
}

void prepareTree(RunFolder& folder) {
  folder.addProgram("bin/Rscript", waitingHelper(folder));
}

testing::Answers answersFor(const std::string& format, const std::string& tree) {
  testing::Answers a;
  a.files = {"files_a.txt", "files_b.txt"};
  a.type = "Global-Only";
  a.format = format;
  a.tree = tree;
  return a;
}

// A run of the two fixture files, whose stand-in helper (`prepare` puts it in the folder) notes in
// "started" that it runs: made once it does (or after two minutes).
struct StartedRun {
  RunFolder folder;
  testing::TempDir tmpdir;
  std::string output = folder.root() + "output.txt";  // both streams of the program
  pid_t pid = -1;

  StartedRun(void (*prepare)(RunFolder& folder), const testing::Answers& answers) {
    folder.addFixture("files_a.txt");
    folder.addFixture("files_b.txt");
    prepare(folder);
    pid = startProgram(folder, testing::dialogueInput(folder, answers), tmpdir.path(), output);
    if (pid > 0) {
      EXPECT_TRUE(testing::eventually([&] { return fileExists(folder.root() + "started"); }, 120))
          << readFile(output);
    }
  }
};

TEST(InterruptedRun, StopsItsHelpersRemovesTheirFilesAndKeepsTheReports) {
  const InterruptCase cases[] = {
      {"the logo stage", SIGINT, prepareLogos, answersFor("HTML", "N"), {}, {"input_motifs.txt"}},
      {"the PDF step",
       SIGTERM,
       preparePdf,
       answersFor("PDF", "N"),
       {"HTML_Global_Matching_Results.php", "HTML_Global_Matching_Results.pdf", ".HTML_Global_Matching_Results.php.part",
        ".HTML_Global_Matching_Results.pdf.part"},
       {"HTML_Global_Matching_Results.html", "input_motifs.txt"}},
      {"the tree step",
       SIGHUP,
       prepareTree,
       answersFor("Text", "Y"),
       {"Global_Matching_Motif_Tree.png", ".Global_Matching_Motif_Tree.png.part", "Results_Global_Matching.txt",
        ".Results_Global_Matching.txt.part"},
       {"Global_Matching_Distance_Matrix.csv", "Global_Matching_Plot_File.R", "input_motifs.txt"}},
      // Ctrl-\ too: R must not go on to write its image once the program is gone.
      {"the tree step",
       SIGQUIT,
       prepareTree,
       answersFor("Text", "Y"),
       {"Global_Matching_Motif_Tree.png", ".Global_Matching_Motif_Tree.png.part", "Results_Global_Matching.txt",
        ".Results_Global_Matching.txt.part"},
       {"Global_Matching_Distance_Matrix.csv", "Global_Matching_Plot_File.R", "input_motifs.txt"}},
  };
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(std::string(c.step) + ", " + strsignal(c.signal));
    if (c.prepare == preparePdf && !testing::installed("php")) {
      std::cout << "php-cli is not installed: the PDF step is not tried\n";
      continue;
    }
    const StartedRun run(c.prepare, c.answers);
    const RunFolder& folder = run.folder;
    const testing::TempDir& tmpdir = run.tmpdir;
    const std::string& output = run.output;
    const pid_t pid = run.pid;
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    const int status = awaitExit(pid);
    const std::string printed = readFile(output);
    EXPECT_EQ(status, 128 + c.signal) << printed;
    EXPECT_NE(printed.find("Interrupted by signal " + std::to_string(c.signal) + " (" + strsignal(c.signal) +
                           ") during " + c.step),
              std::string::npos)
        << printed;

    // No helper left running, nothing left in the temporary folder it was given.
    for (const std::string& group : testing::splitLines(readFile(folder.root() + "groups")))
      EXPECT_TRUE(testing::eventually([&] { return groupGone(std::stoi(group)); }, 10)) << "group " << group;
    EXPECT_EQ(listDir(tmpdir.path()), std::vector<std::string>{});
    const std::string rendererFolder = readFile(folder.root() + "renderer-folder");
    if (!rendererFolder.empty()) {
      EXPECT_FALSE(fileExists(rendererFolder.substr(0, rendererFolder.size() - 1)));
    }

    // The run's own files: what exists only during the step is gone, and so is every report not yet
    // whole; the files whole by then stay.
    std::vector<std::string> names;
    for (const std::string& name : listDir(folder.result()))
      if (name != ".keep") names.push_back(withoutJobIn(name));
    for (const std::string& name : c.gone) EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    for (const std::string& name : c.kept) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    for (const std::string& name : names)
      EXPECT_FALSE(name.starts_with(".")) << name;  // a converter's folder, a report cut short
    // Nor a logo input file, or an empty image of a logo command that was stopped.
    std::vector<std::string> leftInImageFolder;
    for (const std::string& entry : listDir(folder.result()))
      if (entry.ends_with("image"))
        for (const std::string& file : listDir(folder.result() + entry + "/"))
          if (file.ends_with(".txt") || fs::file_size(folder.result() + entry + "/" + file) == 0)
            leftInImageFolder.push_back(file);
    EXPECT_EQ(leftInImageFolder, std::vector<std::string>{});
  }
}

// A stand-in helper that notes its process group, says it has started and waits, as the program it
// replaces: `exec` makes the waiting process the helper itself.
std::string waitingProgram(const RunFolder& folder) {
  return "cut -d' ' -f5 /proc/$$/stat >> '" + folder.root() + "groups'; echo started > '" + folder.root() +
         "started'; exec sleep 300";
}

void prepareKilledLogos(RunFolder& folder) {
  folder.addProgram("weblogo-3.4/weblogo", "#!/bin/sh\n" + waitingProgram(folder) + "\n");
}

void prepareKilledPdf(RunFolder& folder) {
  // The real interpreter and prince.php; a converter that, like Debian's chromium-headless-shell,
  // starts the browser without exec and waits for it.
  fs::remove(folder.root() + "bin/php5");
  fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                fs::copy_options::overwrite_existing);
  folder.addProgram("bin/chromium-headless-shell", "#!/bin/sh\n/bin/sh -c " + shellWord(waitingProgram(folder)) + "\n");
}

void prepareKilledTree(RunFolder& folder) {
  // The real R, told to wait.
  folder.addProgram("bin/Rscript", "#!/bin/sh\nexec /usr/bin/Rscript -e \"cat(strsplit(readLines('/proc/self/stat'), "
                                   "' ')[[1]][5], '\\\\n', file = '" + folder.root() + "groups', append = TRUE); "
                                   "writeLines('started', '" + folder.root() + "started'); Sys.sleep(300)\"\n");
}

// A run killed with SIGKILL can do nothing more: each helper must die with it, the helper programs
// themselves (each command starts with exec, so the signal the program arranges reaches them) and
// everything the converter started, in every step.
TEST(KilledRun, NoHelperOutlivesTheProgramInAnyStep) {
  const struct {
    const char* step;
    void (*prepare)(RunFolder& folder);
    testing::Answers answers;
    const char* needs;  // a program the case needs, or ""
  } cases[] = {
      {"the logo stage", prepareKilledLogos, answersFor("HTML", "N"), ""},
      {"the PDF step", prepareKilledPdf, answersFor("PDF", "N"), "php"},
      {"the tree step", prepareKilledTree, answersFor("Text", "Y"), "Rscript"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    if (*c.needs != '\0' && !testing::installed(c.needs)) {
      std::cout << c.needs << " is not installed: " << c.step << " is not tried\n";
      continue;
    }
    const StartedRun run(c.prepare, c.answers);
    ASSERT_GT(run.pid, 0);
    kill(run.pid, SIGKILL);
    int status = 0;
    waitpid(run.pid, &status, 0);
    const std::vector<std::string> groups = testing::splitLines(readFile(run.folder.root() + "groups"));
    EXPECT_FALSE(groups.empty());
    for (const std::string& group : groups)
      EXPECT_TRUE(testing::eventually([&] { return groupGone(std::stoi(group)); }, 10)) << "group " << group;
  }
}

// The state letter of a live process ('T' when stopped), or 0.
char processState(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 ? stat[close + 2] : 0;
}

// Watches a folder from before the program starts, so that the program can be stopped (SIGSTOP) the
// moment it opens or creates a file there, in the middle of the stage that does so.
class StageWatch {
 public:
  StageWatch(const std::string& folder, std::uint32_t events) : fd_(inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), events);
  }
  ~StageWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // True once the program has stopped right after an event on a name ending in `suffix` (within a
  // minute).
  bool stopAt(pid_t pid, const std::string& suffix) {
    bool seen = false;
    for (int waited = 0; fd_ >= 0 && !seen && waited < 600; ++waited) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      alignas(inotify_event) char buffer[8192];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).ends_with(suffix)) seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (!seen) return false;
    kill(pid, SIGSTOP);
    return testing::eventually([&] { return processState(pid) == 'T'; }, 10);
  }

 private:
  int fd_;
};

// An input file whose reading takes a while (a few motifs, then 30 MB of empty lines) and a run on
// it that does little else.
void addSlowInput(RunFolder& folder) {
  testing::writeFile(folder.motifs() + "slow.txt",
                     readFile(testing::sourceDir() + "/tests/driver/fixtures/files_a.txt") +
                         std::string(30'000'000, '\n'));
}

// What is left in the result folder, without the job identifier and the folder's own marker.
std::vector<std::string> resultNames(const RunFolder& folder) {
  std::vector<std::string> names;
  for (const std::string& name : listDir(folder.result()))
    if (name != ".keep") names.push_back(withoutJobIn(name));
  return names;
}

std::string interruptedLine(int signal) {
  return "Interrupted by signal " + std::to_string(signal) + " (" + strsignal(signal) + ") during ";
}

// Outside the helper steps the handler ends the run itself: one line on the error stream naming the
// stage, status 128 + the signal's number, no temporary folder, and no claim of a run that wrote
// nothing. Every signal the run catches is tried, while it reads and while it writes its reports.
TEST(InterruptedRun, OutsideTheHelperStepsSaysWhereAndLeavesNothingBehind) {
  struct Case {
    int signal;
    bool whileReading;  // else while the reports are written
  };
  const Case cases[] = {{SIGINT, true}, {SIGQUIT, true}, {SIGTERM, false}, {SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    RunFolder folder;
    testing::Answers answers;
    answers.threads = 4;
    if (c.whileReading) {
      addSlowInput(folder);
      answers.files = {"slow.txt"};
    } else {
      // Enough to write for a good part of a second after the last header is made.
      testing::writeFile(folder.motifs() + "many.txt", testing::generatedMotifs("MX", 11, 600));
      answers.files = {"many.txt"};
      answers.bestMatches = 10;
    }
    testing::TempDir tmpdir;
    const std::string output = folder.root() + "output.txt";
    StageWatch watch(c.whileReading ? folder.motifs() : folder.result(), c.whileReading ? IN_OPEN : IN_CREATE);
    const pid_t pid = startProgram(folder, testing::dialogueInput(folder, answers), tmpdir.path(), output);
    ASSERT_GT(pid, 0);
    const bool stopped = watch.stopAt(pid, c.whileReading ? "slow.txt" : "_Results_Without_Motif_Details.txt.part");
    EXPECT_TRUE(stopped) << readFile(output);
    kill(pid, c.signal);
    kill(pid, SIGCONT);
    const int status = awaitExit(pid);
    const std::string printed = readFile(output);
    EXPECT_EQ(status, 128 + c.signal) << printed;
    EXPECT_EQ(listDir(tmpdir.path()), std::vector<std::string>{});
    const std::vector<std::string> left = resultNames(folder);
    if (c.whileReading) {
      EXPECT_NE(printed.find(interruptedLine(c.signal) + "reading the input: nothing was written.\n"),
                std::string::npos)
          << printed;
      EXPECT_EQ(left, std::vector<std::string>{});  // not even the claim
    } else {
      // Stopped as the last header was made: at the headers or in the selection that follows.
      const std::size_t at = printed.find(interruptedLine(c.signal));
      ASSERT_NE(at, std::string::npos) << printed;
      EXPECT_NE(printed.find("report writing: the unfinished reports are removed; the files already whole (the "
                             "input listing, logo images, tree files) are kept.\n",
                             at),
                std::string::npos)
          << printed;
      // Nothing cut short, under a report's name or its hidden one.
      EXPECT_EQ(left, (std::vector<std::string>{"input_motifs.txt"}));
      for (const std::string& name : listDir(folder.result())) {
        const std::string text = readFile(folder.result() + name);
        if (name.ends_with("input_motifs.txt")) {
          EXPECT_FALSE(text.empty());
        }
        EXPECT_EQ(text.find("Results created by KORVELAN on"), std::string::npos) << name;  // cut short
      }
    }
  }
}

// Ctrl-C while the tree step writes a large distance matrix ends the run at once: the CSV file, cut
// short, goes with the run's other unfinished files, R is never started, and the run's temporary
// folder, with the matrix's private copy, goes.
TEST(InterruptedRun, WhileTheDistanceMatrixIsWrittenEndsTheRunAtOnce) {
  constexpr int kMotifs = 1500;
  RunFolder folder;
  testing::writeFile(folder.motifs() + "many.txt", testing::generatedMotifs("MX", 5, kMotifs));
  folder.addProgram("bin/Rscript", "#!/bin/sh\ntouch '" + folder.root() + "r-ran'\n");
  testing::Answers answers;
  answers.files = {"many.txt"};
  answers.threads = 4;
  answers.tree = "Y";
  testing::TempDir tmpdir;
  const std::string output = folder.root() + "output.txt";
  StageWatch watch(folder.result(), IN_CREATE);
  const pid_t pid = startProgram(folder, testing::dialogueInput(folder, answers), tmpdir.path(), output);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(watch.stopAt(pid, "_Distance_Matrix.csv.part")) << readFile(output);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  const int status = awaitExit(pid);
  const std::string printed = readFile(output);
  EXPECT_EQ(status, 128 + SIGINT) << printed;
  EXPECT_NE(printed.find(interruptedLine(SIGINT) + "the tree step: "), std::string::npos) << printed;
  // Nothing of it, under its name or its hidden one.
  for (const std::string& name : listDir(folder.result())) {
    EXPECT_FALSE(name.ends_with("_Distance_Matrix.csv")) << name;
    EXPECT_FALSE(name.ends_with("_Distance_Matrix.csv.part")) << name;
  }
  EXPECT_FALSE(fileExists(folder.root() + "r-ran"));
  EXPECT_EQ(listDir(tmpdir.path()), std::vector<std::string>{});
}

// Standard output closed early (korvelan < answers | head -c N): the next line the program writes
// meets SIGPIPE, which ends the run as the other signals do.
TEST(InterruptedRun, ClosedStandardOutputEndsTheRunCleanly) {
  RunFolder folder;
  addSlowInput(folder);
  testing::Answers answers;
  answers.files = {"slow.txt"};
  testing::TempDir tmpdir;
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const std::string errors = folder.root() + "errors.txt";
  const pid_t pid = startProgram(folder, testing::dialogueInput(folder, answers), tmpdir.path(), errors, pipeEnds[1]);
  close(pipeEnds[1]);
  ASSERT_GT(pid, 0);
  // Read as head -c does, up to the line the run begins with, and go.
  std::string seen;
  char byte = 0;
  while (!seen.ends_with("Reading input ...\n") && read(pipeEnds[0], &byte, 1) == 1) seen += byte;
  close(pipeEnds[0]);
  const int status = awaitExit(pid);
  const std::string printed = readFile(errors);
  EXPECT_EQ(status, 128 + SIGPIPE) << printed;
  EXPECT_NE(printed.find(interruptedLine(SIGPIPE)), std::string::npos) << printed;
  EXPECT_EQ(listDir(tmpdir.path()), std::vector<std::string>{});
  for (const std::string& name : listDir(folder.result())) {
    if (name != ".keep") {
      EXPECT_FALSE(readFile(folder.result() + name).empty()) << name;
    }
  }
}

// --- files under their names only whole, and what a killed run leaves ---

// A stand-in php5 that writes the PDF beside the page its script names slowly, 64 KiB at a time,
// `pieces` times, and ends with a whole one; with `wait`, it notes in "started" that the PDF is begun
// and waits there instead.
std::string slowConverter(const RunFolder& folder, int pieces, bool wait = false) {
  return "#!/bin/sh\n"
         "page=$(sed -n 's/^[$]xmlPath = .\\(.*\\).;$/\\1/p' \"$1\")\n"
         "pdf=\"${page%.html}.pdf\"\n"
         "printf '%%PDF-1.4\\n' > \"$pdf\"\n" +
         std::string(wait ? "echo started > '" + folder.root() + "started'; exec sleep 300\n" : "") +
         "i=0\n"
         "while [ $i -lt " + std::to_string(pieces) + " ]; do\n"
         "  head -c 65536 /dev/zero >> \"$pdf\"; sleep 0.01; i=$((i + 1))\n"
         "done\n"
         "printf '\\n%%%%EOF\\n' >> \"$pdf\"\n";
}

// Ends a run that is still going when the test leaves (a failed assertion on the way): SIGTERM, and
// waits for it.
struct EndsRun {
  pid_t pid;
  ~EndsRun() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Another user (nobody), for runs as root can start them.
constexpr uid_t kOtherUser = 65534;

// The private folders in `tmpdir` (runs' and steps'), sorted.
std::vector<std::string> privateFolders(const std::string& tmpdir) {
  std::vector<std::string> found;
  for (const std::string& name : listDir(tmpdir))
    if (name.starts_with("korvelan-")) found.push_back(name);
  return found;
}

// While a whole run (trees and merging too) writes its reports and a slow converter its PDFs, a watcher
// reads the result folder and its image folder over and over: a file, once under its own name, never
// changes (what is seen then is what the run leaves); what is still being written is seen only under
// hidden names; and a run that ends well leaves no hidden file.
TEST(WholeOutputs, FilesAppearUnderTheirNamesOnlyWhole) {
  RunFolder folder;
  testing::writeFile(folder.motifs() + "many_a.txt", testing::generatedMotifs("MX", 11, 300));
  testing::writeFile(folder.motifs() + "many_b.txt", testing::generatedMotifs("MY", 12, 300));
  constexpr int kPieces = 40;  // a PDF of 2.5 MiB, written over half a second
  folder.addProgram("bin/php5", slowConverter(folder, kPieces));
  testing::writeFile(folder.root() + "tree.png", testing::kStandInPng);
  folder.addProgram("bin/Rscript", testing::standInRscript(folder.root() + "tree.png"));
  testing::Answers answers;
  answers.files = {"many_a.txt", "many_b.txt"};
  answers.bestMatches = 10;
  answers.threads = 4;
  answers.format = "All";
  answers.tree = "Y";
  answers.combine = "Y";

  std::map<std::string, long long> firstSeen;  // a visible name and its size when first seen
  std::set<std::string> changed;
  std::set<std::string> hiddenSeen;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done.load()) {
      for (const std::string& entry : listDir(folder.result())) {
        std::vector<std::string> names{entry};
        if (entry.ends_with("image"))
          for (const std::string& image : listDir(folder.result() + entry + "/")) names.push_back(entry + "/" + image);
        for (const std::string& name : names) {
          const std::string leaf = fs::path(name).filename().string();
          if (leaf.starts_with(".")) {
            if (leaf.ends_with(".part")) hiddenSeen.insert(withoutJobIn(leaf));
            continue;
          }
          std::error_code error;
          if (!fs::is_regular_file(folder.result() + name, error)) continue;
          const auto size = static_cast<long long>(fs::file_size(folder.result() + name, error));
          if (error) continue;  // removed meanwhile (a script after use)
          const auto [at, fresh] = firstSeen.emplace(name, size);
          if (!fresh && at->second != size) changed.insert(name);
        }
      }
    }
  });
  const testing::ProgramRun run = testing::runProgram(testing::dialogueInput(folder, answers), folder.root());
  done.store(true);
  watcher.join();
  ASSERT_EQ(run.status, 0) << run.output;

  EXPECT_EQ(changed, std::set<std::string>{});
  for (const auto& [name, size] : firstSeen) {
    SCOPED_TRACE(name);
    std::error_code error;
    EXPECT_EQ(static_cast<long long>(fs::file_size(folder.result() + name, error)), size);
    const std::string text = readFile(folder.result() + name);
    if (name.ends_with(".txt") && !name.ends_with("input_motifs.txt")) {
      EXPECT_NE(text.find("Results created by KORVELAN on"), std::string::npos);
    }
    if (name.ends_with(".pdf")) {
      EXPECT_TRUE(text.ends_with("%%EOF\n"));
      EXPECT_GT(text.size(), kPieces * 65536u);
    }
  }
  // The reports were seen while written, under their hidden names only; every output was watched.
  EXPECT_TRUE(hiddenSeen.contains(".Results.txt.part")) << testing::maskRun(run.output, folder.root());
  const std::vector<std::string> outputs = testing::runOutputNames(folder.result());
  EXPECT_EQ(outputs.size(), 21u);  // every output of a run without a collection
  for (const std::string& name : outputs) EXPECT_TRUE(firstSeen.contains(name)) << name;
  for (const std::string& entry : listDir(folder.result())) {
    EXPECT_TRUE(entry == ".keep" || !entry.starts_with(".")) << entry;
    if (entry.ends_with("image")) {
      for (const std::string& image : listDir(folder.result() + entry + "/")) {
        EXPECT_FALSE(image.starts_with(".")) << image;
      }
    }
  }
}

// A run killed with SIGKILL (a scheduler at the end of a job's time, the kernel out of memory) while
// it writes its reports or converts a page leaves nothing cut short or empty under an output's name:
// at most hidden files, and its private folder. The next run of the same user removes that folder, but
// never the folder of a live run (whose lock is held) nor another user's.
TEST(KilledRun, LeavesOnlyHiddenFilesAndTheNextRunRemovesItsPrivateFolder) {
  struct Case {
    const char* stage;
    bool pdfStep;  // else while the reports are written
    std::vector<std::string> visible;  // what stands under an output's name afterwards (without the job)
  };
  const Case cases[] = {
      {"report writing", false, {"input_motifs.txt"}},
      {"the PDF step", true, {"HTML_Global_Matching_Results.html", "image", "input_motifs.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    RunFolder folder;
    testing::TempDir tmpdir;
    testing::Answers answers;
    answers.threads = 4;
    pid_t pid = -1;
    const std::string output = folder.root() + "output.txt";
    if (c.pdfStep) {
      folder.addFixture("files_a.txt");
      folder.addFixture("files_b.txt");
      folder.addProgram("bin/php5", slowConverter(folder, 4, true));
      answers = answersFor("PDF", "N");
      pid = startProgram(folder, testing::dialogueInput(folder, answers), tmpdir.path(), output);
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(testing::eventually([&] { return fileExists(folder.root() + "started"); }, 120)) << readFile(output);
    } else {
      testing::writeFile(folder.motifs() + "many.txt", testing::generatedMotifs("MX", 11, 600));
      answers.files = {"many.txt"};
      answers.bestMatches = 10;
      StageWatch watch(folder.result(), IN_CREATE);
      pid = startProgram(folder, testing::dialogueInput(folder, answers), tmpdir.path(), output);
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(watch.stopAt(pid, "_Results_Without_Motif_Details.txt.part")) << readFile(output);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    std::vector<std::string> visible;
    for (const std::string& name : resultNames(folder)) {
      if (!name.starts_with(".")) {
        visible.push_back(name.ends_with("image") ? "image" : name);
        continue;
      }
      EXPECT_TRUE(name.ends_with(".part") || name.ends_with(".korvelan-lock")) << name;
    }
    EXPECT_EQ(visible, c.visible);
    for (const std::string& name : listDir(folder.result())) {
      const std::string text = readFile(folder.result() + name);
      if (name.ends_with("input_motifs.txt")) {
        EXPECT_TRUE(text.ends_with("\n\n\n")) << text;  // whole: the last motif and its two empty lines
      }
      if (name.starts_with("J_") && name.ends_with(".html")) {
        EXPECT_NE(text.find("Results created by KORVELAN on"), std::string::npos) << name;
      }
    }
    // The killed run's private folder is left, with its lock file.
    const std::vector<std::string> left = privateFolders(tmpdir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fileExists(tmpdir.path() + left[0] + "/.korvelan-lock"));

    if (!c.pdfStep) continue;
    // Another user's run, killed the same way, in the same temporary folder (made one that anyone may
    // use, as /tmp is): as root, the test can start one.
    const bool asRoot = geteuid() == 0 && testing::installed("setpriv");
    std::string othersFolder;
    if (asRoot) {
      ASSERT_EQ(chmod(tmpdir.path().c_str(), 01777), 0);
      RunFolder others;
      others.addFixture("files_a.txt");
      others.addFixture("files_b.txt");
      others.addProgram("bin/php5", slowConverter(others, 4, true));
      for (const auto& entry : fs::recursive_directory_iterator(others.root()))
        ASSERT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(chown(others.root().c_str(), kOtherUser, kOtherUser), 0);
      const pid_t other = startProgram(others, testing::dialogueInput(others, answersFor("PDF", "N")),
                                       tmpdir.path(), others.root() + "output.txt", -1, kOtherUser);
      ASSERT_GT(other, 0);
      const EndsRun otherEnding{other};
      EXPECT_TRUE(testing::eventually([&] { return fileExists(others.root() + "started"); }, 120))
          << readFile(others.root() + "output.txt");
      kill(other, SIGKILL);
      waitpid(other, nullptr, 0);
      for (const std::string& name : privateFolders(tmpdir.path()))
        if (name != left[0]) othersFolder = name;
      ASSERT_FALSE(othersFolder.empty());
      struct stat info {};
      ASSERT_EQ(lstat((tmpdir.path() + othersFolder).c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, kOtherUser);
    }
    // The next run, which stays in its PDF step: the killed run's folder goes as it starts.
    RunFolder nextFolder;
    nextFolder.addFixture("files_a.txt");
    nextFolder.addFixture("files_b.txt");
    nextFolder.addProgram("bin/php5", slowConverter(nextFolder, 4, true));
    const pid_t live = startProgram(nextFolder, testing::dialogueInput(nextFolder, answersFor("PDF", "N")),
                                    tmpdir.path(), nextFolder.root() + "output.txt");
    ASSERT_GT(live, 0);
    const EndsRun ending{live};
    EXPECT_TRUE(testing::eventually([&] { return fileExists(nextFolder.root() + "started"); }, 120));
    std::vector<std::string> now = privateFolders(tmpdir.path());
    EXPECT_EQ(std::count(now.begin(), now.end(), left[0]), 0);
    if (asRoot) {
      EXPECT_EQ(std::count(now.begin(), now.end(), othersFolder), 1);
    }
    ASSERT_EQ(now.size(), asRoot ? 2u : 1u);
    const std::vector<std::string> liveFolders = now;
    // A third run meanwhile, to its end: the live run's folder stays.
    RunFolder third;
    third.addFixture("files_a.txt");
    third.addFixture("files_b.txt");
    const pid_t quick = startProgram(third, testing::dialogueInput(third, answersFor("Text", "N")), tmpdir.path(),
                                     third.root() + "output.txt");
    ASSERT_GT(quick, 0);
    EXPECT_EQ(awaitExit(quick), 0) << readFile(third.root() + "output.txt");
    EXPECT_EQ(privateFolders(tmpdir.path()), liveFolders);
    kill(live, SIGTERM);
    EXPECT_EQ(awaitExit(live), 128 + SIGTERM);
  }
}

}  // namespace
}  // namespace korvelan
