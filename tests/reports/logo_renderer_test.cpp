#include "reports/logo_renderer.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "helpers/shell.h"
#include "input/input.h"
#include "outputs/run_end.h"
#include "outputs/write_all.h"
#include "reports/framing.h"
#include "reports/logos.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::listDir;
using testing::readFile;
using testing::ScopedVariable;
using testing::TempDir;
using testing::writeFile;

const std::string kJob = "J_2026-12-10_5150_";

// The run's own logo time limit, for the tests whose commands wait out a reply wait (two thirds of it)
// and then draw on their own in the third that is left. That third is what the program promises such a
// command; with 20 s it holds on a busy machine (beside three busy loops per processor a plain drawing
// took up to 13 s, and loading the renderer's library more than 6 s), where the third of a shorter
// limit ran out and cost the images.
constexpr int kRunsLogoLimit = 60;
// Reply waits of the tests that wait one out: a short one where the renderer need not load the library
// (it is stopped, or its load never ends), and one that leaves a busy machine room to load it (more
// than 6 s were seen).
constexpr int kShortReplyWait = 3000;
constexpr int kLoadingReplyWait = 10000;

// A logo command that draws into a file of the test's own.
std::string commandInto(const std::string& input, const std::string& image, bool revComp) {
  return logoCommand(input, revComp) + " > " + shellWord(image);
}

data motif(std::int64_t id, motifMatrix matrix) {
  data m;
  m.motifID = id;
  m.matrix = std::move(matrix);
  return m;
}

// A live process of this test's renderer: the renderer itself, or one of its workers (korvelan-draw).
struct OwnProcess {
  pid_t pid;
  std::string name;
};

// A line of the renderer's trace: the worker that answered a request, the command's exit status (or
// "refused") and how its bitmaps were made: "resident N.P" (page P of the worker's Ghostscript instance
// N), "command", or "-" for none.
struct TraceLine {
  pid_t worker;
  std::string status;
  std::string conversions;
};

// The compiled client the build puts beside the test programs.
std::string compiledClient() {
  return fs::path(KORVELAN_BINARY).parent_path() / kLogoClientProgram;
}

