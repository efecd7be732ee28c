#include "system/helper_environment.h"

#include <glob.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "core/utilities.h"
#include "system/files.h"
#include "system/helper_output.h"
#include "system/interrupts.h"
#include "system/start_failures.h"
#include "system/private_folder.h"
#include "system/trust.h"

extern char** environ;

namespace korvelan {

namespace {

// The command search path when none is set, as the shell's own.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
// Where the C library reads a time zone named by TZ without a full path.
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";
// What a helper may expand in a path into other paths: R globs, bash expands variables and commands.
constexpr const char* kExpanded = "*?[$`";

// A place a helper reads code or data from by default, checked when the helpers get no variable that
// names another in its place; when it fails, the helpers get the variables that keep them from it.
struct DefaultPlace {
  const char* what;               // for the note
  const char* namedBy = nullptr;  // a variable naming another place instead (none: the place is always read)
  const char* movedBy = nullptr;  // a variable naming the folder it lies below, in place of `base`
  const char* base;               // "~": the helpers' home
  const char* path;               // below `base`, R's "%" specifiers standing for any name
  // Set unless the helpers get a value already, or whatever they get when `replaces`; kRunsHome is
  // the variable's place in the run's private folder (HelperVariable::homeBelow).
  std::pair<const char*, const char*> instead[2] = {};
  bool replaces = false;
};

// A home variable's place in the run's private folder, as a value of DefaultPlace::instead.
constexpr const char* kRunsHome = "";

constexpr DefaultPlace kDefaultPlaces[] = {
    // fontconfig's own configuration (Debian's 50-user.conf) reads these below the home whatever the
    // user's variables say; first, since the home they may take away is the base of the others.
    {.what = "fontconfig's folder ~/.fonts",
     .base = "~",
     .path = "/.fonts",
     .instead = {{"HOME", kRunsHome}},
     .replaces = true},
    {.what = "fontconfig's file ~/.fonts.conf",
     .base = "~",
     .path = "/.fonts.conf",
     .instead = {{"HOME", kRunsHome}},
     .replaces = true},
    {.what = "fontconfig's folder ~/.fonts.conf.d",
     .base = "~",
     .path = "/.fonts.conf.d",
     .instead = {{"HOME", kRunsHome}},
     .replaces = true},
    {.what = "fontconfig's user fonts",
     .movedBy = "XDG_DATA_HOME",
     .base = "~/.local/share",
     .path = "/fonts",
     .instead = {{"XDG_DATA_HOME", kRunsHome}},
     .replaces = true},
    {.what = "fontconfig's user configuration",
     .movedBy = "XDG_CONFIG_HOME",
     .base = "~/.config",
     .path = "/fontconfig",
     .instead = {{"XDG_CONFIG_HOME", kRunsHome}},
     .replaces = true},
    {.what = "R's start-up profile",
     .namedBy = "R_PROFILE_USER",
     .base = "~",
     .path = "/.Rprofile",
     .instead = {{"R_PROFILE_USER", "/dev/null"}}},
    {.what = "R's environment file",
     .namedBy = "R_ENVIRON_USER",
     .base = "~",
     .path = "/.Renviron",
     .instead = {{"R_ENVIRON_USER", "/dev/null"}}},
    {.what = "R's user library",
     .namedBy = "R_LIBS_USER",
     .base = "~",
     .path = "/R/%p-library/%v",
     .instead = {{"R_LIBS_USER", "/dev/null"}}},
    {.what = "Python's user site",
     .movedBy = "PYTHONUSERBASE",
     .base = "~/.local",
     .path = "/lib/python%v/site-packages",
     .instead = {{"PYTHONNOUSERSITE", "1"}}},
    // Debian's R puts /usr/local's library before any other (its Renviron.site, which R_ENVIRON
    // replaces); R's own library is always read.
    {.what = "R's site library",
     .base = "/usr/local/lib/R/site-library",
     .path = "",
     .instead = {{"R_ENVIRON", "/dev/null"}, {"R_LIBS_SITE", "/usr/lib/R/site-library"}}},
};

// What the scope built, for each kind of helper (HelperKind's order), the notes its first helper
// step says, and whether a scope lives.
bool built = false;
HelperEnvironment builtEnvironments[2];
std::vector<std::string> pendingNotes;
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

// The path as a helper opens it: "~" is `home` and "~name" that user's home (an unknown user leaves it
// relative); what is relative lies in the helpers' working folder, `privateFolder` (the program's
// own working folder when there is none).
std::string resolved(const std::string& entry, const std::string& home, const std::string& privateFolder) {
  std::string path = entry;
  if (path.starts_with("~")) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string user = path.substr(1, slash - 1);
    const std::optional<Account> account = user.empty() ? std::nullopt : lookUpAccount(user);
    const std::string userHome = user.empty() ? home : account ? account->home : "";
    if (!userHome.empty()) path = userHome + path.substr(slash);
  }
  if (!path.empty() && path.front() == '/') return path;
  if (privateFolder.empty()) return path.empty() ? "." : path;
  return path.empty() ? privateFolder : privateFolder + "/" + path;
}

// The full path with "." and ".." reduced by text, as Python, Ghostscript and fontconfig reduce them
// before they open it (".." above "/" stays at "/").
std::string reducedByText(const std::string& path) {
  std::vector<std::string> kept;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, slash - at);
    if (name == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!name.empty() && name != ".") {
      kept.push_back(name);
    }
    at = slash + 1;
  }
  std::string reduced;
  for (const std::string& name : kept) reduced += "/" + name;
  return reduced.empty() ? "/" : reduced;
}

