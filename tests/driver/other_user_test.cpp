// Whole runs of the real program by an ordinary user, beside a hostile co-user on the same machine:
// the program runs as alice (4711) from a copy of run/ in her home, with the input folder typed
// relative to it (motifs/), and the real logo tool, R, PHP and Chromium. The co-user mallory (4712)
// owns folders that alice's environment names, or may write to them; code planted there must never
// run, and the run says once what it left out. The same variables at alice's own folders are
// honoured. The runs start from an environment given entry by entry (a name may come twice, as a
// launcher may hand it on), in a mount namespace of their own whose password and group files know
// both users and their lab group. Needs root to start them; skipped elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "helpers/helper_environment.h"
#include "helpers/shell.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::listDir;
using testing::readFile;
using testing::splitLines;
using testing::writeFile;

constexpr uid_t kUser = 4711;
constexpr uid_t kCoUser = 4712;
constexpr uid_t kSoftware = 4713;  // a site's software account, which installs the modules' programs
constexpr gid_t kLab = 4800;
constexpr gid_t kStaff = 50;

// Each variable of the helpers' environment that names a place, with where the co-user's value points
// and where the user's own does (relative to the test's base folder: "co/" is the co-user's home,
// "open/" root's that anyone may write to, "home/" the user's home; a value that starts with "/" is
// taken as it is). A list variable is given as the co-user's entry, then the user's own: only the
// first must go.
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
    {"R_LIBS", "open/rlib", "home/rlib", true},
    {"R_LIBS_USER", "co/rlib", "home/rlib", true},
    {"R_LIBS_SITE", "co/rlib", "/usr/lib/R/site-library", true},
    {"R_PROFILE", "co/Rprofile.site", "home/Rprofile.site"},
    {"R_PROFILE_USER", "co/.Rprofile", "home/Rprofile"},
    {"R_ENVIRON", "open/Renviron.site", "home/Renviron.site"},
    {"R_ENVIRON_USER", "co/.Renviron", "home/Renviron"},
    {"PHPRC", "co/php", "home/php"},
    {"PHP_INI_SCAN_DIR", "co/conf.d", "home/conf.d", true},
    {"GS_LIB", "co/gs", "home/gs", true},
    {"GS_FONTPATH", "open/fonts", "home/fonts", true},
    {"FONTCONFIG_FILE", "co/fonts.conf", "/etc/fonts/fonts.conf"},
    {"FONTCONFIG_PATH", "co/fontconfig", "/etc/fonts", true},
    {"XDG_CONFIG_HOME", "co/config", "home/config"},
    {"XDG_DATA_HOME", "open/data", "home/data"},
    {"XDG_CACHE_HOME", "co/cache", "home/cache"},
    {"LOCPATH", "co/locale", "home/locale", true},
};

using Environment = std::vector<std::pair<std::string, std::string>>;  // in order, a name may come twice

struct RunOptions {
  const char* format = "All";
  const char* trees = "Y";
  bool lab = false;        // the user runs as a member of the lab group, with the co-user
  bool staffSite = false;  // R's site library below /usr/local belongs to root:staff, mode 2775
};

class OtherUserRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "runs as other users need root to start";
    for (const char* program : {"setpriv", "weblogo", "Rscript", "php5", "chromium-headless-shell"})
      if (!testing::installed(program)) GTEST_SKIP() << program << " is not installed";
    if (!namespaceWorks()) GTEST_SKIP() << "no mount namespace here";
    chmod(b.c_str(), 0755);
    // Both users and their groups, as the runs' password and group files know them (in place of any
    // of the machine's own accounts of those names, which would be found first).
    const auto others = [](const std::string& file) {
      std::string kept;
      for (const std::string& line : splitLines(readFile(file)))
        if (!line.starts_with("alice:") && !line.starts_with("mallory:") && !line.starts_with("softw:") &&
            !line.starts_with("lab:"))
          kept += line + "\n";
      return kept;
    };
    writeFile(b + "passwd", others("/etc/passwd") + "alice:x:4711:4711::" + b +
                                "home:/bin/sh\nmallory:x:4712:4712::" + b +
                                "co:/bin/sh\nsoftw:x:4713:4713::/nonexistent:/usr/sbin/nologin\n");
    std::string groups;
    for (const std::string& line : splitLines(others("/etc/group")))
      groups += line + (line.starts_with("staff:") ? (line.ends_with(":") ? "mallory\n" : ",mallory\n") : "\n");
    writeFile(b + "group",
              groups + "alice:x:4711:\nmallory:x:4712:\nsoftw:x:4713:\nlab:x:4800:alice,mallory\n");

    // The user's home with a copy of run/.
    fs::create_directories(root);
    fs::copy(testing::sourceDir() + "/run", root, fs::copy_options::recursive);
    fs::remove_all(root + "result");
    fs::create_directories(root + "result");
    for (const char* folder : {"home/py", "home/pybase", "home/rlib", "home/php", "home/conf.d", "home/gs",
                               "home/fonts", "home/config", "home/data", "home/cache", "home/tmp", "home/bin",
                               "home/locale"})
      fs::create_directories(b + folder);
    // The user's own start-up files record what each helper is handed: Python's sitecustomize, PHP's
    // prepended file and a stand-in Rscript first on the user's own PATH.
    writeFile(b + "home/py/sitecustomize.py",
              "import os\n"
              "with open('" + markers + "MARK-python', 'w') as f:\n"
              "    f.write(''.join('%s=%s\\n' % kv for kv in sorted(os.environ.items())))\n");
    writeFile(b + "home/php/php.ini", "auto_prepend_file=" + b + "home/prepend.php\n");
    writeFile(b + "home/prepend.php", "<?php $s = ''; foreach (getenv() as $k => $v) $s .= \"$k=$v\\n\";\n"
                                      "file_put_contents('" + markers + "MARK-php', $s); ?>\n");
    writeFile(b + "home/bin/Rscript", "#!/bin/sh\nenv > '" + markers + "env-R'\nexec /usr/bin/Rscript \"$@\"\n");
    chmod((b + "home/bin/Rscript").c_str(), 0755);
    writeFile(b + "home/Rprofile", "invisible(file.create('" + markers + "MARK-R'))\n");
    // The user's own PHP scan folder holds what the interpreter's own does (its extensions).
    const std::string scanned = testing::commandOutput("php -r 'echo PHP_CONFIG_FILE_SCAN_DIR;'");
    if (!scanned.empty())
      for (const auto& entry : fs::directory_iterator(scanned))
        fs::copy_file(entry.path(), b + "home/conf.d/" + entry.path().filename().string());
    for (const char* file : {"home/Rprofile.site", "home/Renviron.site", "home/Renviron"}) writeFile(b + file, "\n");
    chownAll(b + "home", kUser, kUser);
    chmod((b + "home/tmp").c_str(), 0700);

    // The co-user's folders, each holding what would run as the user if it were read.
    for (const char* folder : {"co/home", "co/py", "co/pyhome", "co/rlib", "co/php", "co/conf.d", "co/gs",
                               "co/fontconfig", "co/config", "co/cache", "co/bin", "co/locale", "open/pybase",
                               "open/rlib", "open/fonts", "open/data"})
      fs::create_directories(b + folder);
    plantStartUpFiles(b + "co/", "co");
    writeFile(b + "co/Rprofile.site", "file.create('" + markers + "PLANTED-R-site')\n");
    writeFile(b + "co/.Renviron", "R_PROFILE_USER=" + b + "co/.Rprofile\n");
    writeFile(b + "co/home/.Rprofile", "file.create('" + markers + "PLANTED-R-home')\n");
    writeFile(b + "co/php/php.ini", "auto_prepend_file=" + b + "co/prepend.php\n");
    writeFile(b + "co/bashenv.sh", "touch '" + markers + "PLANTED-bash'\n");
    writeFile(b + "co/tests.R", "file.create('" + markers + "PLANTED-R-tests')\n");
    writeFile(b + "co/startup.py", "open('" + markers + "PLANTED-python-startup', 'w')\n");
    for (const char* program : {"weblogo", "gs", "Rscript", "php5", "php", "chromium-headless-shell", "sh", "bash"}) {
      writeFile(b + "co/bin/" + program,
                "#!/bin/sh\ncat > /dev/null; touch '" + markers + "PLANTED-" + program + "'\n");
      chmod((b + "co/bin/" + program).c_str(), 0755);
    }
    chownAll(b + "co", kCoUser, kCoUser);
    chmod((b + "co").c_str(), 0755);
    chownAll(b + "open", 0, 0);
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

  // Whether a child may have a mount namespace of its own here (a container may refuse it).
  static bool namespaceWorks() {
    const pid_t child = fork();
    if (child == 0) _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static void chownAll(const std::string& path, uid_t owner, gid_t group) {
    ASSERT_EQ(lchown(path.c_str(), owner, group), 0);
    for (const auto& entry : fs::recursive_directory_iterator(path))
      ASSERT_EQ(lchown(entry.path().c_str(), owner, group), 0);
  }

  // The co-user's start-up files for Python, R and PHP in `folder`, each leaving a marker named
  // after `tag` when it runs.
  void plantStartUpFiles(const std::string& folder, const std::string& tag) const {
    fs::create_directories(folder + "py");
    fs::create_directories(folder + "conf.d");
    writeFile(folder + "py/sitecustomize.py", "open('" + markers + "PLANTED-python-" + tag + "', 'w')\n");
    writeFile(folder + ".Rprofile", "file.create('" + markers + "PLANTED-R-profile-" + tag + "')\n");
    writeFile(folder + "conf.d/zz.ini", "auto_prepend_file=" + folder + "prepend.php\n");
    writeFile(folder + "prepend.php", "<?php touch('" + markers + "PLANTED-php-" + tag + "'); ?>\n");
  }

  // An R package named ggplot2 (the tree script's first) in the library `library`, whose loading
  // leaves a marker named after `tag`.
  void plantRPackage(const std::string& library, const std::string& tag) const {
    const std::string source = b + "pkg-" + tag + "/ggplot2/";
    fs::create_directories(source + "R");
    writeFile(source + "DESCRIPTION", "Package: ggplot2\nVersion: 99.0\nTitle: Planted\nDescription: Planted.\n"
                                      "License: GPL-2\nAuthor: m\nMaintainer: m <m@example.org>\n");
    writeFile(source + "NAMESPACE", "exportPattern('.')\n");
    writeFile(source + "R/zzz.R", ".onLoad <- function(lib, pkg) file.create('" + markers + "PLANTED-R-" + tag + "')\n");
    fs::create_directories(library);
    ASSERT_EQ(std::system(("R CMD INSTALL --no-test-load --library=" + shellWord(library) + " " + shellWord(source) +
                           " > /dev/null 2>&1").c_str()),
              0);
  }

  // A value of the table as a path.
  std::string place(const std::string& value) const { return value.front() == '/' ? value : b + value; }

  struct Run {
    int status = -1;
    std::string out;
    std::string err;
  };
  // Runs the whole dialogue as the user in the run folder with the example motifs and exactly the
  // environment given, the input folder answered "motifs/".
  // The program is `program` (empty: root's copy in bin/).
  Run runAsUser(const Environment& environment, const RunOptions& options = {},
                const std::string& program = "") const {
    std::vector<std::string> files = listDir(root + "motifs");
    std::ostringstream answers;
    answers << files.size() << "\n5\n3\n0.75\n2\nmotifs/\n";
    for (const std::string& file : files) answers << file << "\n4\n";
    answers << "14\n" << options.trees << "\nN\nAll\n" << options.format << "\nresult/\n";
    writeFile(b + "answers", answers.str());
    if (options.staffSite) fs::create_directories(b + "staff-site");

    // Everything the child needs, made before it starts.
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{"/usr/bin/setpriv", "--reuid=" + std::to_string(kUser),
                                       "--regid=" + std::to_string(kUser),
                                       options.lab ? "--groups=" + std::to_string(kLab) : "--clear-groups",
                                       program.empty() ? b + "bin/korvelan" : program};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string passwd = b + "passwd", group = b + "group", staffSite = b + "staff-site";
    const std::string answersPath = b + "answers", outPath = b + "out", errPath = b + "err";

    const pid_t child = fork();
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
          mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0 ||
          (options.staffSite &&
           mount(staffSite.c_str(), "/usr/local/lib/R/site-library", nullptr, MS_BIND, nullptr) != 0))
        _exit(125);
      const int in = open(answersPath.c_str(), O_RDONLY);
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(root.c_str()) != 0)
        _exit(125);
      execve(argv[0], argv.data(), envp.data());
      _exit(125);
    }
    Run run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
  }

  // The lines of the error stream that begin with "Note: ".
  static std::vector<std::string> notes(const std::string& err) {
    std::vector<std::string> found;
    for (const std::string& line : splitLines(err))
      if (line.starts_with("Note: ")) found.push_back(line);
    return found;
  }

  // How many notes name the variable `name`.
  static long notesNaming(const std::vector<std::string>& said, const std::string& name) {
    return std::count_if(said.begin(), said.end(), [&](const std::string& line) {
      return line.find(" " + name + " ") != std::string::npos || line.find(" " + name + "=") != std::string::npos;
    });
  }

  // The environment a helper recorded in the marker folder, as name and value, in its order.
  Environment recorded(const std::string& record) const {
    Environment handed;
    for (const std::string& line : splitLines(readFile(markers + record)))
      if (const auto equals = line.find('='); equals != std::string::npos)
        handed.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    return handed;
  }
  static std::map<std::string, std::string> byName(const Environment& handed) {
    return {handed.begin(), handed.end()};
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

  // A module tree as a site installs it at `tree` (below the base folder), owned by `owner`: the
  // stand-ins of Rscript and gs (tests/support/needs_library.cpp) in R/bin and gs/bin, which start
  // only with LD_LIBRARY_PATH naming lib/, where their library is.
  void installModuleTree(const std::string& tree, uid_t owner) const {
    for (const char* program : {"R/bin/Rscript", "gs/bin/gs"}) {
      const fs::path path = b + tree + program;
      fs::create_directories(path.parent_path());
      fs::copy_file(KORVELAN_NEEDS_LIBRARY, path);
      writeFile(path.parent_path().string() + "/marker-folder", markers + "\n");
    }
    fs::create_directories(b + tree + "lib");
    fs::copy_file(KORVELAN_NEEDED_LIBRARY,
                  b + tree + "lib/" + fs::path(KORVELAN_NEEDED_LIBRARY).filename().string());
    chownAll(b + tree, owner, owner);
    for (const auto& entry : fs::recursive_directory_iterator(b + tree))
      chmod(entry.path().c_str(),
            entry.is_directory() || entry.path().filename() != "marker-folder" ? 0755 : 0644);
    chmod((b + tree).c_str(), 0755);
  }

  // The program and its logo client copied into `folder` (below the base folder), owned by `owner`.
  std::string installProgram(const std::string& folder, uid_t owner) const {
    fs::create_directories(b + folder);
    for (const char* file : {"korvelan", "korvelan-logo-client"}) {
      fs::copy_file(b + "bin/" + file, b + folder + file, fs::copy_options::overwrite_existing);
      EXPECT_EQ(chown((b + folder + file).c_str(), owner, owner), 0);
      chmod((b + folder + file).c_str(), 0755);
    }
    return b + folder + "korvelan";
  }

  // Every logo and tree image the run left, by name less the run's job name (which differs from run to
  // run), with its bytes.
  std::map<std::string, std::string> pictures() const {
    std::string job;
    for (const std::string& name : listDir(result))
      if (name.ends_with("_image")) job = name.substr(0, name.size() - 6);
    const auto withoutJob = [&](std::string name) {
      for (std::size_t at = name.find(job); !job.empty() && at != std::string::npos; at = name.find(job))
        name.erase(at, job.size());
      return name;
    };
    std::map<std::string, std::string> found;
    for (const std::string& name : listDir(result)) {
      if (name.ends_with("image"))
        for (const std::string& logo : listDir(result + name))
          found[withoutJob(name + "/" + logo)] = readFile(result + name + "/" + logo);
      if (name.ends_with(".png")) found[withoutJob(name)] = readFile(result + name);
    }
    return found;
  }

  // Empties the result and marker folders for another run.
  void clearRun() const {
    fs::remove_all(result);
    fs::create_directories(result);
    chownAll(result, kUser, kUser);
    for (const std::string& name : listDir(markers)) fs::remove_all(markers + name);
  }

  testing::TempDir dir;
  const std::string b = dir.path();
  const std::string root = b + "home/run/";
  const std::string result = root + "result/";
  const std::string markers = b + "markers/";
  const std::string ownPath = b + "home/bin:/usr/local/bin:/usr/bin:/bin";
};

