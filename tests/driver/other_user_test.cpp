// Whole runs of the real program by an ordinary user, beside a hostile co-user on the same machine:
// the program runs as user 4711 from a copy of run/ in that user's home, with the input folder typed
// relative to it (motifs/), and the real logo tool, R, PHP and Chromium. The co-user (4712) owns
// folders that the user's environment variables name, or may write to them; code planted there must
// never run, and the run says once what it left out. The same variables at the user's own folders
// are honoured. Needs root to start the runs as those users; skipped elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "system/shell.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::listDir;
using testing::readFile;
using testing::splitLines;
using testing::writeFile;

constexpr uid_t kUser = 4711;
constexpr uid_t kCoUser = 4712;

// Each variable a helper takes code or data through, with where the co-user's value points and where
// the user's own does (relative to the run's base folder: "co/" is the co-user's folder, "open/" root's
// that anyone may write to, "home/" the user's home; a value that starts with "/" is taken as it is). A
// list variable is given as the co-user's entry, then the user's own: only the first must go.
struct VariableCase {
  const char* name;
  const char* hostile;
  const char* own;  // empty: not tried at the user's own (it would change what the helper is)
  bool list = false;
};
const VariableCase kVariables[] = {
    {"HOME", "co/home", "home"},
    {"PYTHONPATH", "co/py", "home/py", true},
    {"PYTHONUSERBASE", "open/pybase", "home/pybase"},
    {"PYTHONHOME", "co/pyhome", ""},
    {"PYTHONPYCACHEPREFIX", "open/pycache", "home/pycache"},
    {"R_LIBS", "open/rlib", "home/rlib", true},
    {"R_LIBS_USER", "co/rlib", "home/rlib", true},
    {"R_LIBS_SITE", "co/rlib", "/usr/lib/R/site-library", true},
    {"R_PROFILE", "co/Rprofile.site", "home/Rprofile.site"},
    {"R_PROFILE_USER", "co/.Rprofile", "home/Rprofile"},
    {"R_ENVIRON", "open/Renviron.site", "home/Renviron.site"},
    {"R_ENVIRON_USER", "co/.Renviron", "home/Renviron"},
    {"R_TESTS", "co/tests.R", "home/tests.R"},
    {"PHPRC", "co/php", "home/php"},
    {"PHP_INI_SCAN_DIR", "co/conf.d", "home/conf.d", true},
    {"GS_LIB", "co/gs", "home/gs", true},
    {"GS_FONTPATH", "open/fonts", "home/fonts", true},
    {"FONTCONFIG_FILE", "co/fonts.conf", "/etc/fonts/fonts.conf"},
    {"FONTCONFIG_PATH", "co/fontconfig", "/etc/fonts", true},
    {"XDG_CONFIG_HOME", "co/config", "home/config"},
    {"XDG_DATA_HOME", "open/data", "home/data"},
    {"XDG_CACHE_HOME", "co/cache", "home/cache"},
    {"XDG_DATA_DIRS", "open/share", "/usr/share", true},
    {"BASH_ENV", "co/bashenv.sh", "home/bashenv.sh"},
    {"GCONV_PATH", "open/gconv", "home/gconv", true},
    {"LOCPATH", "co/locale", "home/locale"},
    {"OPENSSL_CONF", "co/openssl.cnf", "/etc/ssl/openssl.cnf"},
};

// What the user's own start-up files write, and what the co-user's would write if they ran.
constexpr const char* kSiteCustomize =
    "import os\n"
    "with open(os.environ.get('MARKERS', '/nonexistent') + '/MARK-python', 'w') as f:\n"
    "    f.write('\\n'.join('%s=%s' % kv for kv in sorted(os.environ.items())))\n";

class OtherUserRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "runs as other users need root to start";
    for (const char* program : {"setpriv", "weblogo", "Rscript", "php5", "chromium-headless-shell"})
      if (!testing::installed(program)) GTEST_SKIP() << program << " is not installed";
    chmod(b.c_str(), 0755);
    // The user's home with a copy of run/, and the program and its logo client where the user may run them.
    fs::create_directories(root);
    fs::copy(testing::sourceDir() + "/run", root, fs::copy_options::recursive);
    fs::remove_all(root + "result");
    fs::create_directories(root + "result");
    for (const char* folder : {"home/py", "home/pybase", "home/pycache", "home/rlib", "home/php", "home/conf.d",
                               "home/gs", "home/fonts", "home/config", "home/data", "home/cache", "home/tmp",
                               "home/bin", "home/gconv", "home/locale"})
      fs::create_directories(b + folder);
    writeFile(b + "home/py/sitecustomize.py", kSiteCustomize);
    // The user's own PHP scan folder holds what the interpreter's own does (its extensions).
    const std::string scanned = testing::commandOutput("php -r 'echo PHP_CONFIG_FILE_SCAN_DIR;'");
    if (!scanned.empty())
      for (const auto& entry : fs::directory_iterator(scanned))
        fs::copy_file(entry.path(), b + "home/conf.d/" + entry.path().filename().string());
    writeFile(b + "home/Rprofile", "writeLines(names(Sys.getenv()), file.path(Sys.getenv('MARKERS'), 'MARK-R'))\n");
    writeFile(b + "home/php/php.ini", "auto_prepend_file=" + b + "home/prepend.php\n");
    writeFile(b + "home/prepend.php", "<?php file_put_contents(getenv('MARKERS') . '/MARK-php', 'x'); ?>\n");
    for (const char* file : {"home/Rprofile.site", "home/Renviron.site", "home/Renviron", "home/tests.R",
                             "home/bashenv.sh"})
      writeFile(b + file, "\n");
    // A stand-in Rscript first on the user's own PATH shows what R is handed.
    writeFile(b + "home/bin/Rscript", "#!/bin/sh\nenv > \"$MARKERS/env-R\"\nexec /usr/bin/Rscript \"$@\"\n");
    chmod((b + "home/bin/Rscript").c_str(), 0755);
    chownAll(b + "home", kUser);
    chmod((b + "home/tmp").c_str(), 0700);

    // The co-user's folders, each holding what would run as the user if it were read.
    for (const char* folder : {"co/home", "co/py", "co/pyhome", "co/rlib", "co/php", "co/conf.d", "co/gs",
                               "co/fontconfig", "co/config", "co/cache", "co/bin", "co/locale", "open/pybase",
                               "open/pycache", "open/rlib", "open/fonts", "open/data", "open/share", "open/gconv"})
      fs::create_directories(b + folder);
    const std::string planted = "cat > /dev/null; touch \"$MARKERS/PLANTED\"";
    writeFile(b + "co/py/sitecustomize.py", "open('" + markers + "PLANTED-python', 'w')\n");
    writeFile(b + "co/home/.Rprofile", "file.create('" + markers + "PLANTED-R-home')\n");
    writeFile(b + "co/.Rprofile", "file.create('" + markers + "PLANTED-R-profile')\n");
    writeFile(b + "co/Rprofile.site", "file.create('" + markers + "PLANTED-R-site')\n");
    writeFile(b + "co/tests.R", "file.create('" + markers + "PLANTED-R-tests')\n");
    writeFile(b + "co/.Renviron", "R_PROFILE_USER=" + b + "co/.Rprofile\n");
    writeFile(b + "co/php/php.ini", "auto_prepend_file=" + b + "co/prepend.php\n");
    writeFile(b + "co/conf.d/zz.ini", "auto_prepend_file=" + b + "co/prepend.php\n");
    writeFile(b + "co/prepend.php", "<?php touch('" + markers + "PLANTED-php'); ?>\n");
    writeFile(b + "co/bashenv.sh", "touch '" + markers + "PLANTED-bash'\n");
    // OpenSSL's configuration may load a module of its own: php reads it at start.
    writeFile(b + "co/openssl.cnf", "openssl_conf = init\n[init]\nproviders = p\n[p]\nplanted = s\n[s]\nmodule = " + b +
                                       "co/planted.so\nactivate = 1\n");
    for (const char* program : {"weblogo", "gs", "Rscript", "php5", "php", "chromium-headless-shell"}) {
      writeFile(b + "co/bin/" + program, "#!/bin/sh\n" + planted + "-" + program + "\"\n");
      chmod((b + "co/bin/" + program).c_str(), 0755);
    }
    chownAll(b + "co", kCoUser);
    chmod((b + "co").c_str(), 0755);
    chownAll(b + "open", 0);
    for (const auto& entry : fs::recursive_directory_iterator(b + "open"))
      if (entry.is_directory()) chmod(entry.path().c_str(), 0777);
    chmod((b + "open").c_str(), 0777);
    fs::create_directories(markers);
    chmod(markers.c_str(), 0777);

    // The program and its logo client, where the user may run them.
    fs::create_directories(b + "bin");
    fs::copy_file(KORVELAN_BINARY, b + "bin/korvelan");
    fs::copy_file(fs::path(KORVELAN_BINARY).parent_path() / "korvelan-logo-client", b + "bin/korvelan-logo-client");
  }

  static void chownAll(const std::string& path, uid_t owner) {
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
    for (const auto& entry : fs::recursive_directory_iterator(path))
      ASSERT_EQ(lchown(entry.path().c_str(), owner, owner), 0);
  }

  // A value of the table as a path.
  std::string place(const std::string& value) const { return value.front() == '/' ? value : b + value; }

  struct Run {
    int status = -1;
    std::string out;
    std::string err;
  };
  // Runs the whole dialogue as the user in the run folder with the example motifs and only the
  // variables given (and MARKERS), the input folder answered "motifs/".
  Run runAsUser(const std::map<std::string, std::string>& variables, const std::string& format = "All",
                const char* trees = "Y") const {
    std::vector<std::string> files = listDir(root + "motifs");
    std::ostringstream answers;
    answers << files.size() << "\n5\n3\n0.75\n2\nmotifs/\n";
    for (const std::string& file : files) answers << file << "\n4\n";
    answers << "14\n" << trees << "\nN\nAll\n" << format << "\nresult/\n";
    writeFile(b + "answers", answers.str());
    std::string command = "cd " + shellWord(root) + " && /usr/bin/env -i MARKERS=" + shellWord(markers);
    for (const auto& [name, value] : variables) command += " " + name + "=" + shellWord(value);
    command += " /usr/bin/setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
               " --clear-groups " + shellWord(b + "bin/korvelan") + " < " + shellWord(b + "answers") + " > " +
               shellWord(b + "out") + " 2> " + shellWord(b + "err");
    Run run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(b + "out");
    run.err = readFile(b + "err");
    return run;
  }

  // The lines of the error stream that begin with "Note: ".
  static std::vector<std::string> notes(const std::string& err) {
    std::vector<std::string> found;
    for (const std::string& line : splitLines(err))
      if (line.starts_with("Note: ")) found.push_back(line);
    return found;
  }

  // Every logo, tree image and PDF the pages name was made.
  void expectEveryPicture(bool trees) const {
    std::size_t logos = 0, pdfs = 0, pngs = 0, pages = 0;
    for (const std::string& name : listDir(result)) {
      if (name.ends_with("image")) logos += listDir(result + name).size();
      pdfs += name.ends_with(".pdf") ? 1 : 0;
      pngs += name.ends_with(".png") ? 1 : 0;
      pages += name.ends_with(".html") ? 1 : 0;
    }
    EXPECT_EQ(logos, 2u * 12);  // the example files' twelve motifs, as read and reverse complement
    EXPECT_EQ(pdfs, pages);
    EXPECT_EQ(pngs, trees ? 2u : 0u);
  }

  testing::TempDir dir;
  const std::string b = dir.path();
  const std::string root = b + "home/run/";
  const std::string result = root + "result/";
  const std::string markers = b + "markers/";
};