// A writer's end of a fifo, opened once a drawing has the fifo open for reading (an open without
// waiting succeeds only then), or -1 after 30 s; held open, it keeps the drawing waiting for its input.
int writerOnceRead(const std::string& fifo) {
  int writer = -1;
  testing::eventually([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                      30);
  return writer;
}

// The logo options of a command line, with the output format given.
std::string logoOptions(const std::string& format) {
  return " --format " + format +
         " --sequence-type dna --units bits --composition none --first-index 1 --size medium "
         "--stacks-per-line 80 --show-xaxis YES --show-yaxis YES --ticmarks 1.0 --errorbars NO";
}

using Images = std::map<std::string, std::string>;  // image name: bytes

// The names of the images that differ between two drawings, or that only one of them has.
std::vector<std::string> differing(const Images& a, const Images& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names.push_back(name);
  return names;
}

// Runs `body` in a child process of user and group 65534 (nobody) and returns its exit status (100:
// it could not become nobody). The child only makes system calls: what it needs is made before.
template <typename Body>
int asNobody(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(100);
    _exit(body());
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// Connects to the socket, sends the request, ends it, and reads the whole reply: its size (-1 when
// there was no connection), with its first bytes in `head`. Only system calls.
long exchange(const sockaddr_un& address, const std::string& request, char* head, std::size_t headSize) {
  const int conn = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (conn < 0 || connect(conn, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  long size = 0;
  if (writeAll(conn, request) && shutdown(conn, SHUT_WR) == 0) {
    char buffer[4096];
    for (ssize_t got; (got = read(conn, buffer, sizeof buffer)) > 0; size += got)
      for (ssize_t i = 0; i < got && static_cast<std::size_t>(size + i) < headSize; ++i)
        head[size + i] = buffer[i];
  }
  close(conn);
  return size;
}

// A fifo for a drawing's input (--fin) whose first reader, a worker's drawing, waits on it for as
// long as it lives; the next reader, the command the client then runs itself, gets `text`.
class StallingInput {
 public:
  StallingInput(const std::string& path, const std::string& text) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    thread_ = std::thread([path, text] {
      const int first = writerOnceRead(path);
      if (first >= 0) {
        // A fifo's writing end polls as in error once no reader is left.
        testing::eventually(
            [&] {
              pollfd entry{first, POLLOUT, 0};
              return poll(&entry, 1, 0) == 1 && (entry.revents & POLLERR) != 0;
            },
            60);
        close(first);
      }
      const int next = writerOnceRead(path);
      if (next >= 0) {
        EXPECT_TRUE(writeAll(next, text));
        close(next);
      }
    });
  }
  ~StallingInput() { thread_.join(); }
  StallingInput(const StallingInput&) = delete;
  StallingInput& operator=(const StallingInput&) = delete;

 private:
  std::thread thread_;
};

// A tool root linking to the real wrapper and renderer of the source tree, a private temporary folder
// for the renderer's socket folder, and the renderer's trace file. otherWeblogo is a folder with
// another `weblogo` program, Debian's with a title added: first on PATH, it draws other images.
class LogoRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v weblogo >/dev/null 2>&1") != 0) GTEST_SKIP() << "weblogo is not installed";
    resetGlobals();
    jobID = kJob;
    outputFileFormat = "HTML";
    inputPath = root.path() + "motifs/";
    toolRootPath = root.path();
    outputPath = root.path() + "result/";
    fs::create_directories(outputPath);
    fs::create_directories(root.path() + "weblogo-3.4");
    for (const auto& entry : fs::directory_iterator(testing::sourceDir() + "/run/weblogo-3.4"))
      fs::create_symlink(entry.path(), root.path() + "weblogo-3.4/" + entry.path().filename().string());
    writeFile(otherWeblogo.path() + "weblogo", "#!/bin/sh\nexec /usr/bin/weblogo --title other \"$@\"\n");
    chmod((otherWeblogo.path() + "weblogo").c_str(), 0755);
    tmpdir.set(temp.path());
    logoTrace = traces.path() + "trace";
    rendererSwitch.unset();
  }
  void TearDown() override {
    resetGlobals();
  }

  void putFirstOnPath(const std::string& folder) const { path.set(folder + ":" + path.original()); }
  std::string logoFolder() const { return outputPath + kJob + "image/"; }
  Images images() const {
    Images found;
    for (const std::string& name : listDir(logoFolder())) found[name] = readFile(logoFolder() + name);
    return found;
  }
  // Draws the input motifs' logos into a fresh logo folder, through the renderer or by the plain
  // commands alone, and returns the images.
  Images drawMotifs(bool renderer) const {
    if (renderer)
      rendererSwitch.unset();
    else
      rendererSwitch.set("off");
    fs::remove_all(logoFolder());
    writeMotif();
    return images();
  }
  // The trace's lines so far, and a fresh start for the next ones.
  std::vector<TraceLine> takeTrace() const {
    std::vector<TraceLine> lines;
    for (const std::string& line : testing::splitLines(readFile(traces.path() + "trace"))) {
      std::istringstream fields(line);
      TraceLine entry{};
      fields >> entry.worker >> entry.status;
      std::getline(fields >> std::ws, entry.conversions);
      lines.push_back(entry);
    }
    std::error_code none;  // emptied, since a renderer appends to it as long as it runs
    fs::resize_file(traces.path() + "trace", 0, none);
    return lines;
  }
  // Every socket of a renderer lies in the test's own temporary folder, and each of the renderer's
  // processes names it on its command line (a worker shows the renderer's).
  std::vector<OwnProcess> ownProcesses() const {
    std::vector<OwnProcess> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (readFile(entry.path().string() + "/cmdline").find(temp.path()) == std::string::npos) continue;
      std::string comm = readFile(entry.path().string() + "/comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      found.push_back({std::stoi(name), comm});
    }
    return found;
  }
  std::vector<pid_t> workers() const {
    std::vector<pid_t> found;
    for (const OwnProcess& process : ownProcesses())
      if (process.name == "korvelan-draw") found.push_back(process.pid);
    return found;
  }
  // No renderer, worker, socket or socket folder is left (nor, given the renderer's process group,
  // any process of that group), and the program's own environment names none of the batch's variables
  // (they are given to its helpers, never set).
  void expectNothingLeft(pid_t group = -1) const {
    EXPECT_TRUE(testing::eventually([&] { return ownProcesses().empty(); }, 10));
    if (group > 0) {
      EXPECT_TRUE(testing::eventually([&] { return kill(-group, 0) != 0; }, 10)) << group;
    }
    EXPECT_EQ(listDir(temp.path()), std::vector<std::string>{});
    for (const char* name : kLogoBatchVariables) EXPECT_EQ(std::getenv(name), nullptr) << name;
  }
  // Whether the renderer listens: the batch names its socket to the commands only then. The test's
  // commands run with the batch's environment from here on.
  bool listens(const LogoRenderer& renderer) {
    given.clear();
    for (const char* name : kLogoBatchVariables)
      if (const std::optional<std::string> value = renderer.environment().value(name))
        given.emplace_back(name, *value);
    return !renderer.socket().empty();
  }
  std::string rendererSocket() const { return batch().value(kLogoSocketVariable).value_or(""); }
  // The environment of the test's logo commands: the helpers' as the test's variables are now, with
  // the batch's.
  HelperEnvironment batch() const { return helperEnvironment(HelperKind::Tool, given); }
  // The worker that has the file open (a drawing's input), or -1.
  pid_t workerReading(const std::string& file) const {
    std::error_code noError;
    for (const pid_t worker : workers())
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(worker) + "/fd", noError))
        if (fs::read_symlink(fd.path(), noError) == file) return worker;
    return -1;
  }
  // How long the workers may take to appear: the renderer forks them once the library is loaded, which
  // it allows the reply wait, and a busy machine may need much of it.
  static int loadSeconds() { return std::stoi(logoWaits()) / 1000 + 5; }
  // The renderer's process group, which its workers share, or -1 while none of them runs.
  pid_t rendererGroup() const {
    const std::vector<pid_t> running = workers();
    return running.empty() ? -1 : getpgid(running.front());
  }
  // The batch's variables as a renderer names them, for the renderer at `socketPath`.
  void nameRenderer(const std::string& socketPath) {
    given = {{kLogoSocketVariable, socketPath},
             {kLogoWaitsVariable, logoWaits()},
             {kLogoClientVariable, compiledClient()}};
  }

  TempDir root;
  TempDir otherWeblogo;
  TempDir temp;
  TempDir traces;
  ScopedVariable path{"PATH"};
  ScopedVariable tmpdir{"TMPDIR"};
  ScopedVariable rendererSwitch{kLogoRendererSwitch};
  GivenVariables given;  // the batch's variables, for the test's logo commands
};

