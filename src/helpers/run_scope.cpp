#include "helpers/run_scope.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "core/utilities.h"
#include "helpers/helper_output.h"
#include "helpers/interrupts.h"
#include "helpers/private_folder.h"
#include "helpers/start_failures.h"
#include "helpers/trust.h"
#include "helpers/trusted_values.h"
#include "outputs/files.h"

namespace korvelan {

namespace {

// What the scope built, for each kind of helper (HelperKind's order), the notes its first helper
// step says, and whether a scope lives.
bool built = false;
HelperEnvironment builtEnvironments[2];
std::vector<std::string> pendingNotes;
struct sigaction savedFileSizeAction;

void setOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

SavedVariable::SavedVariable(const char* name) : name_(name) {
  if (const char* value = std::getenv(name)) saved_ = value;
}

SavedVariable::~SavedVariable() {
  setOrUnset(name_, saved_);
}

HelperEnvironment helperEnvironment(HelperKind kind, const GivenVariables& given) {
  if (!built) return buildHelperEnvironment(processEnvironment(), "", kind, given);
  HelperEnvironment environment = builtEnvironments[static_cast<int>(kind)];
  setRunsOwn(environment, runFolder().path(), given);
  return environment;
}

std::string whereLeftOut(const std::string& program) {
  const HelperEnvironment environment = helperEnvironment(HelperKind::Tool);
  for (const std::string& folder : entriesOf(environment.value("PATH").value_or("")))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return "";
  for (const auto& [folder, why] : environment.droppedSearchFolders) {
    const std::string path = folder + "/" + program;
    if (access(path.c_str(), X_OK) == 0)
      return ": it is in " + visible(folder) + ", which the helpers' command search path leaves out (" + why + ")";
  }
  return "";
}

RunScope::RunScope() {
  std::string passedOver;
  temporaryBase(&passedOver);
  PrivateFolder folder("korvelan-", 4095);
  if (!passedOver.empty()) {
    std::cout.flush();
    std::cerr << "Note: TMPDIR " << passedOver << "; the run's private folder is made in /tmp instead."
              << std::endl;
  }
  const std::string folderPath = folder.path();
  if (folder) {
    // Helpers run in the folder and keep their temporary files there: nothing another user put in
    // the working folder or TMPDIR reaches them.
    setenv("TMPDIR", folderPath.c_str(), 1);
    setRunFolder(std::move(folder));
    // What runs killed beyond catching (SIGKILL, the kernel out of memory) left beside it goes now.
    removeEndedRunFolders(splitPath(folderPath).folder);
  }

  // The helpers' environments, built from nothing: each variable they need, as much of it as nobody
  // else can change, one value per name whatever the process holds.
  const std::vector<std::string> inherited = processEnvironment();
  for (const HelperKind kind : {HelperKind::Tool, HelperKind::Converter})
    builtEnvironments[static_cast<int>(kind)] = buildHelperEnvironment(inherited, folderPath, kind);
  // What the tool's environment leaves out is what any helper's does: the converter's differs only in
  // the homes the run made for it.
  pendingNotes = builtEnvironments[static_cast<int>(HelperKind::Tool)].notes;
  for (const std::string& account : trustedOwners().unknownAccounts)
    pendingNotes.push_back("Note: " + std::string(kTrustedAccountsVariable) + " names " + visible(account) +
                           ", which is no account here; it is not trusted.");
  built = true;

  // A file grown past `ulimit -f` fails its write (EFBIG), which ends the run with the output failure
  // naming the file, rather than the signal killing the run without a word.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &savedFileSizeAction);
  catchInterrupts(runFolder().path());
}

RunScope::~RunScope() {
  // The folder goes while the handlers still stand: a signal meanwhile ends the run through them.
  // Nothing here may need memory: the run may have ended for want of it.
  const std::string& folderPath = runFolder().path();
  if (!folderPath.empty() && !removeFolder(folderPath.c_str())) {
    // Folders deeper than the removal without memory goes take the recursive removal, which needs
    // memory: out of memory, they stay.
    try {
      std::error_code ignored;
      std::filesystem::remove_all(folderPath, ignored);
    } catch (...) {
    }
  }
  releaseInterrupts();
  setRunFolder(PrivateFolder());
  sigaction(SIGXFSZ, &savedFileSizeAction, nullptr);
  built = false;
  for (HelperEnvironment& environment : builtEnvironments) environment = HelperEnvironment();
  pendingNotes.clear();
}

HelperStep::HelperStep(const char* name) : name_(name) {
  helperStepBegins();
  if (!pendingNotes.empty()) {
    std::cout.flush();
    for (const std::string& note : pendingNotes) std::cerr << note << '\n';
    std::cerr.flush();
    pendingNotes.clear();
  }
  startCountingHelperLines();
}

HelperStep::~HelperStep() {
  close();
}

void HelperStep::close() {
  if (!open_) return;
  open_ = false;
  sayCountedHelperLines(name_);
  if (const PrivateFolder& folder = runFolder()) emptyFolder(folder.path().c_str(), kPrivateFolderLock);
  helperStepEnds();
}

void HelperStep::finish() {
  close();
  endStepIfInterrupted(name_);
  endRunIfStarved();
}

}  // namespace korvelan
