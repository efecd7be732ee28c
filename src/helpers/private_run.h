// A helper step whose helper never opens a path in the result folder (the PDF step and the tree
// step). Whoever may write in a shared result folder can swap what a name there points at between the
// program's check and a helper's open; so the helper reads and writes only in the run's private
// folder, and the program alone creates what lands in the result folder, through that folder's
// descriptor.
#pragma once

#include <functional>
#include <string>

#include "helpers/shell.h"

namespace korvelan {

struct PrivateRunPlan {
  const char* step = "";          // the step's name, as the interrupt line names it
  std::string keptScript;         // the script's path in the result folder, written first
  std::string keptText;           // its text (it names the result folder's files)
  bool keepScript = false;        // kept for the user, or removed once the helper has ended
  // Names in the run's private folder (runFolder(), helpers/private_folder.h):
  std::string copyName;           // the script's private copy
  std::string copyText;           // its text, naming the private inputs and output
  // Writes the helper's inputs into the private folder, once the copy is there; false: the helper
  // is not run. None: the caller wrote them before.
  std::function<bool()> writeInputs;
  std::string output;             // the finished output's path in the result folder
  std::string privateOutput;      // the name the helper leaves it under in the private folder
  // Why the output the helper left, open as `file` (`size` bytes, above 0), is not whole (a helper
  // that met a full disk may end well and leave a file cut short), in a few words; empty when it is
  // whole. One rule per kind of output; every plan gives one.
  std::function<std::string(int file, long long size)> whyNotWhole;
  std::function<std::string(const std::string& copyPath)> command;  // the command line for the copy
  // Runs the step's helpers in place of `command` (several side by side, each under a limit of its
  // own) and says how they ended, as one command's result; none: `command` runs.
  std::function<ShellResult()> runHelpers;
  HelperKind kind = HelperKind::Tool;                               // whose environment the command runs with
  std::string sizedBy;            // the private input the time limit grows with (limitForFile)
  int limitBase = 0;              // seconds
  int limitPerMiB = 0;            // seconds per started MiB of sizedBy
};

struct PrivateRunResult {
  bool ran = false;          // the copy and the inputs were written, so the command was run
  ShellResult shell;         // how it ended
  int limit = 0;             // its time limit, seconds
  long long outputSize = -1;  // bytes of the finished output copied in; -1: none came out
  std::string notWhole;       // why the helper's output was not taken (plan.whyNotWhole); empty: it
                              // was, or none came out
  int copyError = 0;         // errno of a copy into the result folder that failed (EEXIST: another
                             // file was put under the output's name meanwhile); 0: none
  int privateError = 0;      // errno of the write into the private folder that failed when `ran` is
                             // false (a full TMPDIR: ENOSPC); 0: none known
};

// Runs the plan as one helper step: the kept script is written (a name that is taken ends the run
// before anything runs; one not kept stays under its hidden name), then the private copy and the
// inputs; the output's name is claimed in the result folder by its hidden file (a name that is taken
// ends the run, the script gone first unless it is kept); the command runs on the copy; the output the
// helper left is copied into the hidden file only when the helper ended by itself with status 0 and
// the output is non-empty and whole (plan.whyNotWhole), and only then put under the output's name;
// a claim left empty goes; the script goes unless it is kept, and the step ends (an interrupt ends
// the run here).
PrivateRunResult runPrivately(const PrivateRunPlan& plan);

// Up to `count` bytes of the file open as `file` from `offset` on (fewer at its end or on a read
// error), leaving its position alone: for the tests of a whole output.
std::string bytesAt(int file, long long offset, std::size_t count);

// "the run's private temporary folder", and where the write into it (errno `error`) ran out of room
// (a full TMPDIR, a limit), the folder and the cause: "... folder /tmp/korvelan-Ab3dE9 (the disk or
// your quota is full (No space left on device))".
std::string privateFolderTrouble(const std::string& folder, int error);

// Why the finished output did not reach the result folder `folder`, for PrivateRunResult::copyError
// (a full disk said with the folder, as writeFailureCause says it).
std::string copyTrouble(int error, const std::string& folder);

// Writes a script the run keeps (put under its name once whole) or claims a name with (`keep` false:
// left under its hidden name, for removeOwnOutput once used), as a new file of the run's own: a name
// that is taken, or a write that fails (the script removed then), ends the run with the output failure.
void writeScriptFile(const std::string& path, const std::string& text, bool keep = true);

}  // namespace korvelan
