#include "system/helper_environment.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "system/files.h"
#include "system/helper_output.h"
#include "system/interrupts.h"
#include "system/private_folder.h"
#include "system/trust.h"

namespace korvelan {

namespace {

// The command search path when none is set, as the shell's own.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// What the run's helpers' environment left out, said by the run's first helper step.
std::vector<std::string> pendingNotes;
// The folders of the user's PATH that the helpers' search path leaves out, with why.
std::vector<std::pair<std::string, std::string>> droppedSearchFolders;
struct sigaction savedFileSizeAction;

// The text with each control character as "?", for a line on the terminal.
std::string visible(std::string text) {
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  return text;
}

std::vector<std::string> entriesOf(const std::string& list) {
  std::vector<std::string> entries;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t colon = std::min(list.find(':', at), list.size());
    entries.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
  return entries;
}

// The path up to the folder before the first component holding R's "%" specifiers ("%V", "%p").
std::string beforeSpecifiers(const std::string& path) {
  const std::size_t percent = path.find('%');
  if (percent == std::string::npos) return path;
  const std::size_t slash = path.rfind('/', percent);
  return slash == std::string::npos ? "" : path.substr(0, std::max<std::size_t>(slash, 1));
}

// Why the helper may not take what `entry` names, as it resolves it, or "".
std::string entryFault(const PathVariable& variable, const std::string& entry, const std::string& home) {
  if (variable.kind == PathVariableKind::SearchPath) {
    if (entry.empty()) return "an empty entry names the working folder";
    if (entry.front() != '/') return "a relative entry is looked up from the working folder";
  }
  if (variable.kind == PathVariableKind::Fragment) {
    std::size_t at = 0;
    while (at <= entry.size()) {
      const std::size_t slash = std::min(entry.find('/', at), entry.size());
      if (entry.compare(at, slash - at, "..") == 0 && slash - at == 2)
        return "it climbs out of the folder it is put below";
      at = slash + 1;
    }
    return "";
  }
  std::string path = entry;
  if (path == "~" || path.starts_with("~/")) path = home + path.substr(1);
  // Anything else relative lies in the helpers' working folder, which only the run writes to.
  if (path.empty() || path.front() != '/') return "";
  if (variable.rSpecifiers) path = beforeSpecifiers(path);
  return whyNotTrustedSource(path);
}

std::optional<std::string> currentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void setOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// The note on what the helpers' environment leaves out of `variable`, which held `value`.
std::string noteOn(const PathVariable& variable, const std::string& value, const std::string& dropped) {
  switch (variable.kind) {
    case PathVariableKind::SearchPath:
      return "Note: the command search path (PATH) of the helper programs leaves out " + dropped + ".";
    case PathVariableKind::List:
      return "Note: the helper programs' " + std::string(variable.name) + " leaves out " + dropped + ".";
    case PathVariableKind::Home:
      return "Note: the helper programs get the run's private folder as HOME in place of " + visible(value) + " (" +
             dropped + ").";
    case PathVariableKind::Single:
    case PathVariableKind::Fragment:
      break;
  }
  return "Note: the helper programs run without " + std::string(variable.name) + "=" + visible(value) + " (" +
         dropped + ").";
}

}  // namespace

const PathVariable& helperPathVariable(std::string_view name) {
  for (const PathVariable& variable : kHelperPathVariables)
    if (variable.name == name) return variable;
  std::abort();  // only names of the table are asked for
}

SavedVariable::SavedVariable(const char* name) : name_(name) {
  if (const char* value = std::getenv(name)) saved_ = value;
}

SavedVariable::~SavedVariable() {
  setOrUnset(name_, saved_);
}

TrustedVariable trustedVariable(const PathVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder) {
  TrustedVariable result;
  const bool listed = variable.kind == PathVariableKind::SearchPath || variable.kind == PathVariableKind::List;
  if (!value) {
    if (variable.kind == PathVariableKind::SearchPath) result.value = kDefaultSearchPath;
    if (!result.value) return result;
  } else {
    result.value = value;
  }
  if (!listed) {
    result.dropped = entryFault(variable, *result.value, home);
    if (!result.dropped.empty()) {
      result.dropped = visible(result.dropped);
      result.value = variable.kind == PathVariableKind::Home && !privateFolder.empty()
                         ? std::optional<std::string>(privateFolder)
                         : std::nullopt;
    }
    return result;
  }
  std::string kept;
  bool any = false;
  for (const std::string& entry : entriesOf(*result.value)) {
    const std::string fault = entryFault(variable, entry, home);
    if (fault.empty()) {
      kept += (any ? ":" : "") + entry;
      any = true;
    } else {
      result.dropped += (result.dropped.empty() ? "" : "; ") +
                        (entry.empty() ? std::string("\"\"") : visible(entry)) + " (" + visible(fault) + ")";
      if (!entry.empty() && entry.front() == '/') result.leftOut.emplace_back(entry, visible(fault));
    }
  }
  if (variable.kind == PathVariableKind::SearchPath && !any)
    kept = "/dev/null";  // an empty one would mean the working folder
  result.value = kept;
  return result;
}

std::string whereLeftOut(const std::string& program) {
  const char* searched = std::getenv("PATH");
  for (const std::string& folder : entriesOf(searched != nullptr ? searched : ""))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return "";
  for (const auto& [folder, why] : droppedSearchFolders) {
    const std::string path = folder + "/" + program;
    if (access(path.c_str(), X_OK) == 0)
      return ": it is in " + visible(folder) + ", which the helpers' command search path leaves out (" + why + ")";
  }
  return "";
}

HelperScope::HelperScope() {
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
  }

  // Each variable a helper takes code or data through keeps only what nobody else can change.
  pendingNotes.clear();
  droppedSearchFolders.clear();
  savedValues_.clear();
  std::string home;  // the helpers' HOME, set first: "~" in the other variables means it
  for (const PathVariable& variable : kHelperPathVariables) {
    const std::optional<std::string> value = currentValue(variable.name);
    savedValues_.push_back(value);
    const TrustedVariable trusted = trustedVariable(variable, value, home, folderPath);
    setOrUnset(variable.name, trusted.value);
    if (variable.kind == PathVariableKind::Home) home = trusted.value.value_or("");
    if (trusted.dropped.empty()) continue;
    pendingNotes.push_back(noteOn(variable, value.value_or(""), trusted.dropped));
    // Kept to name the folder where a step finds a program missing.
    if (variable.kind == PathVariableKind::SearchPath) droppedSearchFolders = trusted.leftOut;
  }

  // A file grown past `ulimit -f` fails its write (EFBIG), which ends the run with the output failure
  // naming the file, rather than the signal killing the run without a word.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &savedFileSizeAction);
  catchInterrupts(runFolder().path());
}

HelperScope::~HelperScope() {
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
  for (std::size_t i = 0; i < savedValues_.size(); ++i) setOrUnset(kHelperPathVariables[i].name, savedValues_[i]);
  pendingNotes.clear();
  droppedSearchFolders.clear();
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
  if (const PrivateFolder& folder = runFolder()) emptyFolder(folder.path().c_str());
  helperStepEnds();
}

void HelperStep::finish() {
  close();
  endStepIfInterrupted(name_);
}

}  // namespace korvelan
