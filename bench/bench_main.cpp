// `korvelan-bench`: measures the similarity scans, the ranking keys and the selection, and checks the
// scan kernel's records and the selection against the tests' oracle (the plain path of oracle/). The
// usage is kUsage below (`--help` prints it); what each printed field means is told once, in
// bench/README.md.
#include <omp.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench.h"
#include "core/answers.h"
#include "core/consensus.h"
#include "core/globals.h"
#include "input/input.h"
#include "outputs/run_end.h"
#include "oracle/comparison.h"
#include "oracle/dumps.h"
#include "oracle/kernel_scan.h"
#include "oracle/plain_path.h"
#include "scan/scan.h"
#include "scan/scan_kernel.h"

namespace korvelan::bench {
namespace {

// Settings read from the command line, holding their defaults until an option replaces them;
// randomCount stays -1 unless --random is given, which lets parse demand exactly one of --input
// and --random.
struct Options {
  std::vector<std::string> inputs;
  long randomCount = -1;
  unsigned long seed = 1;
  int threads = 1;
  double cutoff = 0.75;
  std::string database;
  bool reference = true;
  bool select = false;
  bool trees = false;
  std::string dumpDir;
  std::string writePath;
  int repeat = 1;
  scanning::Kernel kernel = scanning::Kernel::Automatic;
};

// Printed to standard output by --help and to standard error after every problem found in the
// arguments.
const char* const kUsage =
    "usage: korvelan-bench (--input FILE... | --random N [--seed S]) [--threads T] [--cutoff C]\n"
    "                      [--database FILE] [--no-reference] [--dump DIR] [--repeat R] [--select] [--trees]\n"
    "                      [--kernel plain|avx2|avx512]\n"
    "       korvelan-bench --random N [--seed S] --write FILE\n"
    "       korvelan-bench --logos ...\n"
    "       korvelan-bench --read FILE... [--repeat R]\n"
    "       korvelan-bench --help\n";

// Never returns: it ends the program with status 2, so parse can call it in the middle of a branch
// and carry on as if the value were good.
[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "korvelan-bench: " << problem << "\n" << kUsage;
  std::exit(2);
}

// The whole text must be a number: "12x" leaves end on 'x' and "" leaves it at the start, so both
// go to usage; the callers cast the result, so "--threads 2.7" becomes 2 threads.
double number(const std::string& option, const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0') usage("bad number for " + option + ": " + text);
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int j = 1; j < argc; ++j) {
    const std::string arg = argv[j];
    // Steps j past the value it returns, so the loop does not read the value again as an option;
    // an option given last, with nothing after it, ends in usage.
    auto value = [&]() -> const char* {
      if (j + 1 >= argc) usage(arg + " needs a value");
      return argv[++j];
    };
    if (arg == "--help") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--input") {
      // Takes each following argument until one that starts with "--": "--input a b --threads 4"
      // gives the files a and b, and a second --input adds to the first.
      while (j + 1 < argc && std::string(argv[j + 1]).rfind("--", 0) != 0)
        options.inputs.push_back(argv[++j]);
      if (options.inputs.empty()) usage("--input needs at least one file");
    } else if (arg == "--random") {
      options.randomCount = static_cast<long>(number(arg, value()));
    } else if (arg == "--seed") {
      options.seed = static_cast<unsigned long>(number(arg, value()));
    } else if (arg == "--threads") {
      options.threads = static_cast<int>(number(arg, value()));
    } else if (arg == "--cutoff") {
      options.cutoff = number(arg, value());
    } else if (arg == "--database") {
      options.database = value();
    } else if (arg == "--repeat") {
      options.repeat = static_cast<int>(number(arg, value()));
    } else if (arg == "--kernel") {
      const std::string name = value();
      bool known = false;
      // The asked name is compared with the printed name of each of the three clones; Automatic is
      // not in the list, so it cannot be asked for by name.
      for (const scanning::Kernel k :
           {scanning::Kernel::Plain, scanning::Kernel::Avx2, scanning::Kernel::Avx512})
        if (name == scanning::kernelName(k)) options.kernel = k, known = true;
      if (!known) usage("--kernel takes plain, avx2 or avx512");
      if (!scanning::kernelAvailable(options.kernel))
        usage("this processor does not run the " + name + " kernel");
    } else if (arg == "--select") {
      options.select = true;
    } else if (arg == "--trees") {
      options.trees = true;
    } else if (arg == "--no-reference") {
      options.reference = false;
    } else if (arg == "--dump") {
      options.dumpDir = value();
    } else if (arg == "--write") {
      options.writePath = value();
    } else {
      usage("unknown argument " + arg);
    }
  }
  // Holds when both are missing or both are given: with neither, inputs.empty() is true and
  // randomCount < 0 is true, so the two sides match.
  if (options.inputs.empty() == (options.randomCount < 0)) usage("give either --input or --random");
  if (options.threads < 1) usage("--threads must be at least 1");
  if (options.repeat < 1) usage("--repeat must be at least 1");
  if (options.select && !options.database.empty()) usage("--select measures the dataset selection only");
  if (!options.writePath.empty() && options.randomCount < 0) usage("--write needs --random");
  if (!options.dumpDir.empty() && !std::filesystem::is_directory(options.dumpDir))
    usage("--dump needs an existing folder: " + options.dumpDir);
  return options;
}

