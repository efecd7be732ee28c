// What the helper programs of a run (the logo tool, the PHP interpreter and its converter, R) get from
// it: a working folder, an environment, signal settings, and the steps they run in.
//
// A helper takes code and data from what its environment names: the folders of its command search
// path, the interpreters' module and library paths, their start-up files, font and configuration
// folders, its home folder. The helpers' environment is therefore built, not inherited: it holds the
// few variables of kHelperVariables and kRunSetVariables and nothing else of the user's, one value per
// name, and each value of the user's that names a place has passed the trust rule of helpers/trust.h
// (whyNotTrustedSource) as the helper resolves it. A list of what is dangerous is never finished (loader,
// graphics, bus and interpreter variables keep turning up); the list of what the helpers need is short. What
// fails is left out, and the run says so once on the error stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/logo_variables.h"

namespace korvelan {

// An environment variable of the process as it was when the object was made, put back as it was,
// value or absence, when the object goes; meanwhile its owner sets or unsets it as it needs.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name);
  ~SavedVariable();
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

  const std::optional<std::string>& saved() const { return saved_; }  // none: it was not set

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// What a variable the helpers keep of the user's holds, and so how its value is checked.
enum class HelperVariableKind {
  SearchPath,  // PATH: a ":" list of folders searched for programs; relative and empty entries (the
               // working folder) go too, and a path with nothing left finds nothing ("/dev/null")
  LoaderPath,  // LD_LIBRARY_PATH: a ":" list of library folders, under PATH's rule (modules set it for
               // the R, Ghostscript and PHP they provide); with nothing left it is left out
  Home,        // the home folder (R's ~/.Rprofile, Python's user site, fonts); the password
               // database's when unset, the run's private folder when it fails
  List,        // a ":" list of folders or files searched in order: the entries that fail go
  Single,      // one file or folder: the variable is left out when it fails
  Locale,      // a locale name; one holding "/" names a folder of locale data and is checked
  LocaleList,  // LANGUAGE: a ":" list of locale names, which gettext reads as paths below its locale
               // folder, so a value holding "/" goes whole
  TimeZone,    // TZ: the C library reads it as a zone file first, below the zone folder or by its
               // full path (after an optional ":"), so the file must pass
  Name,        // USER, LOGNAME: words, passed as they are
};

struct HelperVariable {
  const char* name;
  HelperVariableKind kind;
  bool rSpecifiers = false;  // R expands "%V"-style specifiers in it ("%U": the user library below the
                             // home) and globs it, "\\" escaping: every folder they may stand for is
                             // checked, and an entry holding "\\" goes
  // HOME and the XDG folders below it: where it lies in a home the run makes for the helpers (the
  // private folder, when a default place below the user's fails; the converter's home, always); none
  // for the other variables.
  const char* homeBelow = nullptr;
};

// What the helpers keep of the user's environment: what python3 (the logo tool), Ghostscript, php with
// Chromium (the PDF step), R (the trees) and fontconfig need to run the user's installed tools, with
// the user's own libraries, fonts and configuration, each value checked. Nothing else of the user's
// environment reaches a helper (no BASH_ENV, GS_OPTIONS, LD_PRELOAD, VK_*, DBUS_*: the helpers run
// headless and need no bus).
inline constexpr HelperVariable kHelperVariables[] = {
    {.name = "HOME", .kind = HelperVariableKind::Home, .homeBelow = ""},  // first: "~" in the others means it
    {"PATH", HelperVariableKind::SearchPath},
    {"LD_LIBRARY_PATH", HelperVariableKind::LoaderPath},
    {"USER", HelperVariableKind::Name},
    {"LOGNAME", HelperVariableKind::Name},
    // The locale and the time zone the user works in (R's and Python's messages, dates in logs).
    {"LANG", HelperVariableKind::Locale},
    {"LANGUAGE", HelperVariableKind::LocaleList},
    {"LC_ALL", HelperVariableKind::Locale},
    {"LC_CTYPE", HelperVariableKind::Locale},
    {"LC_NUMERIC", HelperVariableKind::Locale},
    {"LC_TIME", HelperVariableKind::Locale},
    {"LC_COLLATE", HelperVariableKind::Locale},
    {"LC_MONETARY", HelperVariableKind::Locale},
    {"LC_MESSAGES", HelperVariableKind::Locale},
    {"LC_PAPER", HelperVariableKind::Locale},
    {"LC_NAME", HelperVariableKind::Locale},
    {"LC_ADDRESS", HelperVariableKind::Locale},
    {"LC_TELEPHONE", HelperVariableKind::Locale},
    {"LC_MEASUREMENT", HelperVariableKind::Locale},
    {"LC_IDENTIFICATION", HelperVariableKind::Locale},
    {"LOCPATH", HelperVariableKind::List},  // where locales of the user's own are
    {"TZ", HelperVariableKind::TimeZone},
    // python3: the user's own modules (a weblogo installed in their folder), a Python of their own.
    {"PYTHONPATH", HelperVariableKind::List},
    {"PYTHONHOME", HelperVariableKind::Single},
    {"PYTHONUSERBASE", HelperVariableKind::Single},
    // R: the user's package libraries, start-up profiles and environment files.
    {"R_LIBS", HelperVariableKind::List, true},
    {"R_LIBS_USER", HelperVariableKind::List, true},
    {"R_LIBS_SITE", HelperVariableKind::List, true},
    {"R_PROFILE", HelperVariableKind::Single, true},
    {"R_PROFILE_USER", HelperVariableKind::Single, true},
    {"R_ENVIRON", HelperVariableKind::Single, true},
    {"R_ENVIRON_USER", HelperVariableKind::Single, true},
    // php: its configuration file and folders.
    {"PHPRC", HelperVariableKind::Single},
    {"PHP_INI_SCAN_DIR", HelperVariableKind::List},
    // Ghostscript (the logos): its library and font folders.
    {"GS_LIB", HelperVariableKind::List},
    {"GS_FONTPATH", HelperVariableKind::List},
    // fontconfig (logos, trees and PDFs alike): configuration, fonts, caches.
    {"FONTCONFIG_FILE", HelperVariableKind::Single},
    {"FONTCONFIG_PATH", HelperVariableKind::List},
    {.name = "XDG_CONFIG_HOME", .kind = HelperVariableKind::Single, .homeBelow = "/.config"},
    {.name = "XDG_DATA_HOME", .kind = HelperVariableKind::Single, .homeBelow = "/.local/share"},
    {.name = "XDG_CACHE_HOME", .kind = HelperVariableKind::Single, .homeBelow = "/.cache"},
};

// Which helper an environment is for.
enum class HelperKind {
  Tool,       // the logo tool, R, and php5 itself: the user's home and fonts as they pass
  Converter,  // the PDF step (php5 and the Chromium it starts): HOME and the XDG folders in a home of
              // the run's making (kConverterHome), since Chromium's Vulkan loader reads layers and
              // fontconfig fonts below them, whatever its flags
};

// The converter's home, inside the run's private folder.
inline constexpr const char* kConverterHome = "converter-home";

// Where a variable the run sets itself takes its value from.
enum class RunSetSource {
  PrivateFolder,  // the run's private folder
  Given,          // the value the caller gives for the helpers it starts (buildHelperEnvironment's
                  // `given`): the logo batch's (reports/logo_renderer.h), the renderer's trace
};

struct RunSetVariable {
  const char* name;
  RunSetSource source;
};

// What the run sets in the helpers' environment itself, whatever the user's held.
inline constexpr RunSetVariable kRunSetVariables[] = {
    {"TMPDIR", RunSetSource::PrivateFolder},   {kLogoSocketVariable, RunSetSource::Given},
    {kLogoWaitsVariable, RunSetSource::Given}, {kLogoClientVariable, RunSetSource::Given},
    {kLogoTraceVariable, RunSetSource::Given},
};

// Values given for the variables of RunSetSource::Given, by name.
using GivenVariables = std::vector<std::pair<std::string, std::string>>;

// The row of kHelperVariables named `name` (one of them).
const HelperVariable& helperVariableRow(std::string_view name);

// What the helpers get of one variable.
struct TrustedVariable {
  std::optional<std::string> value;  // none: left out
  std::string dropped;               // what was left out and why, for the note; empty when nothing
  // Of a list: each entry left out, with why (as the notes show it).
  std::vector<std::pair<std::string, std::string>> leftOut;
};

// The value the helpers get of a variable that holds `value` (none: not set), each entry checked by
// whyNotTrustedSource as the helper resolves it: "~" as `home` (the helpers' home) and "~name" as
// that user's home; any other relative or empty entry inside the helpers' working folder, the run's
// private folder `privateFolder`; ".." both as the system follows it and reduced by text, as Python,
// Ghostscript and fontconfig reduce it; R's "%" specifiers as every folder they may stand for. An
// entry that a helper would expand otherwise (a pattern: "*", "?", "["; "$" or "`"; "\\" in R's) is
// left out.
TrustedVariable trustedVariable(const HelperVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder);

// The environment of one kind of helper: built, never inherited.
struct HelperEnvironment {
  // What the helper gets, one value per name: the kept variables in table order, what keeps R, Python
  // and fontconfig from default places that fail, then what the run sets (but what the program holds
  // for them, which is added as each helper starts; see EnvironmentBlock).
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<std::string> notes;  // what was left out and why, one line per variable or place
  // The folders of the user's PATH that the helpers' leaves out, with why.
  std::vector<std::pair<std::string, std::string>> droppedSearchFolders;

