// The places a helper takes code and data from: the variables of the user's that name them, which the
// helpers keep with each value checked (kHelperVariables), and the places the helpers read by default,
// checked when no variable names another (kDefaultPlaces). The rule they pass is in trusted_values.h.
#pragma once

#include <cstdlib>
#include <string_view>
#include <utility>

namespace korvelan {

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

// The row of kHelperVariables named `name` (one of them).
inline const HelperVariable& helperVariableRow(std::string_view name) {
  for (const HelperVariable& variable : kHelperVariables)
    if (variable.name == name) return variable;
  std::abort();  // only names of the table are asked for
}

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
inline constexpr const char* kRunsHome = "";

inline constexpr DefaultPlace kDefaultPlaces[] = {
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

}  // namespace korvelan
