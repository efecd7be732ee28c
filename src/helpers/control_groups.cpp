#include "helpers/control_groups.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

namespace korvelan {

namespace {

// Past this many folders the search for the run's group inside a namespace gives up: a machine
// with that many groups at one depth is no place to guess in.
constexpr int kMostFoldersSearched = 4096;

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    parts.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// mountinfo writes a blank, tab, line end and backslash in a path as "\" and three octal digits.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

struct CgroupMount {
  bool unified = false;
  std::string root;        // the group at the mount's root, as the run's namespace names it
  std::string mountPoint;  // without the tree's root
  std::string options;     // the super options: "rw,memory", "rw,cpu,cpuacct", ...
};

std::vector<CgroupMount> cgroupMounts(const std::string& root) {
  std::vector<CgroupMount> mounts;
  std::istringstream lines(fileText(root + "proc/self/mountinfo"));
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> fields = splitOn(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 7 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    if (type != "cgroup" && type != "cgroup2") continue;
    mounts.push_back({type == "cgroup2", unescaped(fields[3]), unescaped(fields[4]), dash[3]});
  }
  return mounts;
}

bool mountHolds(const CgroupMount& mount, const std::string& controllers) {
  if (controllers.empty()) return mount.unified;
  if (mount.unified) return false;
  for (const std::string& controller : splitOn(controllers, ','))
    if (!hasController(mount.options, controller)) return false;
  return true;
}

// The path's components, "." and empty ones left out.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  for (std::string& part : splitOn(path, '/'))
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t from = 0) {
  std::string path;
  for (std::size_t i = from; i < parts.size(); ++i) path += "/" + parts[i];
  return path;
}

bool listsProcess(const std::string& folder, const std::string& pid) {
  std::istringstream lines(fileText(folder + "/cgroup.procs"));
  for (std::string line; std::getline(lines, line);)
    if (line == pid) return true;
  return false;
}

// The folders `depth` levels below `folder` whose `tail` lists this process, gathered into `found`.
void searchBelow(const std::string& folder, int depth, const std::string& tail, const std::string& pid,
                 std::vector<std::string>& found, int& searched) {
  if (depth == 0) {
    if (listsProcess(folder + tail, pid)) found.push_back(folder + tail);
    return;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (entry->d_type == DT_DIR ||
        (entry->d_type == DT_UNKNOWN && lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (++searched > kMostFoldersSearched) return;
    searchBelow(folder + "/" + name, depth - 1, tail, pid, found, searched);
  }
}

// The folder of the group `path` (as proc/self/cgroup names it) on `mount`, or "" when it is not on
// it. `own` is set false when the run's group could not be found and the folder is one above it.
std::string folderOn(const std::string& root, const CgroupMount& mount, const std::string& path, bool& own) {
  own = true;
  const std::string top = root + (mount.mountPoint.starts_with('/') ? mount.mountPoint.substr(1) : mount.mountPoint);
  const std::vector<std::string> mountRoot = components(mount.root);
  const std::vector<std::string> group = components(path);
  if (std::find(group.begin(), group.end(), "..") != group.end()) return "";  // outside the namespace
  const auto ups = static_cast<std::size_t>(std::count(mountRoot.begin(), mountRoot.end(), ".."));
  if (ups == 0) {
    // A mount of a group at or above the run's: the run's lies below it by the rest of the path.
    if (mountRoot.size() > group.size() || !std::equal(mountRoot.begin(), mountRoot.end(), group.begin()))
      return "";
    return top + joined(group, mountRoot.size());
  }
  // A mount made outside the namespace: its root lies `ups` levels above the namespace's, whose name
  // the run is not told. The folder that many levels down that lists the run is its group.
  if (ups != mountRoot.size()) return "";
  std::vector<std::string> found;
  int searched = 0;
  searchBelow(top, static_cast<int>(ups), joined(group), std::to_string(getpid()), found, searched);
  if (found.size() == 1) return found.front();
  // Not found (a process namespace of its own renumbers the run): the mount's group holds the run,
  // so its limits are the run's too.
  own = false;
  return top;
}

}  // namespace

bool hasController(const std::string& controllers, const std::string& wanted) {
  for (const std::string& controller : splitOn(controllers, ','))
    if (controller == wanted) return true;
  return false;
}

std::vector<RunControlGroup> runControlGroups(const std::string& root) {
  std::vector<RunControlGroup> groups;
  const std::vector<CgroupMount> mounts = cgroupMounts(root);
  const std::string cgroups = root + "sys/fs/cgroup";
  std::istringstream lines(fileText(root + "proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    // "hierarchy-ID:controller-list:path"; cgroup v2's line is "0::path".
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    RunControlGroup group;
    group.controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    bool mounted = false;
    for (const CgroupMount& mount : mounts) {
      if (!mountHolds(mount, group.controllers)) continue;
      mounted = true;
      group.folder = folderOn(root, mount, path, group.own);
      if (group.folder.empty()) continue;
      group.top = root + (mount.mountPoint.starts_with('/') ? mount.mountPoint.substr(1) : mount.mountPoint);
      break;
    }
    if (!mounted) {
      // No mount known: the usual places.
      group.top = cgroups;
      if (!group.controllers.empty()) {
        const std::string named = cgroups + "/" + group.controllers;
        group.top = access(named.c_str(), F_OK) == 0 ? named : cgroups + "/" + splitOn(group.controllers, ',')[0];
      }
      const std::vector<std::string> parts = components(path);
      if (std::find(parts.begin(), parts.end(), "..") == parts.end()) group.folder = group.top + joined(parts);
    }
    if (!group.folder.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<std::string> groupAndAbove(const RunControlGroup& group) {
  std::vector<std::string> folders;
  std::string folder = group.folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::string top = group.top;
  while (!top.empty() && top.back() == '/') top.pop_back();
  for (;;) {
    folders.push_back(folder);
    if (folder.size() <= top.size()) break;
    folder.erase(folder.rfind('/'));
  }
  return folders;
}

}  // namespace korvelan
