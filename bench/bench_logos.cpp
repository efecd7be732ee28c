// `korvelan-bench --logos N [--threads T] [--repeat R] [--modes LIST] [--random] [--jaspar FILE]
// [--wrapper PROGRAM] [--keep]`: draws both logos of N motifs through the real logo wrapper on T threads
// in each mode of LIST (default off,on): with the plain commands (off) and through the resident
// renderer (on, as a run draws), taken in turns R times, and prints one line of key=value fields for
// each, from its fastest pass:
//   seconds, child_cpu_seconds    wall time, and the user and system time of every helper (reaped)
//   minor_faults_per_image        the program's and all its helpers' first touches of a memory page
//                                 (getrusage of the pass's process and of its reaped children)
//   processes_per_image           processes and threads started during the pass, counted in a PID
//                                 namespace of the pass's own ("unknown" without the privilege to make one)
//   renderer_pss_mb               the peak of the renderer's processes' proportional set size together,
//                                 sampled every 50 ms while they draw (renderer=on)
//   images, empty                 images made, and how many of them are empty
//   differing_from_plain, speedup for the renderer, when the plain commands ran too: the images whose
//                                 bytes differ from theirs (0), and their time over its own
// Each pass runs in a process of its own, so that its figures hold the pass and nothing else.
//
// The motifs are the first N of the JASPAR collection in the shared data folder (or the file given),
// or, with --random or when it is absent, random motifs (1, 2 and 60 positions, then 6 to 20). The logos
// go into a scratch tool root that is removed afterwards unless --keep is given.
#include <fcntl.h>
#include <omp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "core/consensus.h"
#include "core/globals.h"
#include "core/utilities.h"
#include "helpers/run_scope.h"
#include "reports/framing.h"
#include "reports/logo_renderer.h"
#include "reports/logos.h"

namespace korvelan::bench {

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(__FILE__).parent_path().parent_path();

// Rows of one position each, scaled to sum 1 (a position without counts becomes uniform).
motifMatrix normalized(const std::vector<std::vector<double>>& columnsByBase) {
  motifMatrix matrix;
  const std::size_t length = columnsByBase[0].size();
  for (std::size_t pos = 0; pos < length; ++pos) {
    std::vector<double> row(4, 0.25);
    double sum = 0;
    for (int base = 0; base < 4; ++base)
      sum += pos < columnsByBase[base].size() ? columnsByBase[base][pos] : 0;
    if (sum > 0)
      for (int base = 0; base < 4; ++base)
        row[base] = (pos < columnsByBase[base].size() ? columnsByBase[base][pos] : 0) / sum;
    matrix.push_back(row);
  }
  return matrix;
}

// The first `count` motifs of a JASPAR count file: a ">" line, then the A, C, G and T lines.
std::vector<motifMatrix> readJaspar(const std::string& path, long count) {
  std::vector<motifMatrix> motifs;
  std::ifstream in(path);
  std::string line;
  std::vector<std::vector<double>> bases;
  auto finish = [&] {
    if (bases.size() == 4 && !bases[0].empty()) motifs.push_back(normalized(bases));
    bases.clear();
  };
  while (static_cast<long>(motifs.size()) < count && std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      finish();
      continue;
    }
    if (line.empty() || std::string("ACGT").find(line[0]) == std::string::npos) continue;
    for (char& ch : line)
      if (ch == '[' || ch == ']' || ch == '\t' || (ch >= 'A' && ch <= 'Z')) ch = ' ';
    std::istringstream values(line);
    std::vector<double> row;
    for (double v; values >> v;) row.push_back(v);
    bases.push_back(row);
  }
  if (static_cast<long>(motifs.size()) < count) finish();
  return motifs;
}

// The lengths the logos' page sizes run to at both ends, then random ones.
std::vector<motifMatrix> randomMotifs(long count) {
  constexpr int kEdgeLengths[] = {1, 2, 60};
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> length(6, 20);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::vector<motifMatrix> motifs;
  for (long i = 0; i < count; ++i) {
    std::vector<std::vector<double>> bases(4);
    const int n = i < static_cast<long>(std::size(kEdgeLengths)) ? kEdgeLengths[i] : length(random);
    for (auto& base : bases)
      for (int pos = 0; pos < n; ++pos) base.push_back(std::pow(value(random), 4.0));
    motifs.push_back(normalized(bases));
  }
  return motifs;
}

struct PassFigures {
  double seconds = 0;
  double childSeconds = 0;
  long minorFaults = 0;
  long processes = -1;  // -1: not counted
  double peakPssMb = 0;
};

struct LogoPass {
  PassFigures figures;
  long images = 0;
  long empty = 0;
  std::map<std::string, std::string> files;  // image name -> bytes
};

struct Usage {
  double childSeconds;
  long faults;
};

Usage usageNow() {
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  const double childSeconds = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
                              static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
  return {childSeconds, self.ru_minflt + children.ru_minflt};
}

