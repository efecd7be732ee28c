#include "system/private_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/utilities.h"
#include "system/files.h"
#include "system/helper_environment.h"
#include "system/private_folder.h"
#include "system/report_io.h"
#include "system/run_end.h"

namespace korvelan {

namespace {

// Copies the helper's finished output into the claimed file: its size, or -1 when there is none
// (missing, empty, or not a plain file), with `error` set when the copy failed.
long long moveIn(const std::string& privateOutput, int claim, int& error) {
  const Descriptor made(runFolder().open(privateOutput));
  struct stat info {};
  if (!made || fstat(made.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return -1;
  if (!copyBytes(made.get(), claim)) {
    error = errno != 0 ? errno : EIO;
    return -1;
  }
  return static_cast<long long>(info.st_size);
}

// Whether `name` in the folder still is the file open as `file` (nobody put another in its place).
bool stillNamed(int folder, const std::string& name, int file) {
  struct stat named {};
  struct stat held {};
  return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file, &held) == 0 &&
         sameInode(named, held);
}

}  // namespace

std::string copyTrouble(int error) {
  return error == EEXIST ? "another file was put under its name meanwhile" : std::strerror(error);
}

void writeScriptFile(const std::string& path, const std::string& text) {
  std::ofstream script;
  openReport(script, path, OpenMode::Create);
  script << text;
  if (!script.flush()) {
    const int error = errno;
    removeOwnOutput(path);  // a script cut short is never left for anyone to run
    errno = error;
  }
  closeReport(script);
}

PrivateRunResult runPrivately(const PrivateRunPlan& plan) {
  PrivateRunResult result;
  // From here on an interrupt is handled below: the private files go with the run's temporary
  // folder, the claim and a script that is not kept go here.
  HelperStep step(plan.step);
  writeScriptFile(plan.keptScript, plan.keptText);
  const auto dropScript = [&] {
    if (!plan.keepScript) removeOwnOutput(plan.keptScript);
  };
  // The helper runs a copy of the script in the run's private folder, so that nobody who may write
  // in the result folder can put a script of their own under the name it is given. The copy and the
  // inputs go with what the step leaves there.
  const PrivateFolder& privateFolder = runFolder();
  if (!privateFolder || !privateFolder.write(plan.copyName, plan.copyText) ||
      (plan.writeInputs && !plan.writeInputs())) {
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
  result.shell = runShell(plan.command(privateFolder.pathOf(plan.copyName)), result.limit);
  result.ran = true;
  // Only an output the helper finished: one stopped on the way may be cut short.
  if (!result.shell.timedOut && !result.shell.interrupted)
    result.outputSize = moveIn(plan.privateOutput, claim.get(), result.copyError);
  if (result.outputSize > 0 && !stillNamed(folder.get(), name, claim.get())) {
    result.copyError = EEXIST;
    result.outputSize = -1;
  }
  if (!claim.close() && result.outputSize > 0) {
    result.copyError = errno;
    result.outputSize = -1;
  }
  if (result.outputSize <= 0) removeOwnOutputAt(folder.get(), folderPath, name);
  dropScript();
  step.finish();
  return result;
}

}  // namespace korvelan
