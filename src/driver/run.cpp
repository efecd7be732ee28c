#include "driver/run.h"

#include <omp.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/answers.h"
#include "core/collections.h"
#include "core/globals.h"
#include "core/report_files.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "driver/result_stages.h"
#include "helpers/helper_environment.h"
#include "helpers/interrupts.h"
#include "helpers/run_scope.h"
#include "helpers/start_failures.h"
#include "input/input.h"
#include "merge/merge.h"
#include "outputs/missing_outputs.h"
#include "outputs/report_io.h"
#include "outputs/run_end.h"
#include "outputs/run_files.h"
#include "reports/combined_motifs.h"
#include "reports/framing.h"
#include "reports/pdf.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"
#include "tree/tree.h"

namespace korvelan {

namespace {

// The result folder is never created, and without it no report can be written; the run would find
// that out only at its first report, after the scans. So it is said once the listing, the first file
// of the run, has been tried there. Standard output and the status stay those of that failure.
void noteMissingResultFolder() {
  struct stat info {};
  if (stat(outputPath.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return;
  // A file of the folder's name is no folder that is missing: it is in the way.
  std::string named = outputPath;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  const bool file = stat(named.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  std::cerr << "Warning: the result folder " << printableText(outputPath)
            << (file ? " is a file, not a folder, and the run does not replace it"
                     : " does not exist, and the run does not create it")
            << ": the reports go to \"result/\" in the input folder's answer (" << printableText(inputPath)
            << ") less its last seven characters (see \"The run folder\" in docs/outputs.md), so the run will "
               "end at its first report."
            << std::endl;
}

// Clock, process and the system's random source: two runs started in one second draw apart.
unsigned runSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::seed_seq::result_type device = 0;
  try {
    device = std::random_device{}();
  } catch (const std::exception&) {
    // No random source: clock and process still differ between runs.
  }
  std::seed_seq seq{static_cast<std::seed_seq::result_type>(now.tv_sec),
                    static_cast<std::seed_seq::result_type>(now.tv_nsec),
                    static_cast<std::seed_seq::result_type>(getpid()), device};
  unsigned seed = 0;
  seq.generate(&seed, &seed + 1);
  return seed;
}

// Where an interrupt outside a helper step finds the run, and what the run leaves then. Every report
// is made whole by its footer, which comes after the database step, and only then gets its name: until
// then it lies under its hidden name (report_io.h).
constexpr RunStage kReading{"reading the input", "nothing was written."};
constexpr RunStage kListing{"the input listing", "the unfinished listing is removed, and no report was written."};
constexpr RunStage kSummary{"the input summary", "the input listing is kept and no report was written."};
constexpr RunStage kLogos{"the logo stage",
                          "the input listing and the logo images drawn whole so far are kept; no report was written."};
constexpr RunStage kScans{"the scans", "the input listing is kept and no report was written."};
constexpr const char* kUnfinished =
    "the unfinished reports are removed; the files already whole (the input listing, logo images, tree files) "
    "are kept.";
constexpr RunStage kHeaders{"report writing", kUnfinished};
constexpr RunStage kSelection{"the selection and report writing", kUnfinished};
constexpr RunStage kTrees{"the tree step", kUnfinished};
constexpr RunStage kMerging{"merging", kUnfinished};
constexpr RunStage kDatabase{"the database step", kUnfinished};
constexpr RunStage kFooters{"report writing",
                            "the reports whose footer was written are whole and kept, the others removed."};
constexpr RunStage kConversion{"the PDF step",
                               "the text and HTML reports are whole; pages not yet converted have no PDF."};
constexpr RunStage kClosing{"the closing lines", "every report is whole."};

// Both trees are drawn before either tree section is written.
void drawTrees() {
  if (!treesWanted()) return;
  if (severalFiles()) getMotifClusterGlobal();
  if (typeAll()) getMotifCluster();
  if (!pagesWanted()) return;
  if (severalFiles() || typeAll()) writeMotifTreeGlobalHTMLOrPDF();  // with one file, its note
  if (typeAll()) writeMotifTreeHTMLOrPDF();
}

// Each combined-motif list the output type asks for: its groups merged, then its report written. With
// type "All" a list without groups is passed over; with "Global-Only" the one list is written anyway.
void combineMotifs() {
  if (!mergeWanted()) return;
  for (const CombinedList& list : kCombinedLists) {
    if (!list.everyType && !typeAll()) continue;
    const std::vector<bestMatchList>& groups = runState.*list.groups;
    if (groups.empty() && typeAll()) continue;
    for (const bestMatchList& group : groups)
      if (!group.empty()) mergeGroup(list, group);
    writeCombinedMotifs(list);
  }
}

bool loadChosenCollection() {
  const Collection* chosen = collectionOf(DBName);
  if (chosen == nullptr) return false;  // "N": no collection
  switch (chosen->family) {
    case CollectionFamily::Transfac: readTransfacDatabase(); break;
    case CollectionFamily::Jaspar: readJasparDatabase(); break;
    case CollectionFamily::Uniprobe: readUniprobeDatabase(); break;
  }
  return true;
}

void databaseStep(const OutsideSteps& steps) {
  if (!steps.loadCollection()) return;
  if (pagesWanted()) steps.drawCollectionLogos();
  if (typeAll()) {
    forwardScanDatabase();
    backwardScanDatabase();
    getMaxScoresDatabase();
    calculateSumScoresCompareDatabase();
    getDatabaseResultsList();
  }
  forwardScanDatabaseGlobal(topGlobalMatchingResults);
  backwardScanDatabaseGlobal(topGlobalMatchingResults);
  getMaxScoresDatabaseGlobal();
  calculateSumScoresCompareDatabaseGlobal(topGlobalMatchingResults);
  getDatabaseGlobalResultsList();
}

// The chosen reports' pages, in table order.
void convertPages(const OutsideSteps& steps, const std::vector<ReportId>& reports) {
  if (!pdfWanted()) return;
  for (ReportId report : reports)
    if (reportFile(report).form == ReportForm::Page) steps.convertPage(report);
}

}  // namespace

std::string makeJobID(bool claim) {
  const std::string stamp = getCurrDateTimeFormat();
  const std::string date = stamp.substr(0, stamp.find('_'));
  const std::string datePrefix = "J_" + date + "_";
  std::mt19937 generator(runSeed());
  int n = static_cast<int>(generator() % 9000) + 1000;
  // A number with any name in this folder, hidden or not (a live run's, a finished run's, or what an
  // ended run left that is not yet removed), moves on to the next one (9999 wraps to 1000), so the
  // search always ends and never picks a taken number while a free one exists. The claim itself
  // (claimJob) checks again, with the number's lock taken.
  const std::vector<bool> used = jobNumbersInUse(outputPath, datePrefix);
  std::string id;
  for (int attempt = 0; attempt < 9000; ++attempt) {
    id = datePrefix + numberToString(n) + "_";
    if (!used[static_cast<std::size_t>(n)] && (!claim || claimJob(outputPath, id) != JobClaim::Taken)) break;
    n = n == 9999 ? 1000 : n + 1;
  }
  return id;
}

void nameOutputs() {
  outputPath = toolRoot(inputPath) + "result/";
  // Helpers start in the run's private folder: an input folder typed relative to the working folder
  // (motifs/) would not lead them to the tool root.
  toolRootPath = fromWorkingDirectory(toolRoot(inputPath));
  // What this user's ended runs left here (hidden files, known by their unlocked locks) goes first.
  removeEndedRunLeftovers(outputPath);
  jobID = makeJobID(true);
  for (const ReportFile& report : reportFiles()) {
    std::string& name = reportName(report.id);
    name = jobID + name;
    reportPath(report.id) = outputPath + name;
  }
}

const OutsideSteps& realOutsideSteps() {
  static const OutsideSteps steps{.drawLogos = writeMotif,
                                  .loadCollection = loadChosenCollection,
                                  .drawCollectionLogos = writeDatabaseMotif,
                                  .convertPage = convertPageToPDF};
  return steps;
}

void runStages(const OutsideSteps& steps) {
  setRunStage(kReading);
  const double start = omp_get_wtime();
  std::cout << std::endl << "Reading input ..." << std::endl;
  readInput(FileNameType);
  if (Datasets.size() < 2) {
    std::cout << "Error: insufficient number of motifs." << std::endl;
    endRun(1);
  }
  setRunStage(kListing);
  writeMotifInput();
  setRunStage(kSummary);
  printFileNameTypeCount();
  std::cout << "Processing input ..." << std::endl;
  setRunStage(kLogos);
  if (pagesWanted()) steps.drawLogos();

  setRunStage(kScans);
  forwardScan();
  backwardScan();
  getMaxScores();
  calculateSumScoresCompare();

  setRunStage(kHeaders);
  const std::vector<ReportId> reports = chosenReports();
  for (ReportId report : reports) writeReportHeader(report);

  setRunStage(kSelection);
  getResultsList();
  setRunStage(kTrees);
  drawTrees();
  setRunStage(kMerging);
  combineMotifs();
  setRunStage(kDatabase);
  databaseStep(steps);

  const double stop = omp_get_wtime();
  wtime = stop - start;

  setRunStage(kFooters);
  for (ReportId report : reports) writeReportFooter(report);
  setRunStage(kConversion);
  convertPages(steps, reports);

  setRunStage(kClosing);
  std::cout << "Your output files have been saved in " << outputPath << std::endl;
  std::cout << std::endl;
  std::cout << "Runtime: " << wtime << " seconds." << std::endl;
}

int runSequence() {
  // The run's scope (its private folder, the helpers' environments, the interrupt handlers), for the
  // rest of the run.
  const RunScope scope;
  clearMissingOutputs();
  clearStarvedStart();
  {
    // The claim is made and known to the handler in one go: an interrupt between the two would leave
    // it behind. Holding the signals on this thread holds them for the process only while no other
    // thread exists, as in the program at this point (a test may already have an OpenMP team).
    const SignalsHeld held;
    nameOutputs();
  }
  noteMissingResultFolder();
  // Asked for, the run names the clone of the scan kernel it uses (results are the same with every one).
  if (const char* kernel = std::getenv(scanning::kScanKernelVariable))
    std::cerr << scanning::takeKernelFromEnvironment(kernel) << std::endl;
  try {
    runStages(realOutsideSteps());
  } catch (...) {
    // A run that cannot finish leaves nothing half-made: every hidden file it made goes, and its lock
    // last (also when memory has run out: the removal needs none).
    removeUnfinishedRunFiles();
    // An interrupt that came while the run was ending for another reason still gives its status.
    if (interruptSignal() != 0) throw RunEnded{128 + interruptSignal()};
    throw;
  }
  releaseRunLock();
  // Standard output is that of a complete run; the status and the last line of the error stream say
  // what it could not make.
  if (!outputsMissing()) return 0;
  std::cerr << missingOutputsLine() << std::endl;
  return kMissingOutputsStatus;
}

}  // namespace korvelan