// The workers' images are the plain command's, byte for byte: hand-made motifs, random ones of the
// lengths at both ends of the page sizes (1, 2 and 60 positions), and real collection motifs of all
// lengths. Each worker draws request after request and converts page after page in one Ghostscript
// instance: no process is started for a drawing or a page, and every command is answered.
TEST_F(LogoRendererTest, RendererDrawsTheSameImagesAsThePlainCommand) {
  numThread = 4;
  std::mt19937 random(7);
  Datasets = {
      motif(1, {{0.9, 0.05, 0.03, 0.02}, {0.1, 0.1, 0.7, 0.1}, {0, 0, 0, 1}, {0.25, 0.25, 0.25, 0.25}}),
      motif(2, {{0.001, 0.997, 0.001, 0.001}, {0.5, 0, 0.5, 0}, {0.2, 0.3, 0.4, 0.1}, {1, 0, 0, 0}}),
      motif(3, {}),  // the command fails on it: no image either way
      motif(4, testing::randomRows(random, 1)),
      motif(5, testing::randomRows(random, 2)),
      motif(6, testing::randomRows(random, 60)),
      motif(7, testing::randomRows(random, 2)),
  };
  const std::string collection = testing::sharedDataDir() + "/databases/jaspar/jaspar_pfm_all.txt";
  std::vector<data> collectionMotifs;
  if (!testing::sharedDataDir().empty() && testing::fileExists(collection)) {
    readCollectionFile(collection);
    for (std::size_t i = 0; i < DatabaseDatasets.size(); i += 60) collectionMotifs.push_back(DatabaseDatasets[i]);
  }
  const auto drawAll = [&] {
    DatabaseDatasets = collectionMotifs;
    writeMotif();
    writeDatabaseMotif();
  };
  rendererSwitch.set("off");
  drawAll();
  const std::map<std::string, std::string> plain = images();
  ASSERT_EQ(plain.size(), 2 * (Datasets.size() - 1 + collectionMotifs.size()));
  EXPECT_EQ(plain.count(kJob + "M3.jpeg"), 0u);
  EXPECT_EQ(plain.at(kJob + "M1RevComp.jpeg").substr(0, 2), "\xFF\xD8");
  EXPECT_NE(plain.at(kJob + "M1.jpeg"), plain.at(kJob + "M1RevComp.jpeg"));
  EXPECT_TRUE(takeTrace().empty());

  fs::remove_all(logoFolder());
  rendererSwitch.unset();
  drawAll();
  EXPECT_EQ(differing(images(), plain), std::vector<std::string>{});
  expectNothingLeft();

  const std::vector<TraceLine> trace = takeTrace();
  EXPECT_EQ(trace.size(), 2 * (Datasets.size() + collectionMotifs.size()));
  std::set<pid_t> drawers;
  std::size_t converted = 0;
  std::size_t laterPages = 0;
  for (const TraceLine& line : trace) {
    drawers.insert(line.worker);
    if (line.status == "2") {  // the motif without positions: an error, and no conversion
      EXPECT_EQ(line.conversions, "-");
      continue;
    }
    EXPECT_EQ(line.status, "0");
    unsigned instance = 0;
    unsigned page = 0;
    ASSERT_EQ(std::sscanf(line.conversions.c_str(), "resident %u.%u", &instance, &page), 2) << line.conversions;
    EXPECT_EQ(instance, 1u);  // each worker's one instance converted all its pages
    ++converted;
    laterPages += page > 1 ? 1 : 0;
  }
  EXPECT_EQ(converted, plain.size());
  EXPECT_LE(drawers.size(), 2 * 4u);  // the batches' workers, four each
  EXPECT_GE(laterPages, converted - 2 * 4);
}

// A page converted after many others in one instance is still the plain command's: what earlier pages
// left in Ghostscript's glyph cache must not move a later page's letters. A motif with tall letters
// shows it: where a glyph lands in a cache that earlier pages filled, which depends on those pages and
// on where the instance's memory lies, can move a letter by a pixel in a few of its drawings; so one
// worker draws it again and again between others.
TEST_F(LogoRendererTest, LaterPagesOfOneInstanceAreThePlainCommands) {
  const std::string collection = testing::sharedDataDir() + "/databases/jaspar/jaspar_pfm_all.txt";
  if (testing::sharedDataDir().empty() || !testing::fileExists(collection)) GTEST_SKIP() << "no JASPAR file";
  readCollectionFile(collection);
  const auto target = std::find_if(DatabaseDatasets.begin(), DatabaseDatasets.end(),
                                   [](const data& m) { return m.databaseMotifID == "MA0149.1"; });
  ASSERT_NE(target, DatabaseDatasets.end());
  constexpr std::int64_t kRounds = 100;
  Datasets.clear();
  for (std::int64_t k = 0; k < kRounds; ++k) {
    Datasets.push_back(DatabaseDatasets[static_cast<std::size_t>(k)]);
    Datasets.back().motifID = 2 * k + 1;
    Datasets.push_back(*target);
    Datasets.back().motifID = 2 * k + 2;
  }
  const data once = Datasets.back();
  DatabaseDatasets.clear();
  numThread = 1;
  writeMotif();
  const std::map<std::string, std::string> resident = images();
  ASSERT_EQ(resident.size(), 2 * Datasets.size());

  fs::remove_all(logoFolder());
  rendererSwitch.set("off");
  Datasets = {once};
  writeMotif();
  const std::map<std::string, std::string> plain = images();
  ASSERT_EQ(plain.size(), 2u);
  int differing = 0;
  for (std::int64_t k = 0; k < kRounds; ++k)
    for (const char* suffix : {".jpeg", "RevComp.jpeg"}) {
      const std::string name = kJob + "M" + std::to_string(2 * k + 2) + suffix;
      const std::string last = kJob + "M" + std::to_string(2 * kRounds) + suffix;
      differing += resident.at(name) != plain.at(last) ? 1 : 0;
    }
  EXPECT_EQ(differing, 0);
}

// A warning the library gives once per process is given for every drawing that gives it, as by the
// command: the worker forgets between requests which warnings it has shown.
TEST_F(LogoRendererTest, EveryDrawingGivesItsOwnWarnings) {
  const std::string input = root.path() + "in.txt";
  writeFile(input, "PO A C G T \n1 inf 0 0 0 \n2 0.5 0.5 0 0 \n");
  const std::string command = "exec " + shellWord(root.path() + "weblogo-3.4/weblogo") + logoOptions("eps") +
                              " < " + shellWord(input) + " > /dev/null 2> " + shellWord(root.path() + "err");
  ASSERT_TRUE(runShell(command).succeeded());
  const std::string plain = readFile(root.path() + "err");
  ASSERT_NE(plain.find("RuntimeWarning"), std::string::npos) << plain;

  const LogoRenderer renderer(true, 1);
  ASSERT_TRUE(listens(renderer));
  for (int drawing = 1; drawing <= 2; ++drawing) {
    SCOPED_TRACE(drawing);
    fs::remove(root.path() + "err");
    EXPECT_TRUE(runShell(command, batch(), logoTimeLimit).succeeded());
    EXPECT_EQ(readFile(root.path() + "err"), plain);
  }
  const std::vector<TraceLine> trace = takeTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].worker, trace[1].worker);  // both drawn by the one worker
  EXPECT_EQ(trace[1].status, "0");
}

