#include "helpers/private_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/utilities.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"
#include "outputs/files.h"
#include "outputs/report_io.h"
#include "outputs/run_end.h"

namespace korvelan {

namespace {

// Copies the helper's finished output into the claimed file when it is whole: its size, or -1 when
// there is none (missing, empty, or not a plain file) or it is not whole (`result.notWhole` says
// why), with `result.copyError` set when the copy failed.
long long moveIn(const PrivateRunPlan& plan, int claim, PrivateRunResult& result) {
  const Descriptor made(runFolder().openForReading(plan.privateOutput));
  struct stat info {};
  if (!made || fstat(made.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return -1;
  // Tested on the very file that is copied, where it is taken.
  result.notWhole = plan.whyNotWhole(made.get(), static_cast<long long>(info.st_size));
  if (!result.notWhole.empty()) return -1;
  if (!copyBytes(made.get(), claim)) {
    result.copyError = errno != 0 ? errno : EIO;
    return -1;
  }
  return static_cast<long long>(info.st_size);
}

}  // namespace

std::string bytesAt(int file, long long offset, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n =
        pread(file, bytes.data() + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::string privateFolderTrouble(const std::string& folder, int error) {
  std::string text = "the run's private temporary folder";
  if (error == ENOSPC || error == EDQUOT || error == EFBIG)
    text += " " + folder + " (" + writeFailureCause(error, "") + ")";
  return text;
}

std::string copyTrouble(int error, const std::string& folder) {
  return error == EEXIST ? "another file was put under its name meanwhile" : writeFailureCause(error, folder);
}

void writeScriptFile(const std::string& path, const std::string& text, bool keep) {
  std::ofstream script;
  openReport(script, path, OpenMode::Create);
  script << text;
  if (!script.flush()) {
    const int error = errno;
    removeOwnOutput(path);  // a script cut short is never left for anyone to run
    errno = error;
  }
  if (keep)
    finishReport(script);
  else
    closeReport(script);
}

PrivateRunResult runPrivately(const PrivateRunPlan& plan) {
  PrivateRunResult result;
  // From here on an interrupt is handled below: the private files go with the run's temporary
  // folder, the claim and a script that is not kept go here.
  HelperStep step(plan.step);
  writeScriptFile(plan.keptScript, plan.keptText, plan.keepScript);
  const auto dropScript = [&] {
    if (!plan.keepScript) removeOwnOutput(plan.keptScript);
  };
  // The helper runs a copy of the script in the run's private folder, so that nobody who may write
  // in the result folder can put a script of their own under the name it is given. The copy and the
  // inputs go with what the step leaves there.
  const PrivateFolder& privateFolder = runFolder();
  if (!privateFolder || !privateFolder.write(plan.copyName, plan.copyText) ||
      (plan.writeInputs && !plan.writeInputs())) {
    result.privateError = errno != 0 ? errno : EIO;
    dropScript();
    step.finish();
    return result;
  }
  // The output's name is the run's before the helper runs: a name that is taken ends the run.
  const auto [folderPath, name] = splitPath(plan.output);
  const Descriptor folder(open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Descriptor claim(folder ? createOutputAt(folder.get(), folderPath, name) : -1);
  if (!claim) {
    const int error = errno;
    dropScript();
    failOutputFile(plan.output, error);
  }

  result.limit = limitForFile(plan.limitBase, plan.limitPerMiB, privateFolder.pathOf(plan.sizedBy));
  std::cout.flush();  // what the run printed so far comes before what the helper prints
  // The converter's homes (kRunSetVariables) are made for it, empty, for each command.
  if (plan.kind == HelperKind::Converter) mkdir(privateFolder.pathOf(kConverterHome).c_str(), 0700);
  result.shell = plan.runHelpers ? plan.runHelpers()
                                 : runShell(plan.command(privateFolder.pathOf(plan.copyName)),
                                            helperEnvironment(plan.kind), result.limit);
  result.ran = true;
  // Only the output of a helper that ended well: one stopped on the way, or one that failed, may
  // have left it cut short.
  if (result.shell.succeeded()) result.outputSize = moveIn(plan, claim.get(), result);
  if (!claim.close() && result.outputSize > 0) {
    result.copyError = errno;
    result.outputSize = -1;
  }
  // Whole: under its name now, unless another file took the name meanwhile.
  if (result.outputSize > 0 && !publishOutputAt(folder.get(), folderPath, name)) {
    result.copyError = errno;
    result.outputSize = -1;
  }
  if (result.outputSize <= 0) removeOwnOutputAt(folder.get(), folderPath, name);
  dropScript();
  step.finish();
  return result;
}

}  // namespace korvelan