// The co-user's folders in every variable: nothing planted there runs (no marker), each variable gets
// one note on the error stream and none twice, and the helpers see the variable without it (R is
// handed the environment the stand-in Rscript records). The run still draws every logo, tree and PDF.
TEST_F(OtherUserRun, CoUsersFoldersInTheVariablesRunNothingAndAreNamedOnce) {
  std::map<std::string, std::string> variables{
      {"PATH", b + "co/bin::" + b + "home/bin:/usr/local/bin:/usr/bin:/bin"},
      {"TMPDIR", b + "home/tmp"},
  };
  for (const VariableCase& v : kVariables)
    variables[v.name] = place(v.hostile) + (v.list && v.own[0] != '\0' ? ":" + place(v.own) : "");
  const Run run = runAsUser(variables);
  ASSERT_EQ(run.status, 0) << run.err;

  // The user's own entry of PYTHONPATH stays: its sitecustomize records what Python is handed.
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-python", "env-R"})) << run.err;
  const std::vector<std::string> said = notes(run.err);
  for (const VariableCase& v : kVariables) {
    SCOPED_TRACE(v.name);
    const auto naming = std::count_if(said.begin(), said.end(), [&](const std::string& line) {
      return line.find(" " + std::string(v.name) + " ") != std::string::npos ||
             line.find(" " + std::string(v.name) + "=") != std::string::npos;
    });
    EXPECT_EQ(naming, 1) << run.err;
  }
  EXPECT_EQ(said.size(), std::size(kVariables) + 1) << run.err;  // and the search path's
  EXPECT_NE(run.err.find("Note: the command search path (PATH) of the helper programs leaves out " + b +
                         "co/bin (" + b + "co belongs to user 4712, neither root nor the running user); \"\" "
                         "(an empty entry names the working folder)."),
            std::string::npos)
      << run.err;

  for (const char* record : {"env-R", "MARK-python"}) {
    SCOPED_TRACE(record);
    std::map<std::string, std::string> handed;
    for (const std::string& line : splitLines(readFile(markers + record)))
      if (const auto equals = line.find('='); equals != std::string::npos)
        handed[line.substr(0, equals)] = line.substr(equals + 1);
    for (const VariableCase& v : kVariables) {
      SCOPED_TRACE(v.name);
      if (std::string(v.name) == "HOME") {
        EXPECT_TRUE(handed[v.name].starts_with(b + "home/tmp/korvelan-")) << handed[v.name];
      } else if (v.list && v.own[0] != '\0') {
        EXPECT_EQ(handed[v.name], place(v.own));
      } else {
        EXPECT_EQ(handed.count(v.name), 0u) << handed[v.name];
      }
    }
    EXPECT_EQ(handed["PATH"], b + "home/bin:/usr/local/bin:/usr/bin:/bin");
  }
  expectEveryPicture(true);
}

