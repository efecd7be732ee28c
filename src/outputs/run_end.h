// The ways a run ends early: a stage that meets a fatal condition says so and ends the run with its
// status, which main turns into the process exit status.
#pragma once

#include <string>

namespace korvelan {

// Ends the run: a stage that meets a fatal condition prints its message and calls this. main turns
// it into the process exit status; nothing else catches it.
struct RunEnded {
  int status;
};
[[noreturn]] void endRun(int status);

// The report-open failure: "Invalid output path or output filename." with no line end, then a line on
// the error stream naming the file (by the name it would have had) and the reason in words
// (writeFailureCause of errno value `error`; 0 when none is known); status 1. When both streams go to
// one place (a terminal) the console line is ended first.
[[noreturn]] void failOutputFile(const std::string& path, int error);
// Why a write into the folder `folder` failed (errno value `error`), in words: a full disk or quota and
// the folder ("the disk or your quota is full in /r/ (No space left on device)"; no folder when
// `folder` is empty), the file size limit with its value, or the system's text.
std::string writeFailureCause(int error, const std::string& folder);

// The input-open failure: "Invalid input path or file name." and a line end, status 1.
[[noreturn]] void failInput();

// The working directory for a stage that needs it (the collections); when it cannot be read (removed
// under the run, or too long) the run ends with the input failure, after a line on the error stream
// saying so, rather than looking things up at the file-system root.
std::string workingDirectoryOrFail();

}  // namespace korvelan
