// The run's control groups as the run itself sees them: each hierarchy of /proc/self/cgroup mapped
// to its folder through the mounts of /proc/self/mountinfo (cgroup v1 and v2, mounted anywhere).
// Inside a cgroup namespace (as container runtimes and `unshare -C` give jobs) /proc/self/cgroup
// names the groups from the namespace's root, which is not the root of a mount made outside it:
// the mount's root then reads "/../..", and the run's folder is found below the mount as the one
// whose cgroup.procs lists the run.
#pragma once

#include <string>
#include <vector>

namespace korvelan {

struct RunControlGroup {
  std::string controllers;  // "memory", "cpu,cpuacct", ...; empty for cgroup v2's unified hierarchy
  std::string folder;       // the run's own group
  std::string top;          // the highest group of the hierarchy the run can see (its mount's folder)
  bool own = true;          // false: the run's own group was not found, and `folder` is `top`, a
                            // group above it
};

// The run's groups below `root` ("/" for the machine; the tests give a tree of their own, ending in
// "/"): one for each line of proc/self/cgroup that maps to a folder. Where proc/self/mountinfo names
// no mount of a hierarchy, its folder is taken below sys/fs/cgroup/ (v2 there, v1 in a folder named
// by its controllers or by the controller alone).
std::vector<RunControlGroup> runControlGroups(const std::string& root);

// The folders of `group` from its own up to its top, own first.
std::vector<std::string> groupAndAbove(const RunControlGroup& group);

// Whether the comma list `controllers` holds `wanted`.
bool hasController(const std::string& controllers, const std::string& wanted);

}  // namespace korvelan