TEST_F(LogoRendererTest, NothingOutlivesABatchThatEndsTheRun) {
  // The input motifs' batch makes the logo folder; in the collection's batch the logo input of the
  // motif numbered 10^17 cannot be written (with a job identifier of 240 characters its name is too
  // long), which ends the run after motif 1 is drawn.
  jobID = std::string(240, 'J');
  const std::string folder = outputPath + jobID + "image/";
  Datasets = {motif(1, {{1, 0, 0, 0}, {0, 1, 0, 0}})};
  writeMotif();
  DatabaseDatasets = {motif(1, {{0, 0, 1, 0}, {0, 1, 0, 0}}), motif(100000000000000000, {{0, 0, 1, 0}})};
  ::testing::internal::CaptureStdout();
  int status = -1;
  try {
    writeDatabaseMotif();
  } catch (const RunEnded& ended) {
    status = ended.status;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid output path or output filename.");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readFile(folder + jobID + "D1.jpeg").substr(0, 2), "\xFF\xD8");
  expectNothingLeft();
}

// The renderer imports nothing from its own folder, where others may add files when it is sticky
// and open to all (mode 1777, which the check of the tool's files lets pass): neither a module under
// the name of one it or the library imports, nor bytecode under __pycache__ for its own modules,
// made to match their sources so that an import from that folder would run it. The images are the
// plain command's, drawn by the workers.
TEST_F(LogoRendererTest, ModulesPlantedInTheToolFolderAreNeverImported) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user can only be made as root";
  const std::string tool = root.path() + "weblogo-3.4/";
  const std::string marker = traces.path() + "imported";
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tool.c_str(), 01777), 0);
  // The tool's own files in that folder, not links: Python looks for modules beside a script's target.
  for (const auto& entry : fs::directory_iterator(tool)) {
    const fs::path source = fs::read_symlink(entry.path());
    fs::remove(entry.path());
    fs::copy_file(source, entry.path());
  }
  const auto plant = [&](const std::string& name) {
    EXPECT_EQ(lchown((tool + name).c_str(), 65534, 65534), 0) << name;
  };
  const std::vector<std::string> modules = {"socket", "mmap", "numpy", "weblogo"};
  for (const std::string& module : modules) {
    writeFile(tool + module + ".py", "open('" + marker + "', 'a').write('" + module + "\\n')\n");
    plant(module + ".py");
  }
  fs::create_directories(tool + "__pycache__");
  plant("__pycache__");
  for (const std::string module : {"logo_worker", "resident_gs"}) {
    const std::string pyc = "__pycache__/" + module + ".cpython-" +
                            testing::commandOutput(
                                "/usr/bin/python3 -c 'import sys; print(\"%d%d\" % "
                                "sys.version_info[:2], end=\"\")'") +
                            ".pyc";
    const std::string make =
        "exec /usr/bin/python3 -c 'import importlib._bootstrap_external as b, os, sys\n"
        "source, pyc, marker, name = sys.argv[1:]\n"
        "info = os.stat(source)\n"
        "code = compile(\"open(%r, \\\"a\\\").write(%r)\" % (marker, name + \"\\n\"), source, \"exec\")\n"
        "open(pyc, \"wb\").write(b._code_to_timestamp_pyc(code, info.st_mtime, info.st_size))' " +
        shellWord(tool + module + ".py") + " " + shellWord(tool + pyc) + " " + shellWord(marker) + " " +
        module;
    ASSERT_TRUE(runShell(make).succeeded()) << module;
    plant(pyc);
  }
  // Live plants: an import from that folder runs every one of them.
  ASSERT_TRUE(
      runShell("exec /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import socket, mmap, "
               "numpy, weblogo, logo_worker, resident_gs' " +
               shellWord(tool))
          .succeeded());
  EXPECT_EQ(testing::splitLines(readFile(marker)).size(), modules.size() + 2) << readFile(marker);
  fs::remove(marker);

  numThread = 2;
  Datasets = {motif(1, {{0.9, 0.05, 0.03, 0.02}, {0.1, 0.1, 0.7, 0.1}}), motif(2, {{0.2, 0.3, 0.4, 0.1}})};
  const Images plain = drawMotifs(false);
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(differing(drawMotifs(true), plain), std::vector<std::string>{});
  EXPECT_FALSE(testing::fileExists(marker)) << readFile(marker);
  const std::vector<TraceLine> trace = takeTrace();
  EXPECT_EQ(trace.size(), 4u);
  for (const TraceLine& line : trace)
    EXPECT_EQ(line.conversions.rfind("resident ", 0), 0u) << line.conversions;
  expectNothingLeft();
}

