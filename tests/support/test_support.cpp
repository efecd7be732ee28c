#include "support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/collections.h"
#include "core/consensus.h"
#include "core/globals.h"
#include "driver/run.h"
#include "helpers/shell.h"
#include "outputs/report_io.h"

namespace korvelan::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so `pattern` ends up holding the name of the
  // folder it made.
  std::string pattern = (fs::temp_directory_path() / "korvelan-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

SmallTmpfs::SmallTmpfs(long long size) {
  const std::string options = "size=" + std::to_string(size) + ",mode=0700";
  // Mounting is tried only when the effective user is root; otherwise mounted_ stays false and
  // path() is a plain temporary folder. dir_ is a member, so its folder exists before this runs.
  mounted_ = geteuid() == 0 &&
             mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // A lazy detach, so a mount still busy with open files is let go. The destructor body runs
  // before dir_ is destroyed, so the folder is emptied only after the unmount.
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

void ownedFolder(const std::string& path, mode_t mode, uid_t owner) {
  fs::create_directories(path);
  // A failed chown is recorded as a non-fatal test failure naming the folder; the group is always
  // 0.
  EXPECT_EQ(chown(path.c_str(), owner, 0), 0) << path;
  chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) {
  // Reading a missing or unreadable file copies no bytes, so the result is an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string readWritten(const std::string& path) {
  return readFile(writtenPath(path));
}

bool fileExists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  // A missing folder gives an empty list instead of the exception directory_iterator would throw.
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Sorted because directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

namespace {
// Runs the program as runProgram describes; with `apart` its error stream goes to a file of its own
// and comes back in `error`, so that `output` holds standard output alone.
ProgramRun runWith(const std::string& input, const std::string& workDir, const std::string& extraEnv,
                   bool apart) {
  // workDir is taken to end in "/", so these are hidden files inside it. They are removed once the
  // run ends.
  const std::string inputFile = workDir + ".korvelan-stdin";
  const std::string errorFile = workDir + ".korvelan-stderr";
  writeFile(inputFile, input);
  // Stand-in programs in the folder's bin/ come before the machine's own (a real php5, for one).
  const std::string command = "cd '" + workDir + "' && PATH='" + workDir + "bin':\"$PATH\" " + extraEnv +
                              " '" KORVELAN_BINARY "' < '" + inputFile + "' 2>" +
                              (apart ? "'" + errorFile + "'" : std::string("&1"));
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  // If the shell cannot be started, the result has empty output and status -1.
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  // A run ended by a signal reports -1 rather than an exit code.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::remove(inputFile.c_str());
  if (apart) {
    run.error = readFile(errorFile);
    std::remove(errorFile.c_str());
  }
  return run;
}
}  // namespace

ProgramRun runProgram(const std::string& input, const std::string& workDir, const std::string& extraEnv) {
  return runWith(input, workDir, extraEnv, false);
}

ProgramRun runProgramApart(const std::string& input, const std::string& workDir,
                           const std::string& extraEnv) {
  return runWith(input, workDir, extraEnv, true);
}

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

bool installed(const std::string& program) {
  // `command -v` exits with 0 only when the name resolves; everything it prints is thrown away.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool processGone(pid_t pid) {
  // Signal 0 sends nothing and only tests whether the process exists.
  if (kill(pid, 0) != 0) return true;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' is used because the command name in parentheses may itself hold ')' or spaces.
  // The state letter sits two characters after it: in "12 (sh) Z 1", 'Z' marks a zombie.
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

bool eventually(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is checked before any sleep, so one that already holds returns at once. After
  // the deadline, false is returned without another check.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string seenByHelper(const std::string& name, const std::string& scratch, const GivenVariables& given) {
  const std::string file = scratch + "seen-" + name;
  // ${name-(unset)} gives "(unset)" only when the variable is absent, so a variable set to an
  // empty value reads back as "". printf adds no newline, so the file holds the value exactly.
  EXPECT_TRUE(runShell("printf '%s' \"${" + name + "-(unset)}\" > " + shellWord(file),
                       helperEnvironment(HelperKind::Tool, given))
                  .succeeded());
  return readFile(file);
}

ScopedVariable::ScopedVariable(const char* name) : name_(name), saved_(name) {}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : ScopedVariable(name) {
  set(value);
}

void ScopedVariable::set(const std::string& value) const {
  setenv(name_, value.c_str(), 1);
}
void ScopedVariable::unset() const {
  unsetenv(name_);
}

std::string sourceDir() { return KORVELAN_SOURCE_DIR; }

std::string sharedDataDir() {
  const std::string dir = sourceDir() + "/../shared/data";
  // Returns an empty string when the folder is absent, so tests can skip on empty().
  return fs::is_directory(dir) ? dir : std::string();
}

const char* const kStandInPdf = "%PDF-1.4\n% stand-in\n%%EOF\n";

const std::string kStandInPng{
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00"
    "\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\xf8\x0f\x00\x01\x01\x01\x00\xb1"
    "\x38\xf6\x14\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    67};

std::string standInRscript(const std::string& image, int status, const std::string& before) {
  // The script runs `before`, then uses sed to take the path from the line image = '...' of the
  // script named in its first argument. It copies `image` there when that file exists and exits
  // with `status`.
  return "#!/bin/sh\n" + before +
         "png=$(sed -n \"s/^image = '\\(.*\\)'$/\\1/p\" \"$1\")\n"
         "[ -f " +
         shellWord(image) + " ] && cp " + shellWord(image) + " \"$png\"\nexit " + std::to_string(status) +
         "\n";
}

namespace {

// Reads the page from the conversion script's $xmlPath line and leaves a small whole PDF beside it.
const char* const kStandInPhp5 =
    "#!/bin/sh\n"
    "page=$(sed -n 's/^[$]xmlPath = .\\(.*\\).;$/\\1/p' \"$1\")\n"
    "[ -n \"$page\" ] && printf '%%PDF-1.4\\n%% stand-in\\n%%%%EOF\\n' > \"${page%.html}.pdf\"\n"
    "exit 0\n";

}  // namespace

RunFolder::RunFolder() {
  // Writing the placeholder file creates result/ through writeFile's parent folders.
  writeFile(result() + ".keep", "");
  fs::create_directories(motifs());
  addProgram("weblogo-3.4/weblogo", "#!/bin/sh\necho 'stand-in image'\n");
  addProgram("bin/php5", kStandInPhp5);
  writeFile(root() + "prince.php", "<?php // the stand-in php5 never reads it\n");
}

void RunFolder::addFixture(const std::string& name, const std::string& area) {
  writeFile(motifs() + name, readFile(sourceDir() + "/tests/" + area + "/fixtures/" + name));
}

void RunFolder::addProgram(const std::string& relativePath, const std::string& script) {
  const std::string path = root() + relativePath;
  writeFile(path, script);
  // Sets the mode to 0750 exactly (owner rwx, group r-x, others nothing), replacing the mode the
  // file was created with.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::string dialogueInput(const RunFolder& folder, const Answers& a) {
  std::ostringstream in;
  in << a.files.size() << "\n" << a.topMotifs << "\n" << a.bestMatches << "\n" << a.cutoff << "\n" << a.threads
     << "\n" << folder.motifs() << "\n";
  for (const auto& f : a.files) in << f << "\n4\n";
  in << a.collection << "\n" << a.tree << "\n" << a.combine << "\n" << a.type << "\n" << a.format << "\n"
     << folder.result() << "\n";
  return in.str();
}

std::vector<ReportId> collectionReports() {
  std::vector<ReportId> reports;
  for (const ReportFile& report : reportFiles())
    if (report.needsCollection) reports.push_back(report.id);
  return reports;
}

void startCollectionRun(const RunFolder& folder, const std::string& text) {
  // Globals are reset first, so values left by an earlier test in the same process do not carry
  // over. reportPath is asked only after nameOutputs has run.
  resetGlobals();
  DBName = "jasparAll";
  inputPath = folder.motifs();
  nameOutputs();
  for (ReportId report : collectionReports()) writeFile(reportPath(report), text);
}

std::string maskRun(std::string text, const std::string& folder) {
  // The job identifier, dates in dd-mm-yyyy hh:mm:ss form and the runtime number are replaced in
  // that order. Every occurrence of `folder` then becomes "<root>/".
  text = std::regex_replace(text, std::regex("J_\\d{4}-\\d{2}-\\d{2}_\\d{4}_"), "J_<job>_");
  text = std::regex_replace(text, std::regex("\\d{2}-\\d{2}-\\d{4} \\d{2}:\\d{2}:\\d{2}"), "<date>");
  text = std::regex_replace(text, std::regex("Runtime: [0-9.e+-]+ seconds"), "Runtime: <time> seconds");
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<root>/");
  return text;
}

std::vector<std::string> runOutputNames(const std::string& result) {
  std::vector<std::string> names;
  for (const auto& name : listDir(result))
    if (name.rfind("J_", 0) == 0 && name.find("image") == std::string::npos) names.push_back(name);
  return names;
}

// Drops the first 18 characters, the length of a job identifier prefix.
std::string withoutJob(const std::string& name) { return name.substr(std::string("J_2026-12-10_1234_").size()); }

void expectGolden(const std::string& relativePath, const std::string& actual) {
  const std::string path = sourceDir() + "/tests/" + relativePath;
  // In update mode the golden file is written before the comparison, so the check that follows
  // passes. ASSERT_TRUE returns from this function when the file is missing.
  if (std::getenv("KORVELAN_UPDATE_GOLDEN") != nullptr) writeFile(path, actual);
  ASSERT_TRUE(fileExists(path)) << "no golden file " << path;
  EXPECT_EQ(actual, readFile(path)) << "differs from " << path;
}

std::string generatedMotifs(const std::string& prefix, unsigned seed, int count, bool repeatNames,
                            bool withTaxon) {
  std::ostringstream out;
  unsigned state = seed;
  // A linear congruential step modulo 2^32 (unsigned wrap-around) that returns the upper 16 bits,
  // so each seed always yields the same motifs.
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int m = 0; m < count; ++m) {
    // Lengths run from 5 to 16 positions.
    const int length = 5 + static_cast<int>(next() % 12);
    out << ">" << prefix << seed << "." << m << " site" << (repeatNames ? m % 7 : m);
    if (withTaxon) out << " Taxon" << m % 3;
    out << "\n";
    for (const char base : {'A', 'C', 'G', 'T'}) {
      out << base << "  [";
      // The condition and the chosen branch each draw a number, so a value takes two draws. About
      // one value in four lies in 0 to 29; the rest lie in 0 to 3.
      for (int p = 0; p < length; ++p) out << " " << (next() % 4 == 0 ? next() % 30 : next() % 4);
      out << " ]\n";
    }
    out << "\n";
  }
  return out.str();
}

motifMatrix randomRows(std::mt19937& generator, int length) {
  std::uniform_real_distribution<double> values(0.0, 1.0);
  motifMatrix rows;
  for (int r = 0; r < length; ++r) {
    std::vector<double> row(4);
    double sum = 0.0;
    for (double& v : row) sum += (v = values(generator));
    for (double& v : row) v /= sum;
    rows.push_back(row);
  }
  return rows;
}

data makeMotif(std::int64_t id, std::int32_t dataset, std::int64_t numInFile, const std::string& name,
               const motifMatrix& matrix, std::optional<motifMatrix> revComp) {
  data motif;
  motif.motifID = id;
  motif.motifName = name;
  motif.datasetNum = dataset;
  motif.motifNumInFile = numInFile;
  motif.matrix = matrix;
  // Without a given reverse complement, one is computed from `matrix`. Both consensus strings come
  // from the stored matrices.
  motif.revCompMatrix = revComp ? *revComp : getRevCompMotif(matrix);
  motif.consensus = getConsensusString(motif.matrix);
  motif.revCompConsensus = getConsensusString(motif.revCompMatrix);
  return motif;
}

data handMadeMotif(std::int64_t id, const std::string& name, int dataset, motifMatrix matrix, motifMatrix rev,
                   const std::string& consensus, const std::string& revConsensus) {
  data m;
  m.motifID = id;
  m.motifNumInFile = id;
  m.motifName = name;
  m.datasetNum = dataset;
  m.matrix = std::move(matrix);
  m.revCompMatrix = std::move(rev);
  m.consensus = consensus;
  m.revCompConsensus = revConsensus;
  return m;
}

motifMatrix rowsOf(const std::string& word) {
  motifMatrix rows;
  for (char base : word) {
    // "AN" gives the rows [1,0,0,0] and [0.25,0.25,0.25,0.25]. Any letter outside ACGT and N,
    // lowercase included, gives a row of zeros.
    std::vector<double> row(4, base == 'N' ? 0.25 : 0.0);
    const std::string bases = "ACGT";
    const auto at = bases.find(base);
    if (at != std::string::npos) row[at] = 1.0;
    rows.push_back(row);
  }
  return rows;
}

dataCombinedScore alignment(const Alignment& fields) {
  dataCombinedScore r;
  r.direction = fields.direction;
  r.firstDatasetNum = fields.firstDataset;
  r.secondDatasetNum = fields.secondDataset;
  r.scanOrderFlag = fields.flag;
  r.firstMotifID = fields.first;
  r.secondMotifID = fields.second;
  r.firstMotifName = fields.firstName;
  r.secondMotifName = fields.secondName;
  r.position = fields.position;
  r.numOverlap = fields.overlap;
  r.rawScore = fields.rawScore;
  r.similarityScore = fields.key;
  r.firstMatchingFormat = fields.firstFormat;
  r.secondMatchingFormat = fields.secondFormat;
  return r;
}

dataCombinedScore inputAlignment(Alignment fields) {
  // Motif IDs are taken as 1-based positions in Datasets; at() throws std::out_of_range for ID 0
  // or an ID past the end.
  const data& first = Datasets.at(static_cast<std::size_t>(fields.first - 1));
  const data& second = Datasets.at(static_cast<std::size_t>(fields.second - 1));
  const bool scanOrder = std::string(fields.flag) == "Y";
  fields.firstName = first.motifName;
  fields.secondName = second.motifName;
  // When the flag is "Y" the dataset numbers follow first and second; otherwise they are swapped,
  // while the names stay in listing order.
  fields.firstDataset = (scanOrder ? first : second).datasetNum;
  fields.secondDataset = (scanOrder ? second : first).datasetNum;
  return alignment(fields);
}

}  // namespace korvelan::testing
