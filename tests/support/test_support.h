// Helpers shared by the tests: scratch folders, files, and running the real program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/report_files.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "support/answers.h"

namespace korvelan {

// A command run as the run's logo tool and R are: with the Tool helpers' environment.
inline ShellResult runShell(const std::string& command, int timeLimitSeconds = 0, int output = -1) {
  return runShell(command, helperEnvironment(HelperKind::Tool), timeLimitSeconds, output);
}

}  // namespace korvelan

namespace korvelan::testing {

// A fresh folder under the system temp folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // ends in "/"
 private:
  std::string path_;
};

// A tmpfs of `size` bytes, mode 0700, mounted on a fresh folder while the object lives: a small disk
// that fills up, for helpers cut short by it. Mounting needs root; mounted() says whether it worked.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(long long size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }  // ends in "/"

 private:
  TempDir dir_;
  bool mounted_ = false;
};

void writeFile(const std::string& path, const std::string& content);
// A folder (made with its parents) of the given mode and owner, in group root; as root, for a test of
// what another user's folder or one open to others means.
void ownedFolder(const std::string& path, mode_t mode, uid_t owner = 0);
std::string readFile(const std::string& path);
// An output file of the run wherever it lies now: under its hidden name until it is whole (writtenPath,
// outputs/report_io.h).
std::string readWritten(const std::string& path);
bool fileExists(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);  // names, sorted
std::vector<std::string> splitLines(const std::string& text);

// Output and exit status of the korvelan program run in `workDir` with `input` on its standard input.
struct ProgramRun {
  std::string output;  // both streams as they came (runProgram), or standard output alone (runProgramApart)
  int status = -1;
  std::string error;  // the error stream (runProgramApart only)
};
// Programs in `workDir` + "bin/" (a RunFolder's stand-ins) come first on its command search path.
ProgramRun runProgram(const std::string& input, const std::string& workDir, const std::string& extraEnv = "");
// The same with standard output and the error stream kept apart.
ProgramRun runProgramApart(const std::string& input, const std::string& workDir,
                           const std::string& extraEnv = "");

// What a shell command prints on its standard output.
std::string commandOutput(const std::string& command);
// True when the program is found on the command search path.
bool installed(const std::string& program);

// True when the process has ended (a zombie nobody reaps counts as ended).
bool processGone(pid_t pid);
// Waits until the condition holds, checking every 20 ms; false when it still fails after `seconds`.
bool eventually(const std::function<bool()>& condition, int seconds = 30);

// An environment variable of this process changed for a while: set (or unset) through the object,
// and put back as it was, value or absence, when the object goes.
class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name);
  ScopedVariable(const char* name, const std::string& value);  // set to `value` at once
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  void set(const std::string& value) const;
  void unset() const;
  std::string original() const { return saved_.saved().value_or(""); }  // empty when it had none

 private:
  const char* name_;
  SavedVariable saved_;
};

// What a helper sees of the variable `name` (with the values `given`, as helperEnvironment takes
// them): its value, or "(unset)"; `scratch` is a folder for the file it writes.
std::string seenByHelper(const std::string& name, const std::string& scratch,
                         const GivenVariables& given = {});

// The source tree root, for fixtures and the shared data folder beside the checkout.
std::string sourceDir();

// The shared data folder beside the checkout (real collection files), or empty when it is absent:
// tests that read it skip when this is empty.
std::string sharedDataDir();

// --- whole runs ---

// A tool root for one run: motifs/ (the input folder), result/ (where the reports land), a stand-in
// logo program that leaves a small fake image, a stand-in bin/php5 that leaves kStandInPdf beside
// each page it is asked to convert, and a prince.php for it (which it never reads), so whole runs
// with PDF output stay on this folder. Tests add input
// files, collections under databases/ and other stand-in programs as they need.
extern const char* const kStandInPdf;
// A whole 1 x 1 PNG (the signature, IHDR, IDAT and the IEND chunk), as a stand-in Rscript leaves it.
extern const std::string kStandInPng;
// A stand-in Rscript that runs the shell lines `before`, copies the file `image` (when there is
// one) to the image path that the script it is given names, and ends with `status`.
std::string standInRscript(const std::string& image, int status = 0, const std::string& before = "");
struct RunFolder {
  TempDir dir;
  RunFolder();
  std::string root() const { return dir.path(); }
  std::string motifs() const { return dir.path() + "motifs/"; }
  std::string result() const { return dir.path() + "result/"; }
  // Copies tests/<area>/fixtures/<name> (default area: driver) into motifs/.
  void addFixture(const std::string& name, const std::string& area = "driver");
  // Writes an executable script under the tool root (for example "weblogo-3.4/weblogo").
  void addProgram(const std::string& relativePath, const std::string& script);
};

// The dialogue text for a run in `folder` (each file given format 4).
std::string dialogueInput(const RunFolder& folder, const Answers& answers);

// The reports of collection matches (the report table's rows that need a collection), in table order.
std::vector<ReportId> collectionReports();
// Starts a run from the start values with a collection chosen (JASPAR, all taxa) and its outputs
// named as a run names them (nameOutputs, for the input folder folder.motifs()), and leaves each
// collection report as a file holding `text`.
void startCollectionRun(const RunFolder& folder, const std::string& text);