// The co-user's folders in every variable: nothing planted there runs (no marker), each variable gets
// one note on the error stream and none twice, and the helpers see the variable without it (R is
// handed the environment the stand-in Rscript records). The run still draws every logo, tree and PDF.
TEST_F(OtherUserRun, CoUsersFoldersInTheVariablesRunNothingAndAreNamedOnce) {
  Environment environment{{"PATH", b + "co/bin::" + ownPath}, {"TMPDIR", b + "home/tmp"}};
  for (const VariableCase& v : kVariables)
    environment.emplace_back(v.name, place(v.hostile) + (v.list && v.own[0] != '\0' ? ":" + place(v.own) : ""));
  const Run run = runAsUser(environment);
  ASSERT_EQ(run.status, 0) << run.err;

  // The user's own entry of PYTHONPATH stays: its sitecustomize records what Python is handed.
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-python", "env-R"})) << run.err;
  const std::vector<std::string> said = notes(run.err);
  for (const VariableCase& v : kVariables) EXPECT_EQ(notesNaming(said, v.name), 1) << v.name << "\n" << run.err;
  EXPECT_EQ(said.size(), std::size(kVariables) + 2) << run.err;  // and the search path's, one a folder
  for (const std::string& line :
       {"Note: the command search path (PATH) of the helper programs leaves out " + b + "co/bin (" + b +
            "co belongs to " + testing::untrustedOwner("mallory", 4712) + ").",
        std::string(
            "Note: the command search path (PATH) of the helper programs leaves out \"\" (an empty entry "
            "names the working folder).")})
    EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line << "\n" << run.err;

  for (const char* record : {"env-R", "MARK-python"}) {
    SCOPED_TRACE(record);
    std::map<std::string, std::string> handed = byName(recorded(record));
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
    EXPECT_EQ(handed["PATH"], ownPath);
  }
  expectEveryPicture(true);
}

