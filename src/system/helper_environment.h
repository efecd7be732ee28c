// What the helper programs of a run (the logo tool, the PHP interpreter and its converter, R) get from
// it: a working folder, environment variables, signal settings, and the steps they run in.
//
// A helper takes code and data from what its environment names: the folders of its command search
// path, the interpreters' module and library paths, their start-up files, font and configuration
// folders, its home folder. Another user who may write to such a place could run code as the user, so
// every such variable passes the trust rule of system/trust.h (whyNotTrustedSource) entry by entry
// before a helper sees it; what fails is left out, and the run says so once on the error stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvelan {

// An environment variable of the process as it was when the object was made, put back as it was,
// value or absence, when the object goes; meanwhile its owner sets or unsets it as its helpers need.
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

// How a variable points a helper at code or data.
enum class PathVariableKind {
  SearchPath,  // PATH: a ":" list of folders searched for programs; relative and empty entries (the
               // working folder) go too, and a path with nothing left finds nothing ("/dev/null")
  List,        // a ":" list of folders or files searched in order: the entries that fail go
  Single,      // one file or folder: the variable is unset when it fails
  Home,        // the home folder (R's ~/.Rprofile, Python's user site, fonts): the run's private
               // folder takes its place when it fails
  Fragment,    // a piece of a path the helper builds below its own folders (R_ARCH): unset when it
               // climbs out of them ("..")
};

struct PathVariable {
  const char* name;
  PathVariableKind kind;
  bool rSpecifiers = false;  // R expands "%V"-style specifiers in it: checked up to the folder before them
};

// Every variable the helpers read code or data through at start, as python3, php, R, Ghostscript,
// fontconfig, Chromium and the system's libraries read them.
inline constexpr PathVariable kHelperPathVariables[] = {
    {"HOME", PathVariableKind::Home},  // first: "~" in the others means the helpers' home
    {"PATH", PathVariableKind::SearchPath},
    // python3 (the logo tool): modules, its installation, the user site, cached bytecode.
    {"PYTHONPATH", PathVariableKind::List},
    {"PYTHONHOME", PathVariableKind::Single},
    {"PYTHONUSERBASE", PathVariableKind::Single},
    {"PYTHONPYCACHEPREFIX", PathVariableKind::Single},
    {"PYTHONSTARTUP", PathVariableKind::Single},
    {"PYTHONPLATLIBDIR", PathVariableKind::Fragment},
    // R (the trees): package libraries, start-up profiles and environment files, its installation and
    // the shared-library folders its start-up script adds.
    {"R_LIBS", PathVariableKind::List, true},
    {"R_LIBS_USER", PathVariableKind::List, true},
    {"R_LIBS_SITE", PathVariableKind::List, true},
    {"R_PROFILE", PathVariableKind::Single, true},
    {"R_PROFILE_USER", PathVariableKind::Single, true},
    {"R_ENVIRON", PathVariableKind::Single, true},
    {"R_ENVIRON_USER", PathVariableKind::Single, true},
    {"R_TESTS", PathVariableKind::Single},
    {"RHOME", PathVariableKind::Single},
    {"R_ARCH", PathVariableKind::Fragment},
    {"R_LD_LIBRARY_PATH", PathVariableKind::List},
    {"R_JAVA_LD_LIBRARY_PATH", PathVariableKind::List},
    {"JAVA_HOME", PathVariableKind::Single},
    // php (the PDF step): its configuration file and folders.
    {"PHPRC", PathVariableKind::Single},
    {"PHP_INI_SCAN_DIR", PathVariableKind::List},
    // Ghostscript (the logos): its library (PostScript it runs) and font folders.
    {"GS_LIB", PathVariableKind::List},
    {"GS_FONTPATH", PathVariableKind::List},
    // The shell scripts among the helpers (R's start-up script is bash, which reads BASH_ENV first),
    // the C library's character-set converters and locales, and OpenSSL's configuration, which may
    // load modules (php loads it at start).
    {"BASH_ENV", PathVariableKind::Single},
    {"GCONV_PATH", PathVariableKind::List},
    {"LOCPATH", PathVariableKind::Single},
    {"OPENSSL_CONF", PathVariableKind::Single},
    {"OPENSSL_MODULES", PathVariableKind::Single},
    {"OPENSSL_ENGINES", PathVariableKind::Single},
    // fontconfig (logos, trees and PDFs alike) and Chromium: configuration, fonts, caches.
    {"FONTCONFIG_FILE", PathVariableKind::Single},
    {"FONTCONFIG_PATH", PathVariableKind::List},
    {"FONTCONFIG_SYSROOT", PathVariableKind::Single},
    {"XDG_CONFIG_HOME", PathVariableKind::Single},
    {"XDG_DATA_HOME", PathVariableKind::Single},
    {"XDG_CACHE_HOME", PathVariableKind::Single},
    {"XDG_CONFIG_DIRS", PathVariableKind::List},
    {"XDG_DATA_DIRS", PathVariableKind::List},
};

// The row of kHelperPathVariables named `name` (one of them).
const PathVariable& helperPathVariable(std::string_view name);

// What the helpers get of one variable.
struct TrustedVariable {
  std::optional<std::string> value;  // none: unset
  std::string dropped;               // what was left out and why, for the note; empty when nothing
  // Of a list: each full-path entry left out, with why (as the note shows them).
  std::vector<std::pair<std::string, std::string>> leftOut;
};

// The value the helpers get of a variable that holds `value` (none: not set): its entries checked by
// whyNotTrustedSource, as the helper resolves them: "~" against `home` (the helpers' home), other
// relative and empty entries of the interpreters' variables inside the helpers' working folder, the
// run's private folder (`privateFolder`), which only the run writes to.
TrustedVariable trustedVariable(const PathVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder);

// Where a program the helpers did not find is: when `program` is not on the helpers' command search
// path but in a folder of the user's PATH that it leaves out, a clause naming that folder and why it
// was left out (": it is in /opt/lab/bin, which ..."), to follow the words that say it was not found;
// else "".
std::string whereLeftOut(const std::string& program);

// Everything a run's helpers share, while the object lives: one private folder (runFolder(),
// system/private_folder.h: mode 0700, in a temporary folder nobody else can change, its path plain),
// which is every helper's working folder and TMPDIR; the variables of kHelperPathVariables as
// trustedVariable leaves them; SIGXFSZ ignored, so that a file past `ulimit -f` fails its write; and
// the interrupt handlers (system/interrupts.h). The first helper step of the run says on the error
// stream which variables or entries were left out and why. The destructor removes the folder with
// whatever a killed helper left in it (also when memory has run out) and puts back the variables, the
// handlers and SIGXFSZ as they were.
class HelperScope {
 public:
  HelperScope();
  ~HelperScope();
  HelperScope(const HelperScope&) = delete;
  HelperScope& operator=(const HelperScope&) = delete;

 private:
  // Put back last, once the handlers are.
  SavedVariable tmpdir_{"TMPDIR"};
  std::vector<std::optional<std::string>> savedValues_;  // of kHelperPathVariables, in table order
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