// Why a helper may not take what `path` (a full path) names, R's "%" specifiers in it standing for any
// name: every folder they may stand for is checked, level by level, and the folder before them.
std::string placeFault(std::string path, bool rSpecifiers) {
  if (rSpecifiers)
    for (std::size_t percent = path.find('%'); percent != std::string::npos && percent + 1 < path.size();
         percent = path.find('%', percent + 1))
      path.replace(percent, 2, "*");
  const std::size_t star = path.find('*');
  if (star == std::string::npos) return whyNotTrustedSource(path);
  const std::size_t slash = path.rfind('/', star);
  if (std::string fault = whyNotTrustedSource(path.substr(0, std::max<std::size_t>(slash, 1))); !fault.empty())
    return fault;
  for (std::size_t end = path.find('/', star);; end = path.find('/', end + 1)) {
    glob_t found{};
    std::string fault;
    if (glob(path.substr(0, end).c_str(), 0, nullptr, &found) == 0)
      for (std::size_t i = 0; i < found.gl_pathc && fault.empty(); ++i) fault = whyNotTrustedSource(found.gl_pathv[i]);
    globfree(&found);
    if (!fault.empty() || end == std::string::npos) return fault;
  }
}

// placeFault of the path both as the system follows its ".." (through the links before them) and as
// a helper that reduces them by text opens it: a ".." after a missing folder or a link names another
// folder in each.
std::string pathFault(const std::string& path, bool rSpecifiers) {
  if (std::string fault = placeFault(path, rSpecifiers); !fault.empty()) return fault;
  const std::string reduced = reducedByText(path);
  return reduced == path ? "" : placeFault(reduced, rSpecifiers);
}

// The entry of one of R's variables with "%U" as R expands it: the user library below the helpers'
// home, its platform and version standing for any ("%%" is a "%" of the path).
std::string rExpanded(const std::string& entry, const std::string& home) {
  std::string expanded;
  for (std::size_t at = 0; at < entry.size(); ++at) {
    if (entry[at] == '%' && at + 1 < entry.size() && entry[at + 1] == 'U') {
      expanded += home + "/R/%p-library/%v";
      ++at;
    } else if (entry[at] == '%' && at + 1 < entry.size() && entry[at + 1] == '%') {
      expanded += "%%";
      ++at;
    } else {
      expanded += entry[at];
    }
  }
  return expanded;
}

// Why the helper may not take what `entry` names, as it resolves it, or "".
std::string entryFault(const HelperVariable& variable, const std::string& entry, const std::string& home,
                       const std::string& privateFolder) {
  switch (variable.kind) {
    case HelperVariableKind::SearchPath:
    case HelperVariableKind::LoaderPath:
      if (entry.empty()) return "an empty entry names the working folder";
      if (entry.front() != '/') return "a relative entry is looked up from the working folder";
      break;
    case HelperVariableKind::Locale:
      if (entry.find('/') == std::string::npos) return "";  // a name, not a folder
      break;
    case HelperVariableKind::LocaleList:
      return "";  // the whole value is weighed (trustedVariable)
    case HelperVariableKind::TimeZone: {
      const std::string zone = entry.starts_with(":") ? entry.substr(1) : entry;
      if (zone.empty()) return "";
      return pathFault(zone.front() == '/' ? zone : std::string(kZoneFolder) + "/" + zone, false);
    }
    case HelperVariableKind::Name:
      return "";
    case HelperVariableKind::Home:
    case HelperVariableKind::List:
    case HelperVariableKind::Single:
      break;
  }
  if (entry.find_first_of(kExpanded) != std::string::npos)
    return "it holds *, ?, [, $ or `, which a helper may expand into other paths";
  if (!variable.rSpecifiers) return pathFault(resolved(entry, home, privateFolder), false);
  if (entry.find('\\') != std::string::npos)
    return "it holds \\, which R reads as an escape, so that it may name another path";
  if (entry == "%S") return "";  // R's own site library, part of the R that runs
  if (entry.find("%S") != std::string::npos)
    return "R expands %S to its own site library: only %S alone is taken";
  return pathFault(resolved(rExpanded(entry, home), home, privateFolder), true);
}

