// What the helpers get of the user's environment: every variable that points them at code or data,
// and every place they read by default, checked by the trust rule as the helper resolves it; the notes
// on what was left out.
#include "helpers/helper_environment.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "helpers/helper_places.h"
#include "helpers/private_folder.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "helpers/trusted_values.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

// TMPDIR for the test's duration, and folders of given modes and owners beside it, for the variables to
// name.
class HelperVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "folders of other users can only be made as root";
    folder("good", 0755);
    folder("good/lib", 0755);
    folder("open", 0777);
    folder("sticky", 01777);
    folder("nobodys", 0755, 65534);
    folder("private", 0700);
  }
  void folder(const std::string& name, mode_t mode, uid_t owner = 0) const {
    testing::ownedFolder(d + "/" + name, mode, owner);
  }

  TempDir base;
  testing::ScopedVariable tmpdir{"TMPDIR", base.path()};
  TempDir dir;
  const std::string d = dir.path().substr(0, dir.path().size() - 1);
};

// Each kind of variable keeps what nobody else can change, resolved as its helper resolves it: list
// entries that fail go, a single path that fails is left out, a home that fails gives way to the
// private folder. "~" is the helpers' home and "~name" that user's; other relative entries lie in the
// private folder, ".." and all, but on PATH and LD_LIBRARY_PATH they would mean the working folder; a
// ".." is checked also reduced by text, as Python, Ghostscript and fontconfig reduce it; R's "%"
// specifiers stand for every folder they may name, "%U" for the user library below the home; an entry
// a helper would expand (a pattern, "$", "`", "\" in R's) goes. A locale or time zone is checked only
// where it names a file; a LANGUAGE holding "/" goes whole.
TEST_F(HelperVariablesTest, EachKindKeepsOnlyWhatNobodyElseCanChange) {
  const std::string open = d + "/open may be written by others";
  const std::string sticky = d + "/sticky may be written by others";
  const std::string nobodys = d + "/nobodys belongs to " + testing::untrustedOwner("nobody", 65534);
  const std::string expands = "it holds *, ?, [, $ or `, which a helper may expand into other paths";
  const std::string escape = "it holds \\, which R reads as an escape, so that it may name another path";
  const std::string gettext =
      "gettext reads it as paths below its locale folder, and \"/\" leads out of that";
  const std::string home = d + "/good";
  const std::string privateFolder = d + "/sticky/private";  // ".." of it lies in a folder open to all
  folder("sticky/private", 0700);
  folder("good/R", 0755);
  folder("good/R/x86_64-library", 0755);
  folder("good/R/x86_64-library/4.2", 0777);
  folder("sticky/lib", 0755, 65534);
  const std::optional<std::string> root = std::string("/root");  // "~root"
  const struct {
    const char* variable;
    std::optional<std::string> value;
    std::optional<std::string> given;  // none: left out
    std::string dropped;
  } cases[] = {
      {"PATH", "bin::" + d + "/open:" + d + "/good:" + d + "/sticky:" + d + "/nobodys:/usr/bin:",
       d + "/good:/usr/bin",
       "bin (a relative entry is looked up from the working folder); \"\" (an empty entry names the working "
       "folder); " +
           d + "/open (" + open + "); " + d + "/sticky (" + sticky + "); " + d + "/nobodys (" + nobodys +
           "); \"\" (an empty entry names the working folder)"},
      {"PATH", "", "/dev/null", "\"\" (an empty entry names the working folder)"},
      {"PATH", "~/bin:/usr/bin", "/usr/bin", "~/bin (a relative entry is looked up from the working folder)"},
      {"PATH", std::nullopt, "/usr/local/bin:/usr/bin:/bin", ""},
      // The loader's path takes PATH's rule, but with nothing left it is left out.
      {"LD_LIBRARY_PATH", d + "/good/lib:lib::" + d + "/open:" + d + "/nobodys", d + "/good/lib",
       "lib (a relative entry is looked up from the working folder); \"\" (an empty entry names the working "
       "folder); " +
           d + "/open (" + open + "); " + d + "/nobodys (" + nobodys + ")"},
      {"LD_LIBRARY_PATH", d + "/open", std::nullopt, d + "/open (" + open + ")"},
      {"LD_LIBRARY_PATH", std::nullopt, std::nullopt, ""},
      // ".." after a folder that does not exist: reduced by text, as Python, Ghostscript and fontconfig
      // reduce it, it names another folder than the system finds.
      {"PYTHONPATH", d + "/good/missing/../../nobodys", std::nullopt,
       d + "/good/missing/../../nobodys (" + nobodys + ")"},
      {"GS_LIB", d + "/good/missing/../../open:" + d + "/good/lib/../lib", d + "/good/lib/../lib",
       d + "/good/missing/../../open (" + open + ")"},
      {"XDG_DATA_HOME", d + "/good/missing/../../nobodys", std::nullopt, nobodys},
      {"PYTHONPATH", d + "/open/py:" + d + "/good:rel::" + d + "/sticky/mine", d + "/good:rel:",
       d + "/open/py (" + open + "); " + d + "/sticky/mine (" + d +
           "/sticky/mine does not exist, and others may "
           "create it in " +
           d + "/sticky)"},
      {"PYTHONPATH", "../lib:../../sticky/private/x", "../../sticky/private/x",
       "../lib (" + d + "/sticky/lib belongs to " + testing::untrustedOwner("nobody", 65534) + ")"},
      {"R_LIBS", "../new:~/lib", "~/lib",
       "../new (" + d + "/sticky/new does not exist, and others may create it in " + d + "/sticky)"},
      {"R_LIBS", d + "/go?d:" + d + "/g*:" + d + "/[g]ood:$HOME/lib:`pwd`:" + d + "/good", d + "/good",
       d + "/go?d (" + expands + "); " + d + "/g* (" + expands + "); " + d + "/[g]ood (" + expands +
           "); $HOME/lib (" + expands + "); `pwd` (" + expands + ")"},
      {"R_LIBS_USER", "~/lib:~/R/%v:" + d + "/open/%v:" + d + "/good/R/%p-library/%v", "~/lib:~/R/%v",
       d + "/open/%v (" + open + "); " + d + "/good/R/%p-library/%v (" + d +
           "/good/R/x86_64-library/4.2 may be "
           "written by others)"},
      // R expands "%U" to the user library below the home, and its globs take "\\" as an escape;
      // "%S" is its own site library.
      {"R_LIBS_USER", "%U", std::nullopt,
       "%U (" + d + "/good/R/x86_64-library/4.2 may be written by others)"},
      {"R_LIBS", d + "/go\\od:" + d + "/good", d + "/good", d + "/go\\od (" + escape + ")"},
      {"R_PROFILE_USER", d + "/go\\od/.Rprofile", std::nullopt, escape},
      {"R_LIBS_SITE", "%S:" + d + "/good", "%S:" + d + "/good", ""},
      {"R_LIBS_SITE", "%S/../x", std::nullopt,
       "%S/../x (R expands %S to its own site library: only %S alone is taken)"},
      {"R_PROFILE_USER", "~root/.Rprofile", "~root/.Rprofile", ""},
      {"R_PROFILE_USER", "~korvelan-nobody-has-this-name/.Rprofile",
       "~korvelan-nobody-has-this-name/.Rprofile", ""},
      {"GS_LIB", d + "/sticky", std::nullopt, d + "/sticky (" + sticky + ")"},  // none left: its own default
      {"PHP_INI_SCAN_DIR", "", "", ""},  // "" stays: it means no folder
      {"PHPRC", d + "/open/php.ini", std::nullopt, open},
      {"PHPRC", d + "/good/php.ini", d + "/good/php.ini", ""},
      {"R_PROFILE_USER", d + "/nobodys/.Rprofile", std::nullopt, nobodys},
      {"FONTCONFIG_FILE", std::nullopt, std::nullopt, ""},
      {"HOME", d + "/open", privateFolder, open},
      {"HOME", "../home-x", privateFolder,
       d + "/sticky/home-x does not exist, and others may create it in " + d + "/sticky"},
      {"HOME", home, home, ""},
      {"LANG", "de_DE.UTF-8", "de_DE.UTF-8", ""},
      {"LC_ALL", d + "/open/locale", std::nullopt, open},
      {"LANGUAGE", "de:en", "de:en", ""},
      {"LANGUAGE", "de:" + d + "/open/x:en", std::nullopt, gettext},
      {"LANGUAGE", "de:../../x", std::nullopt, gettext},
      {"TZ", "Europe/Berlin", "Europe/Berlin", ""},
      {"TZ", "EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0", ""},
      {"TZ", ":" + d + "/open/zone", std::nullopt, open},
      {"TZ", "../../../../" + d + "/open/zone", std::nullopt, open},
      {"USER", "alice", "alice", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
    const TrustedVariable trusted = trustedVariable(helperVariableRow(c.variable), c.value, home, privateFolder);
    EXPECT_EQ(trusted.value, c.given);
    EXPECT_EQ(trusted.dropped, c.dropped);
  }
}

// While the scope lives the helpers see the variables as the trust rule leaves them; the first step
// says once what was left out and why, a later one says nothing; the program's own variables stay as
// they were. A program found only in a folder left out of PATH is named with that folder.
TEST_F(HelperVariablesTest, ScopeLeavesOutWhatOthersMayChangeAndSaysSoAtTheFirstStep) {
  testing::writeFile(d + "/open/korvelan-only-here", "#!/bin/sh\n");
  chmod((d + "/open/korvelan-only-here").c_str(), 0755);
  const testing::ScopedVariable path("PATH", d + "/open:/usr/bin:/bin");
  const testing::ScopedVariable home("HOME", d + "/open");
  const testing::ScopedVariable python("PYTHONPATH", d + "/good:" + d + "/open");
  const testing::ScopedVariable profile("R_PROFILE_USER", d + "/open/.Rprofile");
  const testing::ScopedVariable fonts("FONTCONFIG_FILE", d + "/good/fonts.conf");
  ::testing::internal::CaptureStderr();
  std::string folder;
  {
    const RunScope scope;
    folder = runFolder().path();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(runShell("printf '%s|%s|%s|%s|%s' \"$PATH\" \"$HOME\" \"$PYTHONPATH\" \"${R_PROFILE_USER-unset}\" "
                         "\"$FONTCONFIG_FILE\" > " + shellWord(d + "/seen"))
                    .succeeded());
    EXPECT_EQ(readFile(d + "/seen"), "/usr/bin:/bin|" + folder + "|" + d + "/good|unset|" + d + "/good/fonts.conf");
    EXPECT_EQ(whereLeftOut("korvelan-only-here"), ": it is in " + d + "/open, which the helpers' command search path "
              "leaves out (" + d + "/open may be written by others)");
    EXPECT_EQ(whereLeftOut("sh"), "");
    const std::string open = d + "/open may be written by others";
    for (const std::string& expected :
         {"Note: the helper programs get the run's private folder as HOME in place of " + d + "/open (" + open +
          ").\n"
          "Note: the command search path (PATH) of the helper programs leaves out " + d + "/open (" + open + ").\n"
          "Note: the helper programs' PYTHONPATH leaves out " + d + "/open (" + open + ").\n"
          "Note: the helper programs run without R_PROFILE_USER=" + d + "/open/.Rprofile (" + open + ").\n",
          std::string()}) {
      ::testing::internal::CaptureStderr();
      HelperStep step("a step");
      step.finish();
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
    }
    EXPECT_EQ(std::string(std::getenv("HOME")), d + "/open");
  }
  EXPECT_EQ(std::string(std::getenv("PATH")), d + "/open:/usr/bin:/bin");
  EXPECT_EQ(std::string(std::getenv("R_PROFILE_USER")), d + "/open/.Rprofile");
  EXPECT_FALSE(fileExists(folder));
}

// The places R and Python read by default below the home (and R's site library) pass the same rule
// when no variable names another place: one that others may write to is kept from the helpers by the
// variables that turn it off, with a note; where a variable names the place, the variable is checked
// instead; a sound home gives nothing to say.
TEST_F(HelperVariablesTest, DefaultsBelowTheHomeThatOthersMayWriteAreKeptFromTheHelpers) {
  const std::string h = d + "/good";
  const testing::ScopedVariable home("HOME", h);
  const testing::ScopedVariable userBase("PYTHONUSERBASE");
  const testing::ScopedVariable libsUser("R_LIBS_USER");
  const testing::ScopedVariable profile("R_PROFILE_USER");
  const testing::ScopedVariable environFile("R_ENVIRON_USER");
  for (const char* name : {"PYTHONUSERBASE", "R_LIBS_USER", "R_PROFILE_USER", "R_ENVIRON_USER"}) unsetenv(name);
  const auto notesAndSeen = [&] {
    const RunScope scope;
    ::testing::internal::CaptureStderr();
    {
      HelperStep step("a step");
      step.finish();
    }
    // R's site library below /usr/local is this machine's: its own test below sets it as it needs.
    std::string seen;
    for (const std::string& line : testing::splitLines(::testing::internal::GetCapturedStderr()))
      if (!line.starts_with("Note: the helper programs do without R's site library")) seen += line + "\n";
    for (const char* name : {"R_LIBS_USER", "PYTHONNOUSERSITE", "R_PROFILE_USER", "R_ENVIRON_USER"})
      seen += std::string(name) + "=" + testing::seenByHelper(name, d + "/") + "\n";
    return seen;
  };
  folder("good/R", 0755);
  folder("good/R/x86_64-pc-linux-gnu-library", 0755);
  folder("good/R/x86_64-pc-linux-gnu-library/4.2", 0755);
  folder("good/.local", 0755);
  folder("good/.local/lib", 0755);
  folder("good/.local/lib/python3.11", 0755);
  folder("good/.local/lib/python3.11/site-packages", 0755);
  testing::writeFile(h + "/.Rprofile", "\n");
  EXPECT_EQ(notesAndSeen(),
            "R_LIBS_USER=(unset)\nPYTHONNOUSERSITE=(unset)\nR_PROFILE_USER=(unset)\n"
            "R_ENVIRON_USER=(unset)\n");

  chmod((h + "/R/x86_64-pc-linux-gnu-library/4.2").c_str(), 0777);
  chmod((h + "/.local/lib/python3.11/site-packages").c_str(), 0777);
  chmod((h + "/.Rprofile").c_str(), 0666);
  EXPECT_EQ(
      notesAndSeen(),
      "Note: the helper programs do without R's start-up profile (" + h +
          "/.Rprofile may be written by others).\n"
          "Note: the helper programs do without R's user library (" +
          h +
          "/R/x86_64-pc-linux-gnu-library/4.2 may be written by others).\n"
          "Note: the helper programs do without Python's user site (" +
          h + "/.local/lib/python3.11/site-packages may be written by others).\n" +
          "R_LIBS_USER=/dev/null\nPYTHONNOUSERSITE=1\nR_PROFILE_USER=/dev/null\nR_ENVIRON_USER=(unset)\n");

  // A variable that names another place: that place is what is checked.
  folder("good/pybase", 0755);
  folder("good/pybase/lib", 0755);
  folder("good/pybase/lib/python3.11", 0777);
  libsUser.set(h + "/lib");
  userBase.set(h + "/pybase");
  profile.set(h + "/lib/Rprofile");
  EXPECT_EQ(notesAndSeen(), "Note: the helper programs do without Python's user site (" + h +
                                "/pybase/lib/python3.11 may be written by others).\n" + "R_LIBS_USER=" + h +
                                "/lib\nPYTHONNOUSERSITE=1\nR_PROFILE_USER=" + h +
                                "/lib/Rprofile\nR_ENVIRON_USER=(unset)\n");
}

// R's site library below /usr/local, which Debian's R reads before any other: where the staff group
// may write to it (root:staff, mode 2775, as an administrator who opted in leaves it), R gets
// R_ENVIRON and R_LIBS_SITE that keep it out, with a note; a sound one (root's, 0755) passes as it is.
// The folder is set for each row in a mount namespace of its own.
TEST_F(HelperVariablesTest, StaffWritableSiteLibraryIsKeptFromRAndASoundOneIsNot) {
  constexpr const char* kSiteLibrary = "/usr/local/lib/R/site-library";
  if (!fs::is_directory(kSiteLibrary)) GTEST_SKIP() << "R made no site library below /usr/local";
  const group* staff = getgrnam("staff");
  if (staff == nullptr) GTEST_SKIP() << "no staff group here";
  const struct {
    const char* name;
    gid_t group;
    mode_t mode;
    std::string seen;  // the notes, then R_ENVIRON and R_LIBS_SITE as R gets them
  } cases[] = {
      {"staff may write", staff->gr_gid, 02775,
       "Note: the helper programs do without R's site library (" + std::string(kSiteLibrary) +
           " may be written by others).\nR_ENVIRON=/dev/null\nR_LIBS_SITE=/usr/lib/R/site-library\n"},
      {"root's alone", 0, 0755, "R_ENVIRON=(unset)\nR_LIBS_SITE=(unset)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string site = d + "/site-" + std::to_string(c.mode);
    folder(site.substr(d.size() + 1), c.mode);
    ASSERT_EQ(chown(site.c_str(), 0, c.group), 0);
    chmod(site.c_str(), c.mode);
    const std::string seenFile = d + "/seen-site";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(site.c_str(), kSiteLibrary, nullptr, MS_BIND, nullptr) != 0)
        _exit(3);
      const HelperEnvironment built = buildHelperEnvironment({"HOME=" + d + "/good", "PATH=/usr/bin:/bin"},
                                                             d + "/private", HelperKind::Tool);
      std::string seen;
      for (const std::string& note : built.notes) seen += note + "\n";
      for (const char* name : {"R_ENVIRON", "R_LIBS_SITE"})
        seen += std::string(name) + "=" + built.value(name).value_or("(unset)") + "\n";
      testing::writeFile(seenFile, seen);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(seenFile), c.seen);
  }
}