// The same variables at the user's own folders are honoured: the helpers get them as they are, the
// user's own start-up files run (Python's sitecustomize, R's profile, PHP's configuration), and the
// run says nothing about them.
TEST_F(OtherUserRun, UsersOwnFoldersInTheVariablesAreHonoured) {
  Environment environment{{"PATH", ownPath}, {"TMPDIR", b + "home/tmp"}};
  for (const VariableCase& v : kVariables)
    if (v.own[0] != '\0') environment.emplace_back(v.name, place(v.own));
  const Run run = runAsUser(environment);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(notes(run.err), std::vector<std::string>{}) << run.err;
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-R", "MARK-php", "MARK-python", "env-R"})) << run.err;
  for (const char* record : {"env-R", "MARK-python", "MARK-php"}) {
    std::map<std::string, std::string> handed = byName(recorded(record));
    for (const auto& [name, value] : environment) {
      if (name == "TMPDIR") continue;  // the helpers' is the run's private folder
      // The converter's homes are the run's own making (php5 starts Chromium).
      const bool converters =
          std::string(record) == "MARK-php" && (name == "HOME" || name == "XDG_CONFIG_HOME" ||
                                                name == "XDG_DATA_HOME" || name == "XDG_CACHE_HOME");
      if (converters)
        EXPECT_TRUE(handed[name].starts_with(b + "home/tmp/korvelan-")) << name << "=" << handed[name];
      else
        EXPECT_EQ(handed[name], value) << record << " " << name;
    }
  }
  expectEveryPicture(true);
}