// Random motifs of 6 to 20 positions, each row scaled to sum 1, all in dataset 1.
std::vector<data> randomMotifs(long count, unsigned long seed) {
  // The same seed always gives the same motifs. Each row takes four draws in [0, 1) and divides
  // them by their sum, so a draw of 0.2, 0.3, 0.1, 0.4 stays as it is and 0.5, 0.5, 0.5, 0.5
  // becomes 0.25 each.
  std::mt19937_64 generator(seed);
  std::uniform_int_distribution<int> lengths(6, 20);
  std::uniform_real_distribution<double> values(0.0, 1.0);
  std::vector<data> motifs;
  for (long j = 0; j < count; ++j) {
    data motif;
    motif.motifID = j + 1;
    motif.motifName = "random" + std::to_string(j + 1);
    motif.datasetNum = 1;
    motif.motifNumInFile = j + 1;
    const int length = lengths(generator);
    for (int r = 0; r < length; ++r) {
      std::vector<double> row(4);
      double sum = 0.0;
      for (double& v : row) sum += (v = values(generator));
      for (double& v : row) v /= sum;
      motif.matrix.push_back(row);
    }
    motif.revCompMatrix = getRevCompMotif(motif.matrix);
    motif.consensus = getConsensusString(motif.matrix);
    motif.revCompConsensus = getConsensusString(motif.revCompMatrix);
    motifs.push_back(std::move(motif));
  }
  return motifs;
}

// Each path becomes its own dataset, numbered from 1 in the order the paths were given, and every
// one is read as file type 2.
void readInputFiles(const std::vector<std::string>& paths) {
  inputPath = "";
  FileNameType.clear();
  for (std::size_t j = 0; j < paths.size(); ++j) {
    fileNameAndType file;
    file.fileName = paths[j];
    file.fileType = 2;
    file.datasetNum = static_cast<std::int32_t>(j + 1);
    FileNameType.push_back(file);
  }
  readInput(FileNameType);
}