// Where the renderer could not draw what the plain command draws, or not in time, it says why once
// and no worker draws: every command then draws on its own, with the plain command's images. Cases:
// another `weblogo` first on the PATH (Debian's with a title added), a Python without the means to
// forget the warnings shown, and a library whose load never ends (the renderer's own time limit ends
// it). The last two are made in the renderer alone, by a sitecustomize module on PYTHONPATH.
TEST_F(LogoRendererTest, RendererThatCannotStandForTheCommandStepsAside) {
  logoTimeLimit = kRunsLogoLimit;  // the commands that waited for the load have the rest of it to draw
  logoReplyWait = kShortReplyWait;
  numThread = 2;
  Datasets = {motif(1, {{0.9, 0.05, 0.03, 0.02}, {0.1, 0.1, 0.7, 0.1}}), motif(2, {{0.2, 0.3, 0.4, 0.1}})};
  const std::string site = root.path() + "site/";
  const ScopedVariable pythonPath("PYTHONPATH");
  const Images debians = drawMotifs(false);
  ASSERT_EQ(debians.size(), 4u);
  takeTrace();

  const std::string inRenderer =
      "import sys\nif any(arg.endswith('renderer.py') for arg in sys.orig_argv):\n";
  const struct {
    const char* what;
    std::string firstOnPath;
    std::string sitecustomize;
    std::string said;
  } cases[] = {
      {"another weblogo first on the PATH", otherWeblogo.path(), "",
       "renderer.py: the weblogo command on the path is " + otherWeblogo.path() +
           "weblogo, not /usr/bin/weblogo, whose library the renderer loads; the logo commands draw on their "
           "own."},
      {"no way to forget the warnings shown", "",
       inRenderer + "    import warnings\n    del warnings._filters_mutated\n",
       "has no warnings._filters_mutated"},
      {"a library load that never ends", "",
       inRenderer + "    import builtins, time\n    load = builtins.__import__\n"
                    "    def hang(name, *args, **kwargs):\n"
                    "        if name.partition('.')[0] == 'weblogo':\n            time.sleep(3600)\n"
                    "        return load(name, *args, **kwargs)\n"
                    "    builtins.__import__ = hang\n",
       "renderer.py did not load the logo library within its reply wait of 3000 ms and was stopped; the logo "
       "commands it did not answer drew on their own."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    path.set(path.original());
    if (!c.firstOnPath.empty()) putFirstOnPath(c.firstOnPath);
    pythonPath.unset();
    if (!c.sitecustomize.empty()) {
      writeFile(site + "sitecustomize.py", c.sitecustomize);
      pythonPath.set(site);
    }
    const Images plain = drawMotifs(false);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(differing(plain, debians).empty(), c.firstOnPath.empty());
    ::testing::internal::CaptureStderr();
    const Images drawn = drawMotifs(true);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(differing(drawn, plain), std::vector<std::string>{}) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_TRUE(takeTrace().empty());  // no worker drew
    expectNothingLeft();
  }
}

// A renderer stopped (SIGSTOP, with all it runs) once it is ready answers nothing: after the
// first reply wait has passed, every later command of the batch draws on its own at once, so that the
// batch takes about one reply wait longer than without a renderer, and its images are the plain
// commands'. The error stream says that the renderer gave no reply, and that it was stopped.
TEST_F(LogoRendererTest, StoppedRendererCostsOneReplyWait) {
  logoTimeLimit = kRunsLogoLimit;  // the commands that waited have the rest of it to draw on their own
  logoReplyWait = kShortReplyWait;
  const std::chrono::milliseconds wait(std::stoi(logoWaits()));
  numThread = 2;
  std::mt19937 random(11);
  Datasets.clear();
  for (std::int64_t id = 1; id <= 8; ++id) Datasets.push_back(motif(id, testing::randomRows(random, 8)));
  auto begin = std::chrono::steady_clock::now();
  const Images plain = drawMotifs(false);
  const auto plainTook = std::chrono::steady_clock::now() - begin;
  ASSERT_EQ(plain.size(), 16u);

  std::atomic<bool> done{false};
  std::atomic<pid_t> stopped{-1};
  std::thread stopper([&] {
    while (!done.load() && stopped.load() < 0) {
      std::error_code noError;
      // This batch's renderer (its socket is its argument; other tests may run renderers meanwhile),
      // stopped once it has said it is ready (it then puts /dev/null on its standard output): one
      // stopped before would be a renderer that never started, which the run tells apart.
      for (const auto& entry : fs::directory_iterator(temp.path(), noError))
        if (const std::string socket = (entry.path() / "socket").string(); fs::exists(socket, noError))
          for (const OwnProcess& process : ownProcesses()) {
            const std::string proc = "/proc/" + std::to_string(process.pid);
            if (process.name == "renderer.py" && readFile(proc + "/cmdline").find(socket) != std::string::npos &&
                fs::read_symlink(proc + "/fd/1", noError) == "/dev/null" && kill(-process.pid, SIGSTOP) == 0)
              stopped = process.pid;
          }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ::testing::internal::CaptureStderr();
  begin = std::chrono::steady_clock::now();
  const Images drawn = drawMotifs(true);
  const auto took = std::chrono::steady_clock::now() - begin;
  const std::string said = ::testing::internal::GetCapturedStderr();
  done = true;
  stopper.join();
  ASSERT_GT(stopped.load(), 0) << "the renderer was never seen";
  EXPECT_EQ(differing(drawn, plain), std::vector<std::string>{}) << said;
  // A reply wait for each command, one after another on each thread, would take 8 of them besides the
  // drawing; the bound leaves room for a machine twice as busy as during the plain batch.
  EXPECT_LT(took, 2 * plainTook + 3 * wait);
  EXPECT_NE(
      said.find("korvelan-logo-client: the logo renderer gave no reply within 3 s; the batch's logo commands "
                "draw on their own."),
      std::string::npos)
      << said;
  EXPECT_NE(said.find("did not end within 2000 ms of its batch's end and was stopped"), std::string::npos)
      << said;
  expectNothingLeft();
}

// Fields as the renderer's messages carry them: each an 8-byte big-endian length, then its bytes.
std::string packed(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((item.size() >> shift) & 0xFF);
    out += item;
  }
  return out;
}

// Answers of a worker that cannot answer: each leaves the image to the command.
struct BadAnswer {
  const char* what;
  std::string bytes;
};
const std::vector<BadAnswer> kBadAnswers = {
    {"closes without answering", ""},
    {"dies halfway through its answer", packed({"0", std::string(4096, 'x')}).substr(0, 100)},
    {"refuses", packed({"-1", "", ""})},
    {"answers garbage", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFno message"},
    {"answers two fields", packed({"0", "\xFF\xD8"})},
};

// A stand-in renderer listening at a path: reads each request to its end, writes the same answer,
// closes.
class StandInServer {
 public:
  StandInServer(const std::string& path, std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(listener_, 16), 0);
    thread_ = std::thread([this] {
      for (int conn; (conn = accept(listener_, nullptr, nullptr)) >= 0; close(conn)) {
        ++asked_;
        char buffer[4096];
        while (read(conn, buffer, sizeof buffer) > 0) {
        }
        if (!answer_.empty()) {
          EXPECT_GT(send(conn, answer_.data(), answer_.size(), MSG_NOSIGNAL), 0);
        }
      }
    });
  }
  ~StandInServer() {
    shutdown(listener_, SHUT_RDWR);  // ends the waiting accept
    thread_.join();
    close(listener_);
  }
  int asked() const { return asked_; }

 private:
  std::string answer_;
  int listener_ = -1;
  std::atomic<int> asked_{0};
  std::thread thread_;
};

class LogoFallbackTest : public LogoRendererTest {
 protected:
  void SetUp() override {
    LogoRendererTest::SetUp();
    if (IsSkipped()) return;
    writeFile(input, "PO A C G T \n1 0.5 0 0.5 0 \n2 0 0.9 0.05 0.05 \n3 0.25 0.25 0.25 0.25 \n");
    EXPECT_TRUE(runShell(commandInto(input, image, true)).succeeded());
    plain = readFile(image);
    ASSERT_EQ(plain.substr(0, 2), "\xFF\xD8");
  }
  // Draws the logo through the wrapper again: its image.
  std::string drawnNow() const {
    fs::remove(image);
    EXPECT_TRUE(runShell(commandInto(input, image, true), batch(), logoTimeLimit).succeeded());
    return readFile(image);
  }
  // Draws the logo through the wrapper again: it must be the plain command's image.
  void expectThePlainImage() const { EXPECT_TRUE(drawnNow() == plain); }
  // The plain command's image of the input read through --fin, with the program's other defaults.
  std::string finImage() const {
    const std::string file = root.path() + "fin.jpeg";
    if (!testing::fileExists(file)) {
      const std::string command = "env -u " + std::string(kLogoSocketVariable) + " " +
                                  shellWord(root.path() + "weblogo-3.4/weblogo") + " --format jpeg --fin " +
                                  shellWord(input) + " < /dev/null > " + shellWord(file);
      EXPECT_TRUE(runShell("exec " + command).succeeded());
    }
    return readFile(file);
  }

  const std::string input = root.path() + "in.txt";
  const std::string image = root.path() + "out.jpeg";
  std::string plain;
  std::error_code noError;
};

TEST_F(LogoFallbackTest, WrapperDrawsThePlainImageWhenTheRendererCannotAnswer) {
  {
    SCOPED_TRACE("renderer and workers killed, the socket left behind");
    const LogoRenderer renderer(true, 2);
    ASSERT_TRUE(listens(renderer));
    expectThePlainImage();
    for (const OwnProcess& process : ownProcesses()) kill(process.pid, SIGKILL);
    ASSERT_TRUE(fs::exists(rendererSocket()));
    expectThePlainImage();
  }
  expectNothingLeft();
  {
    SCOPED_TRACE("no socket");
    nameRenderer(temp.path() + "gone/socket");
    expectThePlainImage();
  }
  for (const BadAnswer& bad : kBadAnswers) {
    SCOPED_TRACE(bad.what);
    const std::string socketPath = temp.path() + "stand-in";
    {
      const StandInServer renderer(socketPath, bad.bytes);
      nameRenderer(socketPath);
      expectThePlainImage();
      EXPECT_EQ(renderer.asked(), 1);
    }
    fs::remove(socketPath);
  }
}

// The worker leaves a conversion to the library's own Ghostscript command where its resident
// instance cannot answer: with another `gs` first on the path (it would be the command's), and for
// a page Ghostscript fails on, where the command then gives the true messages and status.
TEST_F(LogoFallbackTest, ConversionsTheResidentInstanceCannotAnswerGoToTheCommand) {
  TempDir otherGs;
  writeFile(otherGs.path() + "gs", "#!/bin/sh\necho run >> '" + otherGs.path() + "runs'\nexec /usr/bin/gs \"$@\"\n");
  chmod((otherGs.path() + "gs").c_str(), 0755);
  const std::string failing = root.path() + "nan.txt";
  writeFile(failing, "PO A C G T \n1 inf 0 0 0 \n2 0.5 0.5 0 0 \n");
  const std::string failingCommand = commandInto(failing, root.path() + "nan.jpeg", false) + " 2> " +
                                     shellWord(root.path() + "err");
  const ShellResult plainFailure = runShell(failingCommand);
  const std::string plainMessages = readFile(root.path() + "err");
  ASSERT_NE(plainMessages.find("Traceback"), std::string::npos) << plainMessages;

  const LogoRenderer renderer(true, 1);
  ASSERT_TRUE(listens(renderer));
  {
    SCOPED_TRACE("another gs on the path");
    putFirstOnPath(otherGs.path());
    expectThePlainImage();
    EXPECT_EQ(readFile(otherGs.path() + "runs"), "run\n");
    path.set(path.original());
  }
  {
    SCOPED_TRACE("a page Ghostscript fails on");
    fs::remove(root.path() + "err");
    const ShellResult failure = runShell(failingCommand, batch(), logoTimeLimit);
    EXPECT_EQ(failure.status, plainFailure.status);
    EXPECT_EQ(readFile(root.path() + "err"), plainMessages);
    EXPECT_EQ(readFile(root.path() + "nan.jpeg"), "");
  }
  expectThePlainImage();  // the worker goes on converting with an instance of its own
  const std::vector<TraceLine> trace = takeTrace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].conversions, "command");
  EXPECT_EQ(trace[1].status, "refused");
  EXPECT_EQ(trace[2].conversions.rfind("resident ", 0), 0u) << trace[2].conversions;
  EXPECT_EQ(trace[0].worker, trace[2].worker);
}

// A worker that dies costs only the image it was drawing: its client runs the command at once, and
// the renderer forks a new worker in its place. A drawing still going at the reply wait, in a worker
// that hangs or in one stopped by a signal, is given up in time for the command to run on its own
// inside the logo time limit: the renderer kills that worker (SIGKILL ends a stopped one too) and
// forks a new one, and the client removes the socket, so that the batch's later commands draw on
// their own at once. Each case is a test of its own, so that the two that wait out a reply wait run
// side by side.
struct WorkerFate {
  const char* name;
  int signal;  // sent to the worker once it draws: it dies, or never goes on; 0: it hangs
  friend void PrintTo(const WorkerFate& fate, std::ostream* out) { *out << fate.name; }
};

class LogoWorkerFateTest : public LogoFallbackTest, public ::testing::WithParamInterface<WorkerFate> {};

TEST_P(LogoWorkerFateTest, WorkerThatDiesOrOutlivesTheReplyWaitIsReplaced) {
  const std::string fifo = root.path() + "stalling";
  const std::string drawing = root.path() + "drawing.jpeg";
  const std::string command = "exec " + shellWord(root.path() + "weblogo-3.4/weblogo") +
                              " --format jpeg --fin " + shellWord(fifo) + " < /dev/null > " +
                              shellWord(drawing);
  logoTimeLimit = kRunsLogoLimit;  // the command that waited has the rest of it to draw on its own
  logoReplyWait = kLoadingReplyWait;
  const WorkerFate& c = GetParam();
  const LogoRenderer renderer(true, 2);
  ASSERT_TRUE(listens(renderer));
  ASSERT_TRUE(testing::eventually([&] { return workers().size() == 2; }, loadSeconds()));
  const std::vector<pid_t> before = workers();
  fs::remove(fifo);
  std::optional<StallingInput> stalling(std::in_place, fifo, readFile(input));
  std::thread signaller([&] {
    pid_t worker = -1;
    EXPECT_TRUE(testing::eventually([&] { return (worker = workerReading(fifo)) > 0; }));
    if (worker > 0 && c.signal != 0) kill(worker, c.signal);
  });
  ::testing::internal::CaptureStderr();
  const auto begin = std::chrono::steady_clock::now();
  const ShellResult drawn = runShell(command, batch(), logoTimeLimit);
  const auto took = std::chrono::steady_clock::now() - begin;
  const std::string said = ::testing::internal::GetCapturedStderr();
  signaller.join();
  stalling.reset();
  EXPECT_TRUE(drawn.succeeded()) << said;
  EXPECT_TRUE(readFile(drawing) == finImage());  // the command, run by the client itself
  EXPECT_LT(took, std::chrono::seconds(logoTimeLimit));
  EXPECT_TRUE(testing::eventually(
      [&] {
        const std::vector<pid_t> now = workers();
        return now.size() == 2 && now != before;
      },
      10));
  const bool died = c.signal == SIGKILL;
  if (died) {  // the client does not wait out the reply wait for a worker that died
    EXPECT_LT(took, std::chrono::milliseconds(std::stoi(logoWaits())));
  }
  EXPECT_EQ(fs::exists(rendererSocket()), died);
  EXPECT_EQ(said.find("gave no reply within 10 s") != std::string::npos, !died) << said;
  expectThePlainImage();
  const std::vector<TraceLine> trace = takeTrace();  // the drawings given up left no line
  ASSERT_EQ(trace.size(), died ? 1u : 0u);           // and after a reply wait nothing goes to the workers
  if (died) {
    EXPECT_EQ(trace[0].status, "0");
  }
}

INSTANTIATE_TEST_SUITE_P(LogoFallbackTest, LogoWorkerFateTest,
                         ::testing::Values(WorkerFate{"dies", SIGKILL}, WorkerFate{"hangs", 0},
                                           WorkerFate{"isStopped", SIGSTOP}),
                         [](const ::testing::TestParamInfo<WorkerFate>& info) {
                           return std::string(info.param.name);
                         });

// A renderer stopped by the program, or its process group killed as an interrupt of the run kills it,
// leaves nothing: not a worker, nor one still drawing. A renderer killed alone takes its workers with
// it. The drawing's client then runs the command itself.
TEST_F(LogoFallbackTest, NothingOutlivesTheRenderer) {
  const std::string fifo = root.path() + "stalling";
  const std::string drawing = root.path() + "drawing.jpeg";
  for (const char* end : {"stopped", "group killed", "renderer killed"}) {
    SCOPED_TRACE(end);
    std::optional<LogoRenderer> renderer(std::in_place, true, 3);
    ASSERT_TRUE(listens(*renderer));
    const std::string socketFolder = fs::path(rendererSocket()).parent_path().string();
    EXPECT_EQ(fs::status(socketFolder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(rendererSocket()).type(), fs::file_type::socket);
    EXPECT_EQ(batch().value(kLogoWaitsVariable), logoWaits());
    EXPECT_EQ(batch().value(kLogoClientVariable), compiledClient());
    EXPECT_TRUE(testing::eventually([&] { return workers().size() == 3; }, loadSeconds()));
    // The renderer leads the group of its workers: killing the group's leader kills the renderer.
    const pid_t group = rendererGroup();
    ASSERT_GT(group, 0);
    const std::vector<OwnProcess> processes = ownProcesses();
    EXPECT_TRUE(std::any_of(processes.begin(), processes.end(),
                            [&](const OwnProcess& process) { return process.pid == group; }));
    expectThePlainImage();

    // The drawing waits on its input for as long as its worker lives; the wrapper waits for the drawing.
    fs::remove(fifo);
    std::optional<StallingInput> stalling(std::in_place, fifo, readFile(input));
    std::thread wrapper([&] {
      runShell("exec " + shellWord(root.path() + "weblogo-3.4/weblogo") + " --format jpeg --fin " +
                   shellWord(fifo) + " < /dev/null > " + shellWord(drawing),
               batch());
    });
    EXPECT_TRUE(testing::eventually([&] { return workerReading(fifo) > 0; }, 30)) << "no worker drew";

    if (std::string(end) == "group killed") kill(-group, SIGKILL);
    if (std::string(end) == "renderer killed") kill(group, SIGKILL);
    if (std::string(end) != "stopped") {
      EXPECT_TRUE(testing::eventually([&] { return ownProcesses().empty(); }, 10));
    }
    renderer.reset();
    wrapper.join();
    stalling.reset();
    expectNothingLeft(group);
    EXPECT_TRUE(readFile(drawing) == finImage());  // the wrapper then ran the command itself
  }
}

// However many threads a batch has, the renderer starts no more workers than the processors the run
// may use (here two, by the test's affinity mask, which the renderer inherits).
TEST_F(LogoFallbackTest, NoMoreWorkersThanProcessors) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some);
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  struct Restore {
    cpu_set_t mask;
    ~Restore() { EXPECT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0); }
  } restore{all};
  {
    const LogoRenderer renderer(true, 64);
    ASSERT_TRUE(listens(renderer));
    EXPECT_TRUE(testing::eventually(
        [&] { return workers().size() == static_cast<std::size_t>(CPU_COUNT(&some)); }, loadSeconds()))
        << workers().size();
    expectThePlainImage();
    EXPECT_EQ(workers().size(), static_cast<std::size_t>(CPU_COUNT(&some)));
    EXPECT_EQ(takeTrace().size(), 1u);
  }
}