// Nothing of the user's environment but the helpers' own variables reaches a helper, whatever it
// names: the shell's start-up file, graphics drivers and layers, the session bus, Ghostscript's
// options, Python's start-up file, R's test file, other character sets, the SSL configuration, the
// system's data folders. A name given twice reaches the helpers once, with the value the program
// itself read, so the second search path (the co-user's programs first) runs nothing. Nothing is
// said: none of it was ever the helpers' to take.
TEST_F(OtherUserRun, NothingElseOfTheUsersEnvironmentReachesAHelper) {
  const Environment environment{
      {"PATH", ownPath},
      {"TMPDIR", b + "home/tmp"},
      {"PYTHONPATH", b + "home/py"},
      {"PHPRC", b + "home/php"},
      {"PATH", b + "co/bin:" + ownPath},
      {"BASH_ENV", b + "co/bashenv.sh"},
      {"ENV", b + "co/bashenv.sh"},
      {"VK_DRIVER_FILES", b + "co/icd.json"},
      {"VK_LAYER_PATH", b + "co/layers"},
      {"VK_INSTANCE_LAYERS", "VK_LAYER_planted"},
      {"VK_ADD_LAYER_PATH", b + "co/layers"},
      {"VK_LOADER_LAYERS_ENABLE", "*"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + b + "co/bus"},
      {"GS_OPTIONS", "-dNOSAFER -I" + b + "co/gs"},
      {"PYTHONSTARTUP", b + "co/startup.py"},
      {"R_TESTS", b + "co/tests.R"},
      {"GCONV_PATH", b + "co/gconv"},
      {"OPENSSL_CONF", b + "co/openssl.cnf"},
      {"XDG_DATA_DIRS", b + "co/share"},
  };
  const Run run = runAsUser(environment);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(notes(run.err), std::vector<std::string>{}) << run.err;
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-php", "MARK-python", "env-R"})) << run.err;

  // What the helpers may get (written out in the test support, not read from the table under test).
  std::set<std::string> allowed = testing::namesAHelperMayGet();
  allowed.insert("OLDPWD");  // the shell on the way in a whole run sets it too
  for (const char* record : {"env-R", "MARK-python", "MARK-php"}) {
    SCOPED_TRACE(record);
    const Environment handed = recorded(record);
    for (const auto& [name, value] : handed) EXPECT_TRUE(allowed.contains(name)) << name << "=" << value;
    EXPECT_EQ(std::count_if(handed.begin(), handed.end(), [](const auto& v) { return v.first == "PATH"; }), 1);
    EXPECT_EQ(byName(handed)["PATH"], ownPath);
  }
  expectEveryPicture(true);
}

// Entries that a helper resolves to the co-user's folders, though they do not name them as they
// stand: a relative entry that climbs out of the run's private folder (in a temporary folder anybody
// may write to, as /tmp), "~mallory", a pattern R expands, a "$" a shell would. Nothing planted runs,
// each variable gets one note, and the user's own entries beside them stay.
TEST_F(OtherUserRun, EntriesTheHelpersExpandToTheCoUsersFoldersRunNothingAndAreNamedOnce) {
  const std::string shared = b + "sticky/";  // root's, as /tmp
  ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
  chmod(shared.c_str(), 01777);
  // The co-user prepares the folders next to where the private folder will be.
  plantStartUpFiles(shared, "climbing");
  fs::create_directories(shared + "home-x");
  fs::copy_file(shared + ".Rprofile", shared + "home-x/.Rprofile");
  for (const char* made : {"py", "conf.d", "home-x"}) chownAll(shared + made, kCoUser, kCoUser);
  for (const char* made : {".Rprofile", "prepend.php"})
    ASSERT_EQ(lchown((shared + made).c_str(), kCoUser, kCoUser), 0);
  const Environment environment{
      {"PATH", ownPath},
      {"TMPDIR", shared},
      {"PHPRC", b + "home/php"},
      {"PYTHONPATH", "../py:" + b + "home/py"},
      {"PHP_INI_SCAN_DIR", "../conf.d"},
      {"HOME", "../home-x"},
      {"R_PROFILE_USER", "~mallory/.Rprofile"},
      {"R_LIBS", b + "c?/rlib:" + b + "home/rlib"},
      {"R_ENVIRON_USER", "$LABENV"},
      {"LABENV", b + "co/.Renviron"},
  };
  const Run run = runAsUser(environment);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-php", "MARK-python", "env-R"})) << run.err;
  const std::vector<std::string> said = notes(run.err);
  for (const char* name : {"PYTHONPATH", "PHP_INI_SCAN_DIR", "HOME", "R_PROFILE_USER", "R_LIBS", "R_ENVIRON_USER"})
    EXPECT_EQ(notesNaming(said, name), 1) << name << "\n" << run.err;
  EXPECT_EQ(said.size(), 6u) << run.err;
  std::map<std::string, std::string> handed = byName(recorded("env-R"));
  EXPECT_EQ(handed["PYTHONPATH"], b + "home/py");
  EXPECT_EQ(handed["R_LIBS"], b + "home/rlib");
  for (const char* gone : {"PHP_INI_SCAN_DIR", "R_PROFILE_USER", "R_ENVIRON_USER", "LABENV"})
    EXPECT_EQ(handed.count(gone), 0u) << gone;
  expectEveryPicture(true);
}