bool isList(HelperVariableKind kind) {
  return kind == HelperVariableKind::SearchPath || kind == HelperVariableKind::LoaderPath ||
         kind == HelperVariableKind::List;
}

void setOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// The notes on what the helpers' environment leaves out of `variable`, which held `value`: one for
// each entry of a list.
std::vector<std::string> notesOn(const HelperVariable& variable, const std::string& value,
                                 const TrustedVariable& trusted) {
  if (!isList(variable.kind)) {
    if (variable.kind == HelperVariableKind::Home)
      return {"Note: the helper programs get the run's private folder as HOME in place of " + visible(value) +
              " (" + trusted.dropped + ")."};
    return {"Note: the helper programs run without " + std::string(variable.name) + "=" + visible(value) +
            " (" + trusted.dropped + ")."};
  }
  const std::string what = variable.kind == HelperVariableKind::SearchPath
                               ? std::string("the command search path (PATH) of the helper programs")
                               : "the helper programs' " + std::string(variable.name);
  std::vector<std::string> notes;
  for (const auto& [entry, why] : trusted.leftOut)
    notes.push_back("Note: " + what + " leaves out " +
                    (entry.empty() ? std::string("\"\"") : visible(entry)) + " (" + why + ").");
  return notes;
}

// The value of `name` among the inherited "NAME=value" entries (the first of the name), or none.
std::optional<std::string> inheritedValue(const std::vector<std::string>& inherited, std::string_view name) {
  for (const std::string& entry : inherited)
    if (entry.size() > name.size() && entry[name.size()] == '=' && std::string_view(entry).starts_with(name))
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// The process's own "NAME=value" entries, in the order it holds them.
std::vector<std::string> processEnvironment() {
  std::vector<std::string> inherited;
  for (char** entry = environ; *entry != nullptr; ++entry) inherited.emplace_back(*entry);
  return inherited;
}

// Sets `name` in the environment being built, in place of a value it held.
void setVariable(HelperEnvironment& environment, const std::string& name, const std::string& value) {
  for (auto& [variable, held] : environment.variables)
    if (variable == name) {
      held = value;
      return;
    }
  environment.variables.emplace_back(name, value);
}

// The places the helpers would read by default with the variables as built so far: each that fails
// the rule is kept from them, with a note.
void keepFromFailingDefaults(HelperEnvironment& environment, const std::string& privateFolder) {
  for (const DefaultPlace& place : kDefaultPlaces) {
    if (place.namedBy != nullptr && environment.value(place.namedBy)) continue;
    const std::string home = environment.value("HOME").value_or("");
    std::string base = place.base;
    if (const std::optional<std::string> moved =
            place.movedBy != nullptr ? environment.value(place.movedBy) : std::nullopt)
      base = *moved;
    else if (base.starts_with("~"))
      base = home + base.substr(1);
    const std::string fault = pathFault(resolved(base, home, privateFolder) + place.path, true);
    if (fault.empty()) continue;
    bool movesHome = false;
    for (const auto& [name, value] : place.instead) {
      if (name == nullptr || (!place.replaces && environment.value(name))) continue;
      if (*value != '\0')
        setVariable(environment, name, value);
      else if (!privateFolder.empty())
        setVariable(environment, name, privateFolder + helperVariableRow(name).homeBelow);
      else
        std::erase_if(environment.variables,
                      [gone = name](const auto& variable) { return variable.first == gone; });
      movesHome = movesHome || std::string_view(name) == "HOME";
    }
    environment.notes.push_back("Note: the helper programs do without " + std::string(place.what) +
                                (movesHome ? ", so they get the run's private folder as HOME" : "") + " (" +
                                visible(fault) + ").");
  }
}

// Sets what the run sets itself (kRunSetVariables): the private folder's, and the values `given`.
void setRunsOwn(HelperEnvironment& environment, const std::string& privateFolder,
                const GivenVariables& given) {
  for (const RunSetVariable& variable : kRunSetVariables) switch (variable.source) {
      case RunSetSource::PrivateFolder:
        if (!privateFolder.empty()) setVariable(environment, variable.name, privateFolder);
        break;
      case RunSetSource::Given:
        for (const auto& [name, value] : given)
          if (name == variable.name) setVariable(environment, name, value);
        break;
    }
}

}  // namespace

