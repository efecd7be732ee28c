// Motif logos. For each motif the matrix goes into a small input file in a private folder of the
// batch, the logo program draws it twice through the shell (as read, and with its reverse-complement
// option), and the input file is removed once both images are done. The program creates each image
// itself in the image folder, which it holds open, and hands it to the logo command as its standard
// output: the command never opens a path in the result folder. Motifs are drawn in parallel on the
// run's thread team; the drawing returns only when every image of the batch is finished.
#include "reports/logos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/answers.h"
#include "core/globals.h"
#include "core/parallel.h"
#include "core/utilities.h"
#include "helpers/helper_environment.h"
#include "helpers/interrupts.h"
#include "helpers/job_limits.h"
#include "helpers/memory_kills.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "helpers/trust.h"
#include "outputs/durable_names.h"
#include "outputs/files.h"
#include "outputs/missing_outputs.h"
#include "outputs/report_io.h"
#include "outputs/run_end.h"
#include "reports/framing.h"
#include "reports/logo_renderer.h"

namespace korvelan {

namespace {

// The logo program's options, before and after the one the reverse-complement logo adds.
constexpr const char* kOptionsBefore =
    " --format jpeg --sequence-type dna --units bits --composition none --first-index 1 ";
constexpr const char* kRevCompOption = "--revcomp ";
constexpr const char* kOptionsAfter =
    "--size medium --stacks-per-line 80 --show-xaxis YES --show-yaxis YES --ticmarks 1.0 --errorbars NO "
    "--stack-width 20 --resolution 96 --scale-width yes --color-scheme classic --color green A 'Adenine' "
    "--color blue C 'Cytosine' --color orange G 'Guanine' --color red T 'Thymine' < ";

// The programs the logo wrapper runs by name.
constexpr const char* kLogoPrograms[] = {"weblogo", "gs"};

// The logo folder's name after the job identifier, and a logo's name after its motif's number.
constexpr const char* kImageFolder = "image";
const char* imageSuffix(bool revComp) {
  return revComp ? "RevComp.jpeg" : ".jpeg";
}

// After this many logo commands of a run were stopped at their time limit (fewer when fewer threads
// draw), the run starts no more: a logo program that hangs would otherwise cost the limit for each of
// its images. As many threads as give up the logos each wait out one limit side by side, so a
// program that hangs holds the run about one limit at any thread count.
constexpr std::int32_t kStoppedCommandsBeforeGivingUp = 3;

// What one drawing thread takes in memory, measured: a renderer worker with its resident Ghostscript
// about 36 MB, the renderer's library and the run itself about 110 MB more for the first; a command
// that draws on its own (no renderer) loads both itself. The logo threads are as many as the job's
// memory holds at this much each, like the converters.
constexpr long long kLogoThreadBytes = 64LL << 20;
constexpr const char* kOneLogoThread = "one logo drawing";

enum class ImageOutcome { Drawn, Failed, NotStarted };

struct LogoJob {
  std::string inputFile;    // in the batch's private folder
  std::string plainImage;   // names in the image folder
  std::string revCompImage;
  ImageOutcome plain = ImageOutcome::NotStarted;
  ImageOutcome revComp = ImageOutcome::NotStarted;
};

// One batch of logos: the run's image folder, held open while the batch draws into it, and the number
// of stopped commands after which the run gives up its logos.
struct LogoBatch {
  std::string folderPath;
  int folder;
  std::int32_t giveUpAfter;
  const MemoryKillWatch* kills;  // the job's out-of-memory kills since the batch began
};

long long memoryKills(const LogoBatch& batch) {
  return batch.kills->killsSince();
}

std::atomic_ref<std::int32_t> stoppedCommands() {
  return std::atomic_ref<std::int32_t>(runState.logoCommandsStopped);
}

// Past as many of the kernel's kills for want of memory, at any thread count, the run starts no more
// logo commands either: each kill costs a drawing, and the command whose renderer worker was killed
// draws on its own, which takes more memory still.
bool killedTooOften(const LogoBatch& batch) {
  return memoryKills(batch) >= kStoppedCommandsBeforeGivingUp;
}

bool logosGivenUp(const LogoBatch& batch) {
  return stoppedCommands().load() >= batch.giveUpAfter || killedTooOften(batch);
}

// Why no logo command may run, naming the file, or "": each file of the logo tool must be one that
// may be run (whyNotRunnable).
std::string logoToolRefused() {
  for (const char* file : kLogoToolFiles) {
    const std::string path = toolRootPath + file;
    if (const std::string why = whyNotRunnable(path); !why.empty()) return path + " is not run (" + why + ")";
  }
  return "";
}

// The logo input file: a header line, then per row its 1-based position and its values, each followed
// by a blank, in a stream of its own (default number format). False when it could not be written.
bool writeLogoInput(const PrivateFolder& folder, const std::string& name, const motifMatrix& matrix) {
  std::ostringstream text;
  text << "PO A C G T \n";
  for (std::size_t row = 0; row < matrix.size(); ++row) {
    text << row + 1 << ' ';
    for (double value : matrix[row]) text << value << ' ';
    text << '\n';
  }
  return folder.write(name, text.str());
}

// An image counts as drawn when its command ended well in time and left a non-empty file. Any other
// image goes: a failed or stopped command may have left part of one, which a page would show broken.
// A name already taken in the image folder (a link planted there, say) is left alone and counts as
// failed: nothing is written through it. The command runs with the batch's `environment`
// (LogoRenderer::environment).
ImageOutcome drawImage(const LogoBatch& batch, const HelperEnvironment& environment,
                       const std::string& inputFile, const std::string& image, bool revComp) {
  if (logosGivenUp(batch) || interruptSignal() != 0) return ImageOutcome::NotStarted;  // nothing more after Ctrl-C
  Descriptor file(createOutputAt(batch.folder, batch.folderPath, image));
  if (!file) return ImageOutcome::Failed;
  const ShellResult drawn = runShell(logoCommand(inputFile, revComp), environment, logoTimeLimit, file.get());
  // The command that gives up the run's logos stops the ones still running too: a logo program that
  // hangs holds the run one time limit, not one for each thread that had started another command.
  if (drawn.timedOut && stoppedCommands().fetch_add(1) + 1 == batch.giveUpAfter) stopStepHelpers();
  if (!drawn.succeeded() && killedTooOften(batch)) stopStepHelpers();
  struct stat info {};
  const bool written = fstat(file.get(), &info) == 0 && info.st_size > 0;
  // Drawn whole: it gets its name with the batch's others (publishDrawn).
  if (file.close() && drawn.succeeded() && written) return ImageOutcome::Drawn;
  removeOwnOutputAt(batch.folder, batch.folderPath, image);
  return ImageOutcome::Failed;
}

// Puts the batch's drawn images under their names, which pages may show: their data reaches the disk
// first, in one sync for the whole batch (one for each image cost the HTML run of the six taxon files
// about a tenth of its time on a shared disk), and the folder's entries after the renames. An image
// whose name was taken meanwhile, or a batch whose sync failed, counts as not drawn.
void publishDrawn(const LogoBatch& batch, std::vector<LogoJob>& jobs) {
  const bool synced = syncBatch(batch.folder);
  for (LogoJob& job : jobs) {
    for (auto [outcome, image] : {std::pair{&job.plain, &job.plainImage}, std::pair{&job.revComp, &job.revCompImage}}) {
      if (*outcome != ImageOutcome::Drawn) continue;
      if (synced && publishOutputAt(batch.folder, batch.folderPath, *image, true)) continue;
      removeOwnOutputAt(batch.folder, batch.folderPath, *image);
      *outcome = ImageOutcome::Failed;
    }
  }
  syncFolder(batch.folder);
}

// The reports stay sound without their pictures, so images that could not be drawn only earn one
// warning, on the error stream. `notTriedBecause` says why the images not tried were not.
void warnAboutMissingImages(const std::vector<LogoJob>& jobs, const std::string& folder,
                            const std::string& notTriedBecause, const std::string& memoryCause) {
  std::size_t missing = 0;
  std::size_t notStarted = 0;
  for (const LogoJob& job : jobs) {
    for (ImageOutcome outcome : {job.plain, job.revComp}) {
      missing += outcome != ImageOutcome::Drawn ? 1 : 0;
      notStarted += outcome == ImageOutcome::NotStarted ? 1 : 0;
    }
  }
  if (missing == 0) return;
  const std::string kFailed =
      memoryCause.empty() ? "the logo program failed, ran too long or wrote nothing" : memoryCause;
  std::cout.flush();
  std::cerr << "Warning: " << missing << " of " << 2 * jobs.size() << " logo images could not be drawn in "
            << folder;
  std::string why;
  if (notStarted == 0) {
    why = kFailed;
    std::cerr << " (" << kFailed << ")." << std::endl;
  } else {
    why = std::to_string(notStarted) + " not tried, since " + notTriedBecause;
    std::cerr << ": " << notStarted << " were not tried, since " << notTriedBecause;
    if (missing > notStarted) {
      std::cerr << "; " << missing - notStarted << " because " << kFailed;
      why += "; " + std::to_string(missing - notStarted) + " because " + kFailed;
    }
    std::cerr << "." << std::endl;
  }
  noteMissingOutputs(MissingKind::LogoImage, static_cast<long long>(missing), "in " + folder, why);
  if (missing == notStarted || !memoryCause.empty()) return;
  // A logo program the helpers could not find may lie in a folder their search path left out.
  for (const char* program : kLogoPrograms)
    if (const std::string where = whereLeftOut(program); !where.empty())
      std::cerr << program << " was not found on the helpers' command search path" << where << "." << std::endl;
}

// Draws both logos of every motif, when pages are wanted. The input files are written here on the
// calling thread, so a file that cannot be written ends the run: the motifs before it are still drawn
// first. Every input file goes with the batch's private folder, whatever became of its drawing. The
// motifs are drawn on `threads` threads.
void drawLogos(char prefix, const std::vector<data>& motifs, int threads) {
  if (!pagesWanted() || motifs.empty()) return;
  // From here on an interrupt is handled below: the renderer stops, its folder and the logo input
  // files go, and no command starts any more.
  HelperStep step("the logo stage");
  // The folder must be the run's own (made now, or earlier in this run), and it stays open: each
  // image is made in it, never through a link, wherever the folder is moved meanwhile.
  const std::string folderPath = outputPath + jobID + kImageFolder;
  const Descriptor folder(openOutputFolder(folderPath));
  if (!folder) failOutputFile(folderPath, errno);
  // No more threads draw than the job's memory holds (or the processors, or the threads answered).
  threads = helpersAtOnce(readJobLimits(), threads, kLogoThreadBytes);
  const MemoryKillWatch kills;
  const LogoBatch batch{folderPath, folder.get(), std::min(kStoppedCommandsBeforeGivingUp, threads), &kills};
  const std::string refused = logoToolRefused();
  std::optional<PrivateFolder> inputs;
  if (refused.empty()) inputs.emplace("korvelan-logo-input-");

  std::vector<LogoJob> jobs;
  std::string unwritten;
  int writeError = 0;
  jobs.reserve(motifs.size());
  for (const data& motif : motifs) {
    const std::string name = jobID + prefix + std::to_string(motif.motifID);
    const std::string input = inputs ? inputs->pathOf(name + ".txt") : "";
    if (inputs && (!*inputs || !writeLogoInput(*inputs, name + ".txt", motif.matrix))) {
      writeError = errno;
      unwritten = !*inputs ? "a private folder for the logo input files" : input;
      break;
    }
    jobs.push_back(LogoJob{input, name + imageSuffix(false), name + imageSuffix(true)});
  }

  std::cout.flush();
  std::fflush(stdout);
  RegionGuard guard;
  if (refused.empty()) {
    // The batch's commands draw in one loaded renderer, a worker for each thread, unless none will start.
    const long count = static_cast<long>(jobs.size());
    const LogoRenderer renderer(!jobs.empty() && !logosGivenUp(batch), static_cast<int>(std::min<long>(count, threads)));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (long i = 0; i < count; ++i) {
      LogoJob& job = jobs[static_cast<std::size_t>(i)];
      guard.run([&] {
        job.plain = drawImage(batch, renderer.environment(), job.inputFile, job.plainImage, false);
        job.revComp = drawImage(batch, renderer.environment(), job.inputFile, job.revCompImage, true);
      });
      unlink(job.inputFile.c_str());
    }
  }
  publishDrawn(batch, jobs);
  step.finish();
  guard.rethrow();
  if (!unwritten.empty()) failOutputFile(unwritten, writeError);
  const std::string stopped = batch.giveUpAfter == 1 ? "a logo command had been stopped"
                                                     : std::to_string(batch.giveUpAfter) + " logo commands had been stopped";
  // Drawings that failed while the kernel killed the batch's helpers were killed for want of memory.
  const long long killed = memoryKills(batch);
  const std::string memoryCause =
      killed > 0 ? "the logo helpers were " + killedForMemoryText(killed, kOneLogoThread, kLogoThreadBytes) : "";
  warnAboutMissingImages(jobs, folderPath + "/",
                         !refused.empty()                    ? refused
                         : killedTooOften(batch) ? "the kernel had killed " + std::to_string(killed) +
                                           " of the run's helpers for want of memory, and no more are started "
                                           "in this run"
                                                              : stopped + " at their time limit of " +
                                                                    secondsText(logoTimeLimit) +
                                                                    " and no more are started in this run",
                         memoryCause);
}

}  // namespace

std::string logoCommand(const std::string& inputFile, bool revComp) {
  return "exec " + shellWord(toolRootPath + kLogoWrapper) + kOptionsBefore +
         (revComp ? kRevCompOption : "") + kOptionsAfter + shellWord(inputFile);
}

std::string logoImageTag(char prefix, std::int64_t number, bool revComp) {
  const std::string id = htmlEscape(jobID);
  const std::string n = std::to_string(number);
  return "<img src = '" + id + kImageFolder + "/" + id + prefix + n + imageSuffix(revComp) + "'" +
         (revComp ? "name = 'ImageRevComp" : "name = 'Image") + n +
         "' align = 'left' width = '350' height = '100' border = '0'> ";
}

void writeMotif() { drawLogos('M', Datasets, std::max(numThread, 1)); }
void writeDatabaseMotif() { drawLogos('D', DatabaseDatasets, std::max(numThread, 1)); }

}  // namespace korvelan