// The last process number given out in this process's PID namespace, or -1.
long lastPid() {
  std::ifstream in("/proc/sys/kernel/ns_last_pid");
  long pid = -1;
  return in >> pid ? pid : -1;
}

// A file of /proc, or "" when it cannot be read (its process may end meanwhile).
std::string procFile(const fs::path& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

// The proportional set size in MB of every process whose command line holds `marker`.
double pssMb(const std::string& marker) {
  double kb = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (procFile(entry.path() / "cmdline").find(marker) == std::string::npos) continue;
    const std::string rollup = procFile(entry.path() / "smaps_rollup");
    const auto at = rollup.find("\nPss:");
    if (at != std::string::npos) kb += std::atof(rollup.c_str() + at + 5);
  }
  return kb / 1024;
}

// In the pass's own process: draws every motif's logos and writes the figures to `out`.
[[noreturn]] void drawInThisProcess(int threads, bool counted, int out) {
  numThread = threads;  // the logo stage draws on the run's thread count
  omp_set_num_threads(threads);
#pragma omp parallel
  {
    // The team's threads start here, before the count.
  }
  PassFigures figures;
  {
    // The helpers get the environment a run builds for them, never the bench's own; the scope's
    // private folder goes before the pass ends.
    const RunScope scope;
    const long pidBefore = counted ? lastPid() : -1;
    const Usage before = usageNow();
    const double begin = omp_get_wtime();
    writeMotif();
    figures.seconds = omp_get_wtime() - begin;
    const Usage after = usageNow();
    figures.childSeconds = after.childSeconds - before.childSeconds;
    figures.minorFaults = after.faults - before.faults;
    if (counted) figures.processes = lastPid() - pidBefore;
  }
  const bool written = write(out, &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  _exit(written ? 0 : 1);
}

// One drawing of every motif's logos into a fresh logo folder, in a process of its own (inside a PID
// namespace of its own when this process may make one), with the renderer on or off.
LogoPass drawPass(bool renderer, int threads) {
  const std::string folder = outputPath + jobID + "image";
  fs::remove_all(folder);
  if (renderer)
    unsetenv(kLogoRendererSwitch);
  else
    setenv(kLogoRendererSwitch, "off", 1);
  std::cout.flush();
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t pass = fork();
  if (pass == 0) {
    close(channel[0]);
    // The namespace holds the children made after it: one more fork puts the pass inside.
    if (unshare(CLONE_NEWPID) != 0) drawInThisProcess(threads, false, channel[1]);
    const pid_t inside = fork();
    if (inside == 0) drawInThisProcess(threads, true, channel[1]);
    int status = 1;
    if (inside > 0) waitpid(inside, &status, 0);
    _exit(inside > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  close(channel[1]);
  LogoPass result;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    const std::string marker = toolRootPath + "weblogo-3.4/renderer.py";
    while (!done.load()) {
      result.figures.peakPssMb = std::max(result.figures.peakPssMb, pssMb(marker));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  PassFigures figures;
  const bool got = read(channel[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  close(channel[0]);
  int status = 0;
  if (pass > 0) waitpid(pass, &status, 0);
  done.store(true);
  sampler.join();
  unsetenv(kLogoRendererSwitch);
  if (!got) throw std::runtime_error("the pass ended without its figures");
  figures.peakPssMb = result.figures.peakPssMb;
  result.figures = figures;
  std::error_code noFolder;  // no image at all: the folder is never made
  for (const auto& entry : fs::directory_iterator(folder, noFolder)) {
    if (entry.path().extension() != ".jpeg") continue;
    ++result.images;
    if (entry.file_size() == 0) ++result.empty;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    result.files[entry.path().filename().string()] = bytes.str();
  }
  return result;
}

}  // namespace

int runLogoBenchmark(int argc, char** argv) {
  long count = 100;
  int threads = 1;
  int repeat = 1;
  bool keep = false;
  std::string modeList = "off,on";
  bool random = false;
  std::string jaspar = (kSourceRoot / "../shared/data/databases/jaspar/jaspar_pfm_all.txt").string();
  // The wrapper of the source tree; a build folder inside the tree finds it beside itself too.
  std::string wrapper = (kSourceRoot / "run/weblogo-3.4/weblogo").string();
  std::error_code noExe;
  const fs::path exe = fs::read_symlink("/proc/self/exe", noExe);
  if (!fs::exists(wrapper) && !noExe)
    wrapper = (exe.parent_path().parent_path() / "run/weblogo-3.4/weblogo").string();
  bool known = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--logos" && hasValue)
      count = std::atol(argv[++i]);
    else if (arg == "--threads" && hasValue)
      threads = std::atoi(argv[++i]);
    else if (arg == "--repeat" && hasValue)
      repeat = std::atoi(argv[++i]);
    else if (arg == "--jaspar" && hasValue)
      jaspar = argv[++i];
    else if (arg == "--wrapper" && hasValue)
      wrapper = argv[++i];
    else if (arg == "--modes" && hasValue)
      modeList = argv[++i];
    else if (arg == "--random")
      random = true;
    else if (arg == "--keep")
      keep = true;
    else
      known = false;
  }
  // The plain commands first, when asked for: the renderer's images are compared with theirs.
  std::vector<bool> modes;
  for (const char* name : {"off", "on"})
    if (("," + modeList + ",").find(std::string(",") + name + ",") != std::string::npos)
      modes.push_back(std::string(name) == "on");
  if (count < 1 || threads < 1 || repeat < 1 || !known || modes.empty() ||
      modeList.find_first_not_of("onf,") != std::string::npos) {
    std::cerr << "usage: korvelan-bench --logos N [--threads T] [--repeat R] [--modes off,on] [--random]\n"
                 "                      [--jaspar FILE] [--wrapper PROGRAM] [--keep]\n";
    return 2;
  }
  if (!fs::exists(wrapper)) {
    std::cerr << "logo wrapper not found: " << wrapper << "\n";
    return 2;
  }

  std::string source = "jaspar";
  std::vector<motifMatrix> matrices;
  if (!random && fs::exists(jaspar)) matrices = readJaspar(jaspar, count);
  if (static_cast<long>(matrices.size()) < count) {
    source = "random";
    matrices = randomMotifs(count);
  }

  std::string pattern = (fs::temp_directory_path() / "korvelan-bench-logos-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot make a scratch folder\n";
    return 2;
  }
  const std::string root = pattern + "/";
  fs::create_directories(root + "result");
  fs::create_directories(root + "weblogo-3.4");
  // The wrapper under its program name, and the files beside it (the renderer and its modules).
  const fs::path wrapperFolder = fs::absolute(wrapper).parent_path();
  for (const auto& entry : fs::directory_iterator(wrapperFolder))
    if (entry.path().filename() != fs::path(wrapper).filename())
      fs::create_symlink(entry.path(), root + "weblogo-3.4/" + entry.path().filename().string());
  fs::create_symlink(fs::absolute(wrapper), root + "weblogo-3.4/weblogo");

  resetGlobals();
  inputPath = root + "motifs/";
  toolRootPath = fromWorkingDirectory(root);  // as a run resolves it: helpers start elsewhere
  outputPath = root + "result/";
  jobID = "J_bench_";
  outputFileFormat = "HTML";
  Datasets.clear();
  for (std::size_t i = 0; i < matrices.size(); ++i) {
    data motif;
    motif.motifID = static_cast<std::int64_t>(i) + 1;
    motif.motifName = "motif" + std::to_string(i + 1);
    motif.datasetNum = 1;
    motif.motifNumInFile = motif.motifID;
    motif.matrix = matrices[i];
    motif.revCompMatrix = getRevCompMotif(motif.matrix);
    motif.consensus = getConsensusString(motif.matrix);
    motif.revCompConsensus = getConsensusString(motif.revCompMatrix);
    Datasets.push_back(motif);
  }

  // Side by side: the modes in turn, alternating when repeated; each mode reports its fastest pass.
  std::map<bool, LogoPass> best;
  for (int r = 0; r < repeat; ++r)
    for (const bool renderer : modes) {
      LogoPass pass = drawPass(renderer, threads);
      if (!best.count(renderer) || pass.figures.seconds < best[renderer].figures.seconds)
        best[renderer] = std::move(pass);
    }

  const long wanted = 2 * static_cast<long>(matrices.size());
  const double images = static_cast<double>(wanted);
  const bool compared = best.count(false) > 0;
  const LogoPass& plain = best[false];
  bool complete = true;
  for (const bool renderer : modes) {
    const LogoPass& pass = best[renderer];
    const PassFigures& f = pass.figures;
    complete = complete && pass.images == wanted;
    std::cout << "mode=logos renderer=" << (renderer ? "on" : "off") << " source=" << source
              << " motifs=" << matrices.size() << " threads=" << threads << " seconds=" << f.seconds
              << " child_cpu_seconds=" << f.childSeconds << " seconds_per_image=" << f.seconds / images
              << " child_cpu_per_image=" << f.childSeconds / images
              << " minor_faults_per_image=" << static_cast<double>(f.minorFaults) / images
              << " processes_per_image=";
    if (f.processes >= 0)
      std::cout << static_cast<double>(f.processes) / images;
    else
      std::cout << "unknown";
    if (renderer) std::cout << " renderer_pss_mb=" << f.peakPssMb;
    std::cout << " images=" << pass.images << " empty=" << pass.empty;
    if (renderer && compared) {
      long differing = 0;
      for (const auto& [name, bytes] : pass.files) {
        const auto same = plain.files.find(name);
        if (same == plain.files.end() || same->second != bytes) ++differing;
      }
      complete = complete && differing == 0;
      std::cout << " differing_from_plain=" << differing << " speedup=" << plain.figures.seconds / f.seconds;
    }
    std::cout << std::endl;
  }
  if (keep)
    std::cout << "folder=" << outputPath + jobID + "image" << std::endl;
  else
    fs::remove_all(root);
  resetGlobals();
  return complete ? 0 : 1;
}

}  // namespace korvelan::bench