// The same variables at the user's own folders are honoured: the helpers get them as they are, the
// user's own start-up files run (Python's sitecustomize, R's profile, PHP's configuration), and the
// run says nothing about them.
TEST_F(OtherUserRun, UsersOwnFoldersInTheVariablesAreHonoured) {
  std::map<std::string, std::string> variables{
      {"PATH", b + "home/bin:/usr/local/bin:/usr/bin:/bin"},
      {"TMPDIR", b + "home/tmp"},
  };
  for (const VariableCase& v : kVariables)
    if (v.own[0] != '\0') variables[v.name] = place(v.own);
  const Run run = runAsUser(variables);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(notes(run.err), std::vector<std::string>{}) << run.err;
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-R", "MARK-php", "MARK-python", "env-R"})) << run.err;
  const std::string python = readFile(markers + "MARK-python");
  for (const auto& [name, value] : variables) {
    if (name == "TMPDIR") continue;  // the helpers' is the run's private folder
    SCOPED_TRACE(name);
    EXPECT_NE((python + "\n").find(name + "=" + value + "\n"), std::string::npos);
    EXPECT_NE(readFile(markers + "env-R").find(name + "=" + value + "\n"), std::string::npos);
  }
  expectEveryPicture(true);
}

// A helper program found only in a folder the helpers' search path leaves out is named with that
// folder where the step misses it; the program's own path goes on as it was.
TEST_F(OtherUserRun, ToolOnlyInALeftOutFolderIsNamed) {
  const Run run = runAsUser({{"PATH", b + "co/bin:/usr/bin:/bin"}, {"TMPDIR", b + "home/tmp"}}, "PDF", "N");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string why = b + "co belongs to user 4712, neither root nor the running user";
  EXPECT_NE(run.err.find("(php5 was not found: it is in " + b + "co/bin, which the helpers' command search path "
                         "leaves out (" + why + ")); the HTML page is kept."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(listDir(markers), std::vector<std::string>{}) << run.err;
}

}  // namespace
}  // namespace korvelan