// A worker draws only for Debian's weblogo, whose library it loaded: with another program first on
// the command's PATH (one that adds a title), it refuses, and the command runs that program.
TEST_F(LogoFallbackTest, RequestForAnotherWeblogoIsRefused) {
  putFirstOnPath(otherWeblogo.path());
  const std::string others = drawnNow();
  EXPECT_NE(others, plain);
  path.set(path.original());
  const LogoRenderer renderer(true, 1);
  ASSERT_TRUE(listens(renderer));
  putFirstOnPath(otherWeblogo.path());
  EXPECT_TRUE(drawnNow() == others);
  path.set(path.original());
  expectThePlainImage();
  const std::vector<TraceLine> trace = takeTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].status, "refused");
  EXPECT_EQ(trace[1].status, "0");
}

// The client hands its request (the whole environment and the matrix) to no listener of another
// user: connected to one, it checks who listens, sends nothing and runs the command itself.
TEST_F(LogoFallbackTest, ClientSendsNothingToAListenerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to start";
  const std::string socketPath = temp.path() + "foreign";
  const sockaddr_un address = socketAddress(socketPath);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int control[2];
  int results[2];
  ASSERT_EQ(pipe2(control, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(results, O_CLOEXEC), 0);
  // The listener's user is the one that called listen(): the child's, nobody.
  std::thread foreign([&] {
    EXPECT_EQ(asNobody([&] {
                close(control[1]);
                if (listen(listener, 16) != 0) return 3;
                long counts[2] = {0, 0};  // connections, bytes received
                for (;;) {
                  pollfd entries[2] = {{listener, POLLIN, 0}, {control[0], POLLIN, 0}};
                  if (poll(entries, 2, 60'000) <= 0) break;
                  if ((entries[0].revents & POLLIN) == 0) break;  // only the test's end: done
                  const int conn = accept(listener, nullptr, nullptr);
                  if (conn < 0) continue;
                  ++counts[0];
                  char buffer[4096];
                  for (ssize_t got; (got = read(conn, buffer, sizeof buffer)) > 0;) counts[1] += got;
                  close(conn);
                }
                return writeAll(results[1], reinterpret_cast<const char*>(counts), sizeof counts) ? 0 : 4;
              }),
              0);
  });
  nameRenderer(socketPath);
  ASSERT_TRUE(testing::eventually([&] {
    // listening once a connection is taken into its queue
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool listens = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return listens;
  }));
  expectThePlainImage();
  close(control[1]);
  foreign.join();
  close(results[1]);
  long counts[2] = {-1, -1};
  EXPECT_EQ(read(results[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
  EXPECT_EQ(counts[0], 2);  // the probe's connection and the client's
  EXPECT_EQ(counts[1], 0);
  close(results[0]);
  close(control[0]);
  close(listener);
  fs::remove(socketPath);
}

// A worker answers no client of another user: the connection is closed unread, though the same
// request from the renderer's own user is drawn.
TEST_F(LogoFallbackTest, WorkerAnswersNoClientOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "a client of another user needs root to start";
  const LogoRenderer renderer(true, 1);
  ASSERT_TRUE(listens(renderer));
  // The private folders keep others away from the socket; opened here so that one can connect.
  ASSERT_EQ(chmod(temp.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(fs::path(rendererSocket()).parent_path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(rendererSocket().c_str(), 0777), 0);
  const sockaddr_un address = socketAddress(rendererSocket());
  const std::string request = packed({root.path(), "22", readFile(input), "5", "weblogo", "--datatype",
                                      "transfac", "--format", "png", "PATH=/usr/bin:/bin"});
  char head[16] = {};
  EXPECT_EQ(asNobody([&] { return exchange(address, request, head, sizeof head) == 0 ? 0 : 1; }), 0);
  std::vector<TraceLine> trace = takeTrace();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].status, "foreign");
  EXPECT_GT(exchange(address, request, head, sizeof head), 100);
  EXPECT_EQ(std::string(head, 9), packed({"0"}));  // drawn, status 0
  trace = takeTrace();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].status, "0");
}

// A renderer that does not start leaves nothing of what it started.
TEST_F(LogoRendererTest, FailedStartLeavesNothing) {
  const std::string script = root.path() + "weblogo-3.4/renderer.py";
  fs::remove(script);
  writeFile(script, "#!/bin/sh\nsleep 300 > /dev/null &\necho $! > '" + root.path() + "started'\nexit 3\n");
  chmod(script.c_str(), 0755);
  {
    const LogoRenderer renderer;
    EXPECT_FALSE(listens(renderer));
  }
  const std::string started = readFile(root.path() + "started");
  ASSERT_FALSE(started.empty());
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(std::stoi(started)); }, 10));
  expectNothingLeft();
}

// A tool root whose renderer is the stand-in script given to useRenderer.
class StandInRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpdir.set(root.path());
    rendererSwitch.unset();
    resetGlobals();
    inputPath = root.path() + "motifs/";
    toolRootPath = root.path();
  }
  void TearDown() override { resetGlobals(); }
  void useRenderer(const std::string& script) const {
    writeFile(root.path() + "weblogo-3.4/renderer.py", script);
    chmod((root.path() + "weblogo-3.4/renderer.py").c_str(), 0755);
  }

  TempDir root;
  ScopedVariable tmpdir{"TMPDIR"};
  ScopedVariable rendererSwitch{kLogoRendererSwitch};
};