// The motifs as a JASPAR file (one block per motif, each row of the four bases its values times 1000),
// for whole runs through the dialogue.
void writeMotifFile(const std::string& path) {
  // Values are written with three decimals, so a share of 0.25 becomes 250.000; the stream is
  // checked only once, after every motif, so a write that fails part of the way throws after
  // leaving a partial file.
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  out << std::fixed << std::setprecision(3);
  for (const data& motif : Datasets) {
    out << ">RND" << motif.motifID << "\t" << motif.motifName << "\n";
    for (int base = 0; base < 4; ++base) {
      out << "ACGT"[base] << "  [";
      for (const auto& row : motif.matrix) out << ' ' << row[static_cast<std::size_t>(base)] * 1000.0;
      out << " ]\n";
    }
    out << "\n";
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

// ru_maxrss is the peak of the whole process so far, in kilobytes on Linux; a later call therefore
// also holds every earlier stage's peak.
double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// How the clone in use was chosen: asked for (--kernel), the fastest measured on this processor, or
// the widest it runs.
const char* kernelChosen(const Options& options) {
  // With Automatic the choice is worked out again from this processor and from whether the two
  // wider clones run, only to label how it was made.
  if (options.kernel != scanning::Kernel::Automatic) return "asked";
  const scanning::KernelChoice choice =
      scanning::fastestKernel(scanning::thisProcessor(), scanning::kernelAvailable(scanning::Kernel::Avx2),
                              scanning::kernelAvailable(scanning::Kernel::Avx512));
  return choice.measured ? "measured" : "widest";
}

// --dump: the plain path's records and, beside them, the kernel's, keyed alike, every score in %a.
void dumpBoth(const std::string& folder, const std::vector<dataCombinedScore>& plain,
              const oracle::KernelScan& kernel, bool database) {
  // The list writers write under outputPath, so it is pointed at the dump folder, and a missing
  // trailing slash is added so the folder and the file names join.
  outputPath = folder;
  if (outputPath.back() != '/') outputPath += '/';
  if (database)
    writeCombinedScoreDatabaseList(plain, ScoreDigits::Exact);
  else
    writeCombinedScoreList(plain, ScoreDigits::Exact);
  RecordDump dump(database, ScoreDigits::Exact, "Kernel");
  // The callback returns true to go on, so every one of the kernel's records reaches the dump.
  kernel.forEachRecord([&](const dataCombinedScore& r) {
    dump.add(r);
    return true;
  });
}

// Where the run's selection first differs from the plain path's: the best-match lists (and the
// other-file lists), or with --select everything result selection leaves.
std::string selectionDifference(const Options& options, bool database, const oracle::SelectionOutcome& outcome,
                                const selectedMatches& plain) {
  std::string difference;
  if (database) {
    difference = oracle::firstDifference(databaseMatches.bestMatches, plain.bestMatches);
  } else if (options.select) {
    // The plain selection prints console lines of its own; they are caught here and the stream is
    // put back before the comparison.
    std::ostringstream console;  // the selection's empty console lines
    std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
    const oracle::SelectionOutcome plainOutcome = oracle::selectAndCapture(plain);
    std::cout.rdbuf(saved);
    difference = oracle::firstDifference(outcome, plainOutcome);
  } else {
    difference = oracle::firstDifference(datasetMatches.bestMatches, plain.bestMatches);
    if (difference.empty())
      difference = oracle::firstDifference(datasetMatches.otherFileMatches, plain.otherFileMatches);
  }
  // Empty when nothing differs; otherwise the first difference, marked as coming from the
  // selection.
  return difference.empty() ? "" : "selection: " + difference;
}

int runScanBenchmark(int argc, char** argv) {
  // The globals are reset before anything is set, and the kernel is chosen before any scan runs.
  const Options options = parse(argc, argv);
  resetGlobals();
  numThread = options.threads;
  omp_set_num_threads(options.threads);
  scanning::chooseKernel(options.kernel);
  simCutoff = options.cutoff;
  numTopMotif = 10;
  numBestMatches = 10;

  if (options.randomCount >= 0) {
    Datasets = randomMotifs(options.randomCount, options.seed);
    // With --write the random motifs are saved as a file and nothing is measured.
    if (!options.writePath.empty()) {
      writeMotifFile(options.writePath);
      return 0;
    }
  } else {
    readInputFiles(options.inputs);
  }
  // Random motifs all sit in dataset 1, so they count as one file.
  numFile = options.randomCount >= 0 ? 1 : static_cast<std::int32_t>(options.inputs.size());
  motifCluster = options.trees ? "Y" : "N";
  combinedMotifFlag = "Y";
  outputFileType = "All";
  outputFileFormat = "none";  // selects every list, writes no report
  const bool database = !options.database.empty();
  if (database) {
    readCollectionFile(options.database);
  }

  // The measured stages, as a run calls them; with --repeat the fastest pass counts.
  double seconds = 0.0, scanSeconds = 0.0, keySeconds = 0.0;
  scanning::ScanTotals forward, backward;
  scanning::ScanTimes parts;  // of the fastest pass's scan
  scanning::KeyStepReport keyStep;
  // Each pass empties the score lists and the matches so that passes do not pile up. The fastest
  // pass is picked by its total, and its scan and key times and the forward scan's parts are all
  // kept from that one pass, not the smallest of each.
  for (int pass = 0; pass < options.repeat; ++pass) {
    maxScoresList.clear();
    maxScoresDatabaseList.clear();
    datasetMatches = {};
    databaseMatches = {};
    const double started = omp_get_wtime();
    forward = database ? forwardScanDatabase() : forwardScan();
    backward = database ? backwardScanDatabase() : backwardScan();
    const double scanned = omp_get_wtime();
    if (database)
      getMaxScoresDatabase(), keyStep = calculateSumScoresCompareDatabase();
    else
      getMaxScores(), keyStep = calculateSumScoresCompare();
    const double finished = omp_get_wtime();
    if (pass == 0 || finished - started < seconds) {
      seconds = finished - started, scanSeconds = scanned - started, keySeconds = finished - scanned;
      parts = forward.times;
    }
  }
  double selectSeconds = 0.0;
  oracle::SelectionOutcome outcome;
  std::ostringstream console;  // the selection's empty console lines
  // The stream is redirected even without --select, and selectSeconds then stays 0.
  std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
  if (options.select) {
    const double started = omp_get_wtime();
    outcome = oracle::selectAndCapture(datasetMatches);
    selectSeconds = omp_get_wtime() - started;
  }
  std::cout.rdbuf(saved);
  const double peak = peakRssMb();

  std::ostringstream line;
  line << "scan=" << (database ? "database" : "dataset") << " motifs=" << Datasets.size();
  if (database) line << " database_motifs=" << DatabaseDatasets.size();
  // Both directions' positions, times 16: 100 forward and 100 backward positions print cells=3200.
  line << " pairs=" << forward.pairs << " cells=" << (forward.positions + backward.positions) * 16
       << " records=" << forward.kept + backward.kept << " threads=" << options.threads
       << " kernel=" << scanning::kernelName(scanning::kernelInUse()) << " kernel_chosen=" << kernelChosen(options)
       << " cutoff=" << options.cutoff
       << " seconds=" << seconds << " scan_seconds=" << scanSeconds << " scan_build=" << parts.build
       << " scan_cells=" << parts.cells << " scan_epilogue=" << parts.epilogue << " scan_sink=" << parts.sink
       << " key_seconds=" << keySeconds << " peak_rss_mb=" << static_cast<long>(peak);
  // Prints "all" when the key step scanned every motif again, otherwise how many it scanned again.
  line << " scanned_again="
       << (keyStep.scannedAll ? std::string("all") : std::to_string(keyStep.motifsScannedAgain));
  if (options.select)
    line << " select_seconds=" << selectSeconds << " total_seconds=" << seconds + selectSeconds
         << " top_global=" << outcome.topGlobal.size()
         << " best_match_lists=" << outcome.topBestMatches.size();
  std::cout << line.str() << std::endl;

  // The plain path on the same motifs: every record, keys, then grouping and stable sorts; then the
  // kernel's records against its records one by one, and the selections.
  if (options.reference || !options.dumpDir.empty()) {
    const auto listA = scanning::refsOf(Datasets);
    // In a dataset scan the motifs are compared with themselves, so both lists are the same.
    const auto listB = database ? scanning::refsOf(DatabaseDatasets) : listA;
    const double refStarted = omp_get_wtime();
    std::vector<dataCombinedScore> records = oracle::scanRecords(listA, listB, !database, options.threads);
    oracle::setKeys(records, Datasets.size(), database);
    const selectedMatches plain =
        oracle::selectFromRecords(records, Datasets.size(), database, numBestMatches,
                                  !database && severalFiles(), !database && treesWanted());
    const double refSeconds = omp_get_wtime() - refStarted;
    oracle::KernelScan kernel = oracle::scanWithKernel(listA, listB, !database);
    kernel.setKeys(Datasets.size(), database);
    if (!options.dumpDir.empty()) dumpBoth(options.dumpDir, records, kernel, database);
    std::string difference;
    // The checks go in order, record count, then record by record, then the selection, and each
    // one runs only while nothing has been found, so a single first difference is reported.
    if (records.size() != static_cast<std::size_t>(forward.kept + backward.kept))
      difference = "record count " + std::to_string(forward.kept + backward.kept) + " vs " +
                   std::to_string(records.size());
    if (difference.empty()) difference = oracle::firstDifference(kernel, records);
    if (!difference.empty()) difference = "records: " + difference;
    // Swapping with an empty vector gives the records' memory back before the selections are
    // compared.
    std::vector<dataCombinedScore>().swap(records);
    if (difference.empty()) difference = selectionDifference(options, database, outcome, plain);
    std::cout << "reference_seconds=" << refSeconds
              << " reference_peak_rss_mb=" << static_cast<long>(peakRssMb())
              << " identical=" << (difference.empty() ? "yes" : "no (" + difference + ")") << std::endl;
    // Status 1 when anything differs, so a script can tell a mismatch from a match by the exit
    // code alone.
    if (!difference.empty()) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace korvelan::bench

int main(int argc, char** argv) {
  try {
    // Only the first argument picks the mode: --logos given anywhere else reaches parse and is
    // rejected as an unknown argument.
    if (argc > 1 && std::string(argv[1]) == "--logos") return korvelan::bench::runLogoBenchmark(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--read") return korvelan::bench::runReadBenchmark(argc, argv);
    return korvelan::bench::runScanBenchmark(argc, argv);
  } catch (const korvelan::RunEnded& ended) {
    std::cout.flush();
    return ended.status;
  } catch (const std::exception& error) {
    std::cerr << "korvelan-bench: " << error.what() << "\n";
    return 1;
  }
}