const HelperVariable& helperVariableRow(std::string_view name) {
  for (const HelperVariable& variable : kHelperVariables)
    if (variable.name == name) return variable;
  std::abort();  // only names of the table are asked for
}

std::optional<std::string> HelperEnvironment::value(std::string_view name) const {
  for (const auto& [variable, held] : variables)
    if (variable == name) return held;
  return std::nullopt;
}

SavedVariable::SavedVariable(const char* name) : name_(name) {
  if (const char* value = std::getenv(name)) saved_ = value;
}

SavedVariable::~SavedVariable() {
  setOrUnset(name_, saved_);
}

TrustedVariable trustedVariable(const HelperVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder) {
  TrustedVariable result;
  if (!value) {
    if (variable.kind == HelperVariableKind::SearchPath) result.value = kDefaultSearchPath;
    if (!result.value) return result;
  } else {
    result.value = value;
  }
  if (variable.kind == HelperVariableKind::LocaleList) {
    // gettext looks each name up as a folder below its own: a "/" leads it elsewhere.
    if (result.value->find('/') != std::string::npos) {
      result.dropped = "gettext reads it as paths below its locale folder, and \"/\" leads out of that";
      result.value = std::nullopt;
    }
    return result;
  }
  if (!isList(variable.kind)) {
    result.dropped = entryFault(variable, *result.value, home, privateFolder);
    if (!result.dropped.empty()) {
      result.dropped = visible(result.dropped);
      result.value = variable.kind == HelperVariableKind::Home && !privateFolder.empty()
                         ? std::optional<std::string>(privateFolder)
                         : std::nullopt;
    }
    return result;
  }
  std::string kept;
  bool any = false;
  for (const std::string& entry : entriesOf(*result.value)) {
    const std::string fault = entryFault(variable, entry, home, privateFolder);
    if (fault.empty()) {
      kept += (any ? ":" : "") + entry;
      any = true;
    } else {
      result.dropped += (result.dropped.empty() ? "" : "; ") +
                        (entry.empty() ? std::string("\"\"") : visible(entry)) + " (" + visible(fault) + ")";
      result.leftOut.emplace_back(entry, visible(fault));
    }
  }
  if (any)
    result.value = kept;
  else if (variable.kind == HelperVariableKind::SearchPath)
    result.value = "/dev/null";  // an empty one would mean the working folder
  else
    result.value = std::nullopt;  // an empty one may mean "none" (PHP's scan folder): the helper's own default
  return result;
}

HelperEnvironment buildHelperEnvironment(const std::vector<std::string>& inherited,
                                         const std::string& privateFolder, HelperKind kind,
                                         const GivenVariables& given) {
  HelperEnvironment environment;
  std::string home;  // the helpers' HOME, set first: "~" in the others means it
  for (const HelperVariable& variable : kHelperVariables) {
    std::optional<std::string> value = inheritedValue(inherited, variable.name);
    if (variable.kind == HelperVariableKind::Home && !value)
      if (const std::optional<Account> account = lookUpAccount(geteuid())) value = account->home;
    const TrustedVariable trusted = trustedVariable(variable, value, home, privateFolder);
    if (trusted.value) environment.variables.emplace_back(variable.name, *trusted.value);
    if (variable.kind == HelperVariableKind::Home) home = trusted.value.value_or("");
    if (trusted.dropped.empty()) continue;
    for (std::string& note : notesOn(variable, value.value_or(""), trusted))
      environment.notes.push_back(std::move(note));
    // Kept to name the folder where a step finds a program missing.
    if (variable.kind == HelperVariableKind::SearchPath)
      for (const auto& [entry, why] : trusted.leftOut)
        if (!entry.empty() && entry.front() == '/') environment.droppedSearchFolders.emplace_back(entry, why);
  }
  keepFromFailingDefaults(environment, privateFolder);
  if (kind == HelperKind::Converter && !privateFolder.empty())
    for (const HelperVariable& variable : kHelperVariables)
      if (variable.homeBelow != nullptr)
        setVariable(environment, variable.name, privateFolder + "/" + kConverterHome + variable.homeBelow);
  setRunsOwn(environment, privateFolder, given);
  return environment;
}

HelperEnvironment helperEnvironment(HelperKind kind, const GivenVariables& given) {
  if (!built) return buildHelperEnvironment(processEnvironment(), "", kind, given);
  HelperEnvironment environment = builtEnvironments[static_cast<int>(kind)];
  setRunsOwn(environment, runFolder().path(), given);
  return environment;
}

EnvironmentBlock::EnvironmentBlock(const HelperEnvironment& environment) {
  entries_.reserve(environment.variables.size());
  for (const auto& [name, value] : environment.variables) entries_.push_back(name + "=" + value);
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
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