// What fontconfig reads below the home whatever the variables say (~/.fonts, ~/.fonts.conf,
// ~/.fonts.conf.d, ~/.local/share/fonts, ~/.config/fontconfig) passes the rule with what it links
// to, as a user's own fonts do; where it fails, the helpers do without it: a folder named by an XDG
// variable gets one of the run's in the private folder, one that only the home names takes the home
// with it. The converter (php5 with Chromium, whose Vulkan loader reads layers below the home and the
// XDG folders) gets its home and XDG folders in the private folder, whatever the user's are.
TEST_F(HelperVariablesTest, FontconfigsHomeFoldersPassTheRuleAndTheConverterGetsHomesOfItsOwn) {
  const std::string privateFolder = d + "/private";
  const std::string nobodys = d + "/nobodys belongs to " + testing::untrustedOwner("nobody", 65534);
  const struct {
    const char* name;
    std::string below;   // made below the home: a link when `to` is given, else a file or folder
    std::string to;      // where the link leads
    mode_t mode;         // of the file or folder (0: a link)
    std::string home;    // the helpers' HOME: "h" the home, "p" the private folder
    std::string config;  // XDG_CONFIG_HOME, or "(unset)"
    std::string data;    // XDG_DATA_HOME, or "(unset)"
    std::string note;
  } cases[] = {
      {"nothing below the home", "", "", 0, "h", "(unset)", "(unset)", ""},
      {"~/.fonts of the user's own", ".fonts", "", 0755, "h", "(unset)", "(unset)", ""},
      {"~/.fonts linked to a folder that passes", ".fonts", d + "/good", 0, "h", "(unset)", "(unset)", ""},
      {"~/.fonts linked to another user's", ".fonts", d + "/nobodys", 0, "p", "(unset)", "(unset)",
       "Note: the helper programs do without fontconfig's folder ~/.fonts, so they get the run's private "
       "folder "
       "as HOME (" +
           nobodys + ")."},
      {"~/.fonts.conf others may write", ".fonts.conf", "", 0666, "p", "(unset)", "(unset)",
       "Note: the helper programs do without fontconfig's file ~/.fonts.conf, so they get the run's private "
       "folder as HOME (HOME/.fonts.conf may be written by others)."},
      {"~/.local/share/fonts linked to a folder open to all", ".local/share/fonts", d + "/open", 0, "h",
       "(unset)", privateFolder + "/.local/share",
       "Note: the helper programs do without fontconfig's user fonts (" + d +
           "/open may be written by others)."},
      {"~/.config others may write", ".config", "", 0777, "h", privateFolder + "/.config", "(unset)",
       "Note: the helper programs do without fontconfig's user configuration (HOME/.config may be written by "
       "others)."},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = d + "/home-" + std::to_string(row++);
    folder(home.substr(d.size() + 1), 0755);
    if (!c.below.empty()) {
      fs::create_directories(fs::path(home + "/" + c.below).parent_path());
      if (!c.to.empty()) {
        ASSERT_EQ(symlink(c.to.c_str(), (home + "/" + c.below).c_str()), 0);
      } else if (c.below.ends_with(".conf")) {
        testing::writeFile(home + "/" + c.below, "<fontconfig/>\n");
        chmod((home + "/" + c.below).c_str(), c.mode);
      } else {
        folder(home.substr(d.size() + 1) + "/" + c.below, c.mode);
      }
    }
    const auto named = [&](std::string text) {
      for (std::size_t at = text.find("HOME/"); at != std::string::npos; at = text.find("HOME/"))
        text.replace(at, 4, home);
      return text;
    };
    const std::vector<std::string> inherited{"HOME=" + home, "PATH=/usr/bin:/bin"};
    const HelperEnvironment tool = buildHelperEnvironment(inherited, privateFolder, HelperKind::Tool);
    EXPECT_EQ(tool.value("HOME"), c.home == "h" ? home : privateFolder);
    EXPECT_EQ(tool.value("XDG_CONFIG_HOME").value_or("(unset)"), c.config);
    EXPECT_EQ(tool.value("XDG_DATA_HOME").value_or("(unset)"), c.data);
    std::string notes;
    for (const std::string& note : tool.notes)
      if (note.find("fontconfig") != std::string::npos) notes += note;
    EXPECT_EQ(notes, named(c.note));

    const HelperEnvironment converter =
        buildHelperEnvironment(inherited, privateFolder, HelperKind::Converter);
    const std::string own = privateFolder + "/converter-home";
    EXPECT_EQ(converter.value("HOME"), own);
    EXPECT_EQ(converter.value("XDG_CONFIG_HOME"), own + "/.config");
    EXPECT_EQ(converter.value("XDG_DATA_HOME"), own + "/.local/share");
    EXPECT_EQ(converter.value("XDG_CACHE_HOME"), own + "/.cache");
    EXPECT_EQ(converter.value("TMPDIR"), privateFolder);
    EXPECT_EQ(converter.value("PATH"), "/usr/bin:/bin");
  }
}

}  // namespace
}  // namespace korvelan
