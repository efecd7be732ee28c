// What the helper programs of a run (the logo tool, the PHP interpreter and its converter, R) get from
// it: a working folder, an environment, signal settings, and the steps they run in.
//
// A helper takes code and data from what its environment names: the folders of its command search
// path, the interpreters' module and library paths, their start-up files, font and configuration
// folders, its home folder. The helpers' environment is therefore built, not inherited: it holds the
// few variables of kHelperVariables and nothing else of the user's, one value per name, and each
// value that names a place has passed the trust rule of system/trust.h (whyNotTrustedSource) as the
// helper resolves it. A list of what is dangerous is never finished (loader, graphics, bus and
// interpreter variables keep turning up); the list of what the helpers need is short. What fails is
// left out, and the run says so once on the error stream.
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

// What a variable of the helpers' environment holds, and so how its value is checked.
enum class HelperVariableKind {
  SearchPath,  // PATH: a ":" list of folders searched for programs; relative and empty entries (the
               // working folder) go too, and a path with nothing left finds nothing ("/dev/null")
  Home,        // the home folder (R's ~/.Rprofile, Python's user site, fonts); the password
               // database's when unset, the run's private folder when it fails
  List,        // a ":" list of folders or files searched in order: the entries that fail go
  Single,      // one file or folder: the variable is left out when it fails
  Locale,      // a locale name; one holding "/" names a folder of locale data and is checked
  LocaleList,  // LANGUAGE: a ":" list of locale names, each as Locale
  TimeZone,    // TZ: the C library reads it as a zone file first, below the zone folder or by its
               // full path (after an optional ":"), so the file must pass
  Name,        // USER, LOGNAME: words, passed as they are
  Temporary,   // TMPDIR: the run's private folder, whatever the user's was
  RunOwn,      // set by the run itself while a step needs it (the logo batch's renderer)
};

struct HelperVariable {
  const char* name;
  HelperVariableKind kind;
  bool rSpecifiers = false;  // R expands "%V"-style specifiers in it: every folder they may stand for
                             // is checked
};

// Everything the helpers' environment may hold: what python3 (the logo tool), Ghostscript, php with
// Chromium (the PDF step), R (the trees) and fontconfig need to run the user's installed tools, with
// the user's own libraries, fonts and configuration. Nothing else of the user's environment reaches a
// helper (no BASH_ENV, GS_OPTIONS, LD_*, VK_*, DBUS_*: the helpers run headless and need no bus).
inline constexpr HelperVariable kHelperVariables[] = {
    {"HOME", HelperVariableKind::Home},  // first: "~" in the others means the helpers' home
    {"PATH", HelperVariableKind::SearchPath},
    {"TMPDIR", HelperVariableKind::Temporary},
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
    {"XDG_CONFIG_HOME", HelperVariableKind::Single},
    {"XDG_DATA_HOME", HelperVariableKind::Single},
    {"XDG_CACHE_HOME", HelperVariableKind::Single},
    // The logo batch's renderer, named to the logo wrapper and its client.
    {kLogoSocketVariable, HelperVariableKind::RunOwn},
    {kLogoWaitsVariable, HelperVariableKind::RunOwn},
    {kLogoClientVariable, HelperVariableKind::RunOwn},
};

// The row of kHelperVariables named `name` (one of them).
const HelperVariable& helperVariableRow(std::string_view name);

// What the helpers get of one variable.
struct TrustedVariable {
  std::optional<std::string> value;  // none: left out
  std::string dropped;               // what was left out and why, for the note; empty when nothing
  // Of a list: each full-path entry left out, with why (as the note shows them).
  std::vector<std::pair<std::string, std::string>> leftOut;
};

// The value the helpers get of a variable that holds `value` (none: not set), each entry checked by
// whyNotTrustedSource as the helper resolves it: "~" as `home` (the helpers' home) and "~name" as
// that user's home; any other relative or empty entry inside the helpers' working folder, the run's
// private folder `privateFolder`, ".." and all; R's "%" specifiers as every folder they may stand
// for. An entry that a helper would expand otherwise (a pattern: "*", "?", "["; "$" or "`") is left
// out.
TrustedVariable trustedVariable(const HelperVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder);

// The value of `name` in the helpers' environment (none: they do not get it). Outside a HelperScope
// the helpers get the process's own environment.
std::optional<std::string> helperVariable(const std::string& name);

// The environment a helper starts with, made when a helper is about to start: the variables the
// HelperScope built, with the run's own (HelperVariableKind::RunOwn) as the process holds them now.
// Outside a HelperScope, the process's own environment.
class HelperEnvironment {
 public:
  HelperEnvironment();
  char** get() { return pointers_.empty() ? inherited_ : pointers_.data(); }

 private:
  std::vector<std::string> entries_;  // "NAME=value"
  std::vector<char*> pointers_;       // to entries_, then a null pointer
  char** inherited_;
};

// Where a program the helpers did not find is: when `program` is not on the helpers' command search
// path but in a folder of the user's PATH that it leaves out, a clause naming that folder and why it
// was left out (": it is in /opt/lab/bin, which ..."), to follow the words that say it was not found;
// else "".
std::string whereLeftOut(const std::string& program);

// Everything a run's helpers share, while the object lives: one private folder (runFolder(),
// system/private_folder.h: mode 0700, in a temporary folder nobody else can change, its path plain),
// which is every helper's working folder and TMPDIR; their environment (HelperEnvironment), built from
// kHelperVariables as trustedVariable leaves them, and without the places R and Python read by default
// (R's start-up files and user library below the home, R's site library, Python's user site) that fail
// the same rule; SIGXFSZ ignored, so that a file past `ulimit -f` fails its write; and the interrupt
// handlers (system/interrupts.h). The first helper step of the run says on the error stream what was
// left out and why. The destructor removes the folder with whatever a killed helper left in it (also
// when memory has run out) and puts back TMPDIR, the handlers and SIGXFSZ as they were.
class HelperScope {
 public:
  HelperScope();
  ~HelperScope();
  HelperScope(const HelperScope&) = delete;
  HelperScope& operator=(const HelperScope&) = delete;

 private:
  // Put back last, once the handlers are.
  SavedVariable tmpdir_{"TMPDIR"};
};

// A step that runs helpers, on the main thread; an interrupt while it lives is left to the step, and
// a line its helpers repeat is counted (startCountingHelperLines, system/helper_output.h). The first
// step of a run says what the helpers' environment leaves out (HelperScope). finish() ends the step:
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