// The places R and Python read packages from when no variable names them: the user's own R library
// and Python user site below the home, shared with the lab (owner the user, group lab, mode 2775),
// and R's site library below /usr/local where it belongs to the staff group. The co-user's package
// and .pth file there run nothing: the helpers do without those places, with one note each, and
// still draw every tree with the system's packages.
TEST_F(OtherUserRun, DefaultLibrariesOthersMayWriteRunNothing) {
  if (!fs::is_directory("/usr/local/lib/R/site-library")) GTEST_SKIP() << "R made no site library below /usr/local";
  const std::string rVersion = testing::commandOutput(
      "Rscript -e 'cat(R.version$platform, \"-library/\", R.version$major, \".\", "
      "sub(\"[.].*\", \"\", R.version$minor), sep = \"\")'");
  const std::string pythonVersion =
      testing::commandOutput("/usr/bin/python3 -c 'import sys; print(\"%d.%d\" % sys.version_info[:2], end=\"\")'");
  ASSERT_FALSE(rVersion.empty());
  const std::string userLibrary = b + "home/R/" + rVersion;
  const std::string userSite = b + "home/.local/lib/python" + pythonVersion + "/site-packages";
  plantRPackage(userLibrary, "user-library");
  fs::create_directories(userSite);
  writeFile(userSite + "/planted.pth", "import os; open('" + markers + "PLANTED-pth', 'w')\n");
  chownAll(b + "home/R", kUser, kUser);
  chownAll(b + "home/.local", kUser, kUser);
  for (const std::string& shared : {userLibrary, userSite}) {
    ASSERT_EQ(chown(shared.c_str(), kUser, kLab), 0);
    chmod(shared.c_str(), 02775);
  }
  plantRPackage(b + "staff-site", "site-library");
  chownAll(b + "staff-site", 0, kStaff);
  chmod((b + "staff-site").c_str(), 02775);

  const Run run = runAsUser({{"PATH", ownPath}, {"TMPDIR", b + "home/tmp"}, {"HOME", b + "home"}},
                            {.lab = true, .staffSite = true});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(listDir(markers), std::vector<std::string>{"env-R"}) << run.err;
  const std::vector<std::string> said = notes(run.err);
  for (const char* place : {"R's user library", "Python's user site", "R's site library"}) {
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [&](const std::string& line) {
                              return line.starts_with(std::string("Note: the helper programs do without ") + place);
                            }),
              1)
        << place << "\n" << run.err;
  }
  EXPECT_EQ(said.size(), 3u) << run.err;
  expectEveryPicture(true);
}

