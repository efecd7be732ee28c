// Threads and helper processes that cannot be started for want of a resource (the limit on a user's
// processes, `ulimit -u`, or memory): the run cannot do its work, so it ends the way a run that cannot
// finish ends (run_end.h, run_files.h), with its cause in words, never with an abort.
#pragma once

#include <string>

namespace korvelan {

// True when the error of a failed start (errno, or a std::system_error's code) is a resource running
// out (EAGAIN, ENOMEM), not a fault of the program started.
bool startStarved(int error);

// The cause in words: "Resource temporarily unavailable: the limit on your processes and threads
// (ulimit -u) is 3", or the system's text.
std::string startFailureCause(int error);

// Records the first start that failed so (`what`: "a helper program", "a thread"), from any thread,
// and stops the running step's helpers: no more start, and those running end.
void noteStarvedStart(int error, const char* what);

// Ends the run when a start failed so since the run began: "Error: not enough memory for this run."
// on standard output, a line naming what could not be started and why on the error stream, status 1.
void endRunIfStarved();

// Ends the run at once for a start that failed so (a thread of the main thread's own).
[[noreturn]] void endRunStarved(int error, const char* what);

// Forgets a recorded failure (a new run in the same process: the tests).
void clearStarvedStart();

}  // namespace korvelan