  std::optional<std::string> value(std::string_view name) const;  // none: the helper does not get it
};

// The environment of a helper of `kind`, from the variables the program inherited (`inherited`,
// "NAME=value" entries as the process holds them, the first of a name counting), the run's private
// folder (`privateFolder`; empty: none) and the values `given` for the variables the caller sets
// (RunSetSource::Given; what it names of other variables is not taken). It reads nothing but the files
// and folders it checks and the password database.
HelperEnvironment buildHelperEnvironment(const std::vector<std::string>& inherited,
                                         const std::string& privateFolder, HelperKind kind,
                                         const GivenVariables& given = {});

// The environment the helpers of `kind` get, with the values `given` (as buildHelperEnvironment takes
// them): the one the RunScope built; outside a scope, one built now from the process's environment,
// without a private folder.
HelperEnvironment helperEnvironment(HelperKind kind, const GivenVariables& given = {});

// What a helper starts with (execve's environment): the variables of a HelperEnvironment.
class EnvironmentBlock {
 public:
  explicit EnvironmentBlock(const HelperEnvironment& environment);
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;  // "NAME=value"
  std::vector<char*> pointers_;       // to entries_, then a null pointer
};

// Where a program the helpers did not find is: when `program` is not on the helpers' command search
// path but in a folder of the user's PATH that it leaves out, a clause naming that folder and why it
// was left out (": it is in /opt/lab/bin, which ..."), to follow the words that say it was not found;
// else "".
std::string whereLeftOut(const std::string& program);

// The whole run's scope, while the object lives: one private folder (runFolder(),
// helpers/private_folder.h: mode 0700, in a temporary folder nobody else can change, its path plain),
// which is every helper's working folder and TMPDIR (the private folders that ended runs left beside it
// go: removeEndedRunFolders); the helpers' environments (buildHelperEnvironment), one for each kind of
// helper; SIGXFSZ ignored, so that a file past `ulimit -f` fails its write; and the
// interrupt handlers (helpers/interrupts.h). The first helper step of the run says on the error stream what
// was left out and why. The destructor removes the folder with whatever a killed helper left in it (also when
// memory has run out) and puts back TMPDIR, the handlers and SIGXFSZ as they were.
class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  // Put back last, once the handlers are.
  SavedVariable tmpdir_{"TMPDIR"};
};

// A step that runs helpers, on the main thread; an interrupt while it lives is left to the step, and
// a line its helpers repeat is counted (startCountingHelperLines, helpers/helper_output.h). The first
// step of a run says what the helpers' environment leaves out (RunScope). finish() ends the step:
// it says the repeated lines with their counts, empties the run's private folder of what its helpers
// left there, and when an interrupt came it says so on the error stream and ends the run with status
// 128 + the signal's number: call it once the step has removed its own files. A step left by an
// exception is ended the same way by its destructor, which throws nothing.
class HelperStep {
 public:
  explicit HelperStep(const char* name);
  ~HelperStep();
  HelperStep(const HelperStep&) = delete;
  HelperStep& operator=(const HelperStep&) = delete;

  void finish();

 private:
  void close();

  const char* name_;
  bool open_ = true;
};

}  // namespace korvelan