// Masks what differs from run to run: the job identifier (J_<job>_), creation dates (<date>), run
// times (Runtime: <time> seconds) and the temporary folder (<root>/).
std::string maskRun(std::string text, const std::string& folder);

// The run's output files, job identifier first (the image folder apart), sorted.
std::vector<std::string> runOutputNames(const std::string& result);
// A run output name without its job identifier "J_yyyy-mm-dd_nnnn_".
std::string withoutJob(const std::string& name);

// Compares text with the golden file at sourceDir() + "/tests/" + relativePath. With the environment
// variable KORVELAN_UPDATE_GOLDEN set, the golden file is rewritten from the text instead.
void expectGolden(const std::string& relativePath, const std::string& actual);

// --- motifs ---

// A motif record with its reverse complement (getRevCompMotif unless given) and consensus strings.
data makeMotif(std::int64_t id, std::int32_t dataset, std::int64_t numInFile, const std::string& name,
               const motifMatrix& matrix, std::optional<motifMatrix> revComp = std::nullopt);
// A motif record as the reports read it, with hand-given matrices and consensus strings (report tests
// whose consensus need not follow the matrix); its number in the file is its ID.
data handMadeMotif(std::int64_t id, const std::string& name, int dataset, motifMatrix matrix, motifMatrix rev,
                   const std::string& consensus, const std::string& revConsensus);
// Rows of a consensus word: a base letter gives 1 to its base, N gives 0.25 to each.
motifMatrix rowsOf(const std::string& word);
// Motifs in JASPAR layout from a fixed generator, of 5 to 16 positions, named <prefix><seed>.<m> and
// "site<m>" (with repeatNames "site<m % 7>", as names repeat in real collections), with a taxon token
// when asked. Enough of them make the scans and sorts split their work unevenly over threads.
std::string generatedMotifs(const std::string& prefix, unsigned seed, int count, bool repeatNames = false,
                            bool withTaxon = false);
// Rows of random values scaled to sum 1.
motifMatrix randomRows(std::mt19937& generator, int length);

// --- alignments ---

// The fields of an alignment record that the tests set, in the record's order; each one left out
// keeps the record's start value.
struct Alignment {
  const char* direction = "";     // "Forward" or "Backward"
  std::int32_t firstDataset = 0;  // firstDatasetNum, of the scan's first motif
  std::int32_t secondDataset = 0;
  const char* flag = "";          // scanOrderFlag: "Y" for scan order, empty for swapped
  std::int64_t first = 0;         // firstMotifID, the motif listed first
  std::int64_t second = 0;
  TextRef firstName = {};         // firstMotifName, held by reference as in the record
  TextRef secondName = {};
  std::int32_t position = 0;
  std::int32_t overlap = 0;       // numOverlap
  double rawScore = 0.0;
  double key = 0.0;               // similarityScore, the ranking key
  const char* firstFormat = "";   // firstMatchingFormat: "Original Motif" or "Reverse Complement"
  const char* secondFormat = "";  // secondMatchingFormat
};
dataCombinedScore alignment(const Alignment& fields);
// The same for two input motifs, their names and dataset numbers taken from Datasets as the scans set
// them: the names in listing order, the dataset numbers in scan order (swapped when the flag is empty).
dataCombinedScore inputAlignment(Alignment fields);

// The words after "belongs to" in the reason why a file of `account` (user `uid`) is not trusted.
inline std::string untrustedOwner(const std::string& account, unsigned uid) {
  return account + " (user " + std::to_string(uid) +
         "), not to root, the running user, the program's owner or an account named in "
         "KORVELAN_TRUSTED_ACCOUNTS; to trust it, set KORVELAN_TRUSTED_ACCOUNTS=" +
         account + " (see docs/shared-machines.md, \"What the helper programs get\")";
}

// Every name a helper may find in its environment, written out here rather than read from the table
// the tests check: the user's variables that pass, what keeps R and Python from their default places,
// the run's own, and what a shell on the way adds.
inline std::set<std::string> namesAHelperMayGet() {
  // clang-format off
  return {"HOME", "PATH", "LD_LIBRARY_PATH", "USER", "LOGNAME", "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE",
          "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
          "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LOCPATH", "TZ", "PYTHONPATH",
          "PYTHONHOME", "PYTHONUSERBASE", "PYTHONNOUSERSITE", "R_LIBS", "R_LIBS_USER", "R_LIBS_SITE",
          "R_PROFILE", "R_PROFILE_USER", "R_ENVIRON", "R_ENVIRON_USER", "PHPRC", "PHP_INI_SCAN_DIR", "GS_LIB",
          "GS_FONTPATH", "FONTCONFIG_FILE", "FONTCONFIG_PATH", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
          "XDG_CACHE_HOME", "TMPDIR", "KORVELAN_LOGO_SOCKET", "KORVELAN_LOGO_WAITS", "KORVELAN_LOGO_CLIENT",
          "KORVELAN_LOGO_TRACE", "PWD", "SHLVL", "_"};
  // clang-format on
}

}  // namespace korvelan::testing