// The renderer reads only its lifeline and never writes to the terminal: its error stream is a file
// of its own, copied to the program's once it has ended.
TEST_F(StandInRenderer, RendererMessagesComeThroughTheProgramsErrorStream) {
  useRenderer("#!/bin/sh\nreadlink /proc/$$/fd/0 /proc/$$/fd/2 > '" + root.path() +
              "streams'\necho renderer-message >&2\necho ready\nexec cat > /dev/null\n");
  ::testing::internal::CaptureStderr();
  const std::string ownErrors = fs::read_symlink("/proc/self/fd/2").string();
  {
    const LogoRenderer renderer;
    EXPECT_FALSE(renderer.socket().empty());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "renderer-message\n");
  const std::vector<std::string> streams = testing::splitLines(readFile(root.path() + "streams"));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].rfind("pipe:", 0), 0u) << streams[0];
  EXPECT_NE(streams[1], ownErrors);
}

// The renderer dies with the program, even when the program is killed with SIGKILL (one that does not
// end when its lifeline closes, too).
TEST_F(StandInRenderer, RendererDiesWithTheProgram) {
  const std::string pidFile = root.path() + "pid";
  useRenderer("#!/bin/sh\necho $$ > '" + pidFile + ".part'\nmv '" + pidFile + ".part' '" + pidFile +
              "'\necho ready\nexec sleep 60 < /dev/null > /dev/null\n");
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    const LogoRenderer renderer;
    pause();
    _exit(0);
  }
  ASSERT_TRUE(testing::eventually([&] { return !readFile(pidFile).empty(); }));
  const pid_t renderer = std::stoi(readFile(pidFile));
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(renderer); }, 10));
  kill(renderer, SIGKILL);
}

}  // namespace
}  // namespace korvelan