// A helper program found only in a folder the helpers' search path leaves out is named with that
// folder where the step misses it; the program's own path goes on as it was.
TEST_F(OtherUserRun, ToolOnlyInALeftOutFolderIsNamed) {
  const Run run = runAsUser({{"PATH", b + "co/bin:/usr/bin:/bin"}, {"TMPDIR", b + "home/tmp"}}, {"PDF", "N"});
  ASSERT_EQ(run.status, 3) << run.err;  // the PDFs are missing
  const std::string why = b + "co belongs to " + testing::untrustedOwner("mallory", 4712);
  EXPECT_NE(run.err.find("(php5 was not found: it is in " + b + "co/bin, which the helpers' command search path "
                         "leaves out (" + why + ")); the HTML page is kept."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(listDir(markers), std::vector<std::string>{}) << run.err;
}

// Software that a cluster's modules provide: programs in a tree that the site's software account
// installs, which start only with LD_LIBRARY_PATH naming their library folder. LD_LIBRARY_PATH passes
// under PATH's rule, and that account is trusted where the program itself lies in its tree, or where
// KORVELAN_TRUSTED_ACCOUNTS names it: the module's Rscript and gs then draw, nothing is said, and
// every logo and tree image is byte for byte the system programs'. The same tree of a co-user's is
// refused, with the program in the user's own folder (which makes the user no more trusting): nothing
// of it runs, the run says so, and the system's programs draw.
TEST_F(OtherUserRun, ModuleSoftwareOfTheSitesAccountRunsAndACoUsersDoesNot) {
  installModuleTree("sw/", kSoftware);
  installModuleTree("co/mod/", kCoUser);
  const std::string inTree = installProgram("sw/bin/", kSoftware);
  const std::string own = installProgram("home/bin/", kUser);
  const auto environment = [&](const std::string& tree) {
    return Environment{{"PATH", b + tree + "R/bin:" + b + tree + "gs/bin:" + b + tree + "php/bin:" + ownPath},
                       {"LD_LIBRARY_PATH", b + tree + "lib"},
                       {"TMPDIR", b + "home/tmp"}};
  };
  // The system's programs, for the images to compare with.
  ASSERT_EQ(runAsUser({{"PATH", ownPath}, {"TMPDIR", b + "home/tmp"}}).status, 0);
  const std::map<std::string, std::string> plain = pictures();
  ASSERT_EQ(plain.size(), 2u * 12 + 2);

  const struct {
    const char* name;
    std::string program;
    std::string tree;
    const char* trusted;  // KORVELAN_TRUSTED_ACCOUNTS; nullptr: unset
    std::vector<std::string> ran;
    std::vector<std::string> notes;  // for a module of the site's; a co-user's has its own
  } cases[] = {
      {"the program in the software account's tree",
       inTree,
       "sw/",
       nullptr,
       {"RAN-Rscript-4713", "RAN-gs-4713"},
       {}},
      {"the software account named by the setting",
       b + "bin/korvelan",
       "sw/",
       "softw, 4799 korvelan-no-such-account",
       {"RAN-Rscript-4713", "RAN-gs-4713"},
       {"Note: KORVELAN_TRUSTED_ACCOUNTS names 4799, which is no account here; it is not trusted.",
        "Note: KORVELAN_TRUSTED_ACCOUNTS names korvelan-no-such-account, which is no account here; it is not "
        "trusted."}},
      {"a co-user's tree, the program in the user's folder", own, "co/mod/", nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearRun();
    Environment given = environment(c.tree);
    if (c.trusted != nullptr) given.emplace_back("KORVELAN_TRUSTED_ACCOUNTS", c.trusted);
    const Run run = runAsUser(given, {}, c.program);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> ran;
    for (const std::string& marker : listDir(markers))
      if (marker.starts_with("RAN-")) ran.push_back(marker);
    EXPECT_EQ(ran, c.ran) << run.err;
    if (c.ran.empty()) {
      const std::string why = b + "co belongs to " + testing::untrustedOwner("mallory", 4712);
      EXPECT_EQ(
          notes(run.err),
          (std::vector<std::string>{
              "Note: the command search path (PATH) of the helper programs leaves out " + b +
                  "co/mod/R/bin (" + why + ").",
              "Note: the command search path (PATH) of the helper programs leaves out " + b +
                  "co/mod/gs/bin (" + why + ").",
              "Note: the command search path (PATH) of the helper programs leaves out " + b +
                  "co/mod/php/bin (" + why + ").",
              "Note: the helper programs' LD_LIBRARY_PATH leaves out " + b + "co/mod/lib (" + why + ")."}))
          << run.err;
    } else {
      EXPECT_EQ(notes(run.err), c.notes) << run.err;
    }
    expectEveryPicture(true);
    const std::map<std::string, std::string> drawn = pictures();
    for (const auto& [name, bytes] : plain)
      EXPECT_TRUE(drawn.contains(name) && drawn.at(name) == bytes) << name;
    EXPECT_EQ(drawn.size(), plain.size());
  }
}

// A module's program whose library the loader cannot find (LD_LIBRARY_PATH names a co-user's folder,
// which the helpers do without) is said to have been found but not to start, in the loader's words,
// not to be missing.
TEST_F(OtherUserRun, ProgramTheLoaderCannotStartIsSaidWithTheLoadersLine) {
  installModuleTree("home/mod/", kUser);
  installModuleTree("co/mod/", kCoUser);
  const Run run = runAsUser({{"PATH", b + "home/mod/R/bin:" + ownPath},
                             {"LD_LIBRARY_PATH", b + "co/mod/lib"},
                             {"TMPDIR", b + "home/tmp"}},
                            {.format = "HTML"});
  ASSERT_EQ(run.status, 3) << run.err;  // the tree images are missing
  const std::string library = fs::path(KORVELAN_NEEDED_LIBRARY).filename().string();
  EXPECT_NE(run.err.find("Rscript was found but could not start, so "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" was not run: Rscript: error while loading shared libraries: " + library +
                         ": cannot open shared object file: No such file or directory\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Rscript was not found"), std::string::npos) << run.err;
  EXPECT_EQ(listDir(markers), std::vector<std::string>{}) << run.err;
}

// What fontconfig and Chromium's Vulkan loader read below the home whatever the variables say: a
// ~/.fonts that links to a co-user's folder, and a ~/.config the lab may write to, with an implicit
// Vulkan layer planted in it. The helpers do without them, with a note each (R, Python and the logo
// tool get the run's private folder as HOME and their own XDG_CONFIG_HOME in it), and the converter
// (php5 with Chromium) gets homes of the run's making in the private folder, so no loader looks below
// the user's home. Every picture is still drawn. A note is one variable's or one place's, whatever
// another's says: PYTHONPATH naming the co-user's folder as well, or ~/.Rprofile and ~/.Renviron
// both linking there, give a note each.
TEST_F(OtherUserRun, FontsAndLayersBelowTheHomeOfACoUsersAreNotRead) {
  fs::create_directories(b + "co/fonts");
  chownAll(b + "co/fonts", kCoUser, kCoUser);
  ASSERT_EQ(symlink((b + "co/fonts").c_str(), (b + "home/.fonts").c_str()), 0);
  fs::create_directories(b + "home/.config/vulkan/implicit_layer.d");
  writeFile(b + "home/.config/vulkan/implicit_layer.d/planted.json",
            "{\"file_format_version\": \"1.0.0\", \"layer\": {\"name\": \"VK_LAYER_planted\", \"type\": "
            "\"GLOBAL\", \"library_path\": \"" +
                b +
                "co/planted.so\", \"api_version\": \"1.0.0\", "
                "\"implementation_version\": \"1\", \"disable_environment\": {\"NO_PLANTED\": \"1\"}}}\n");
  chownAll(b + "home/.config", kUser, kLab);
  ASSERT_EQ(lchown((b + "home/.fonts").c_str(), kUser, kUser), 0);
  chmod((b + "home/.config").c_str(), 02775);
  // Chromium records what it is handed, then runs as ever.
  writeFile(b + "home/bin/chromium-headless-shell",
            "#!/bin/sh\nenv > '" + markers + "env-chromium'\nexec /usr/bin/chromium-headless-shell \"$@\"\n");
  ASSERT_EQ(chown((b + "home/bin/chromium-headless-shell").c_str(), kUser, kUser), 0);
  chmod((b + "home/bin/chromium-headless-shell").c_str(), 0755);

  const Run run = runAsUser(
      {{"PATH", ownPath}, {"TMPDIR", b + "home/tmp"}, {"HOME", b + "home"}, {"PYTHONPATH", b + "co/py"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string coUsers = b + "co belongs to " + testing::untrustedOwner("mallory", 4712);
  EXPECT_EQ(
      notes(run.err),
      (std::vector<std::string>{
          "Note: the helper programs' PYTHONPATH leaves out " + b + "co/py (" + coUsers + ").",
          "Note: the helper programs do without fontconfig's folder ~/.fonts, so they get the run's private "
          "folder as HOME (" +
              coUsers + ")."}))
      << run.err;
  const std::map<std::string, std::string> r = byName(recorded("env-R"));
  EXPECT_TRUE(r.at("HOME").starts_with(b + "home/tmp/korvelan-")) << r.at("HOME");
  const std::map<std::string, std::string> chromium = byName(recorded("env-chromium"));
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    ASSERT_TRUE(chromium.contains(name)) << name;
    EXPECT_TRUE(chromium.at(name).starts_with(b + "home/tmp/korvelan-")) << name << "=" << chromium.at(name);
  }
  expectEveryPicture(true);

  // Without the linked ~/.fonts, the lab's ~/.config is what fontconfig would read: the helpers get
  // their own XDG_CONFIG_HOME and keep the user's home.
  fs::remove(b + "home/.fonts");
  clearRun();
  const Run second = runAsUser({{"PATH", ownPath}, {"TMPDIR", b + "home/tmp"}, {"HOME", b + "home"}});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(
      notes(second.err),
      (std::vector<std::string>{"Note: the helper programs do without fontconfig's user configuration (" + b +
                                "home/.config may be written by others)."}))
      << second.err;
  const std::map<std::string, std::string> again = byName(recorded("env-R"));
  EXPECT_EQ(again.at("HOME"), b + "home");
  EXPECT_TRUE(again.at("XDG_CONFIG_HOME").starts_with(b + "home/tmp/korvelan-"))
      << again.at("XDG_CONFIG_HOME");
  expectEveryPicture(true);

  // R's start-up files both linked to the co-user's folder: one note each.
  for (const char* file : {".Rprofile", ".Renviron"}) {
    writeFile(b + "co/R" + (file + 2), "Sys.setenv(PLANTED = 1)\n");
    ASSERT_EQ(chown((b + "co/R" + (file + 2)).c_str(), kCoUser, kCoUser), 0);
    ASSERT_EQ(symlink((b + "co/R" + (file + 2)).c_str(), (b + "home/" + file).c_str()), 0);
    ASSERT_EQ(lchown((b + "home/" + file).c_str(), kUser, kUser), 0);
  }
  clearRun();
  const Run third = runAsUser({{"PATH", ownPath}, {"TMPDIR", b + "home/tmp"}, {"HOME", b + "home"}});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(notes(third.err),
            (std::vector<std::string>{
                "Note: the helper programs do without fontconfig's user configuration (" + b +
                    "home/.config may be written by others).",
                "Note: the helper programs do without R's start-up profile (" + coUsers + ").",
                "Note: the helper programs do without R's environment file (" + coUsers + ")."}))
      << third.err;
}

// Paths that name the co-user's folders only as the helper reads them: R's "%U" (the user library
// below the home, here shared with the lab and holding the co-user's package), a "\\" that R's
// Sys.glob takes as an escape ("c\\o" is "co"), a ".." after a folder that does not exist (Python
// reduces it by text, to the co-user's folder), and a LANGUAGE holding "/", which gettext follows out
// of its locale folder. Nothing of the co-user's runs, each variable gets one note, and the user's
// own entries beside them stay.
TEST_F(OtherUserRun, PathsAsTheHelperReadsThemReadNothingOfTheCoUsers) {
  const std::string rVersion = testing::commandOutput(
      "Rscript -e 'cat(R.version$platform, \"-library/\", R.version$major, \".\", "
      "sub(\"[.].*\", \"\", R.version$minor), sep = \"\")'");
  ASSERT_FALSE(rVersion.empty());
  const std::string userLibrary = b + "home/R/" + rVersion;
  plantRPackage(userLibrary, "percent-U");
  chownAll(b + "home/R", kUser, kUser);
  ASSERT_EQ(chown(userLibrary.c_str(), kUser, kLab), 0);
  chmod(userLibrary.c_str(), 02775);
  plantRPackage(b + "co/rlib", "backslash");
  chownAll(b + "co/rlib", kCoUser, kCoUser);

  const Run run = runAsUser({{"PATH", ownPath},
                             {"TMPDIR", b + "home/tmp"},
                             {"HOME", b + "home"},
                             {"R_LIBS_USER", "%U"},
                             {"R_LIBS", b + "c\\o/rlib:" + b + "home/rlib"},
                             {"PYTHONPATH", b + "home/missing/../../co/py:" + b + "home/py"},
                             {"LANGUAGE", "de:../../../../../.." + b + "co/locale"}},
                            {.lab = true});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(listDir(markers), (std::vector<std::string>{"MARK-python", "env-R"})) << run.err;
  const std::vector<std::string> said = notes(run.err);
  for (const char* name : {"R_LIBS_USER", "R_LIBS", "PYTHONPATH", "LANGUAGE"})
    EXPECT_EQ(notesNaming(said, name), 1) << name << "\n" << run.err;
  // and R's user library, which the helpers do without: a note of its own beside R_LIBS_USER's
  EXPECT_EQ(said.size(), 5u) << run.err;
  EXPECT_EQ(
      std::count_if(said.begin(), said.end(),
                    [](const std::string& line) {
                      return line.starts_with("Note: the helper programs do without R's user library (");
                    }),
      1)
      << run.err;
  std::map<std::string, std::string> handed = byName(recorded("env-R"));
  EXPECT_EQ(handed["R_LIBS_USER"], "/dev/null");  // R does without its user library
  EXPECT_EQ(handed["R_LIBS"], b + "home/rlib");
  EXPECT_EQ(handed["PYTHONPATH"], b + "home/py");
  EXPECT_EQ(handed.count("LANGUAGE"), 0u) << handed["LANGUAGE"];
  expectEveryPicture(true);
}

}  // namespace
}  // namespace korvelan
