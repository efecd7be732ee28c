// Interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGPIPE when standard output or the error
// stream is closed early) of a run and the helper programs it runs.
//
// While the run's scope (RunScope) lives, these signals are caught (one the program was started with
// ignored, as under nohup, stays ignored). The handler does only what is safe inside a signal
// handler: it records the first signal and kills the process groups of the helpers that run at
// that moment (each helper runs in a group of its own, which a terminal's Ctrl-C would not reach).
// During a helper step (the logo stage, a PDF conversion, a tree drawing) the step itself then
// removes the files that exist only while it runs and ends the run with status 128 + the signal's
// number. Outside a step the handler ends the process at once with that status, after one line on
// the error stream naming the run's stage, the removal of the run's claim when nothing was written
// to it yet, and the removal of the run's temporary folder.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>


namespace korvelan {

// The signal that interrupted the run, or 0.
int interruptSignal();

// The process group of a running helper, known to the handler from registerHelperGroup until
// releaseHelperGroup. Release it before the helper is reaped, so that the handler never kills a
// group whose number has been given to someone else. A group registered after an interrupt is
// killed at once.
int registerHelperGroup(pid_t group);  // a slot for releaseHelperGroup; -1 when every slot is taken
void releaseHelperGroup(int slot);

// Stops the helpers of the running step (one that gives up, such as the logo stage once its third
// command was stopped at its time limit): kills the group of every helper running now and of every
// one registered later, until the step ends.
void stopStepHelpers();
// Whether the running step's helpers were stopped so, or by an interrupt of the run: a helper killed
// then ended for that reason, not by a fault of its own.
bool stepHelpersStopped();

// What the run is doing, for the line an interrupt outside a helper step writes on the error stream:
// "Interrupted by signal N (Name) during " + name + ": " + outcome. Both texts are fixed (string
// literals), so the handler may read them at any moment.
struct RunStage {
  const char* name;
  const char* outcome;
};
void setRunStage(const RunStage& stage);

// The empty file that claims the run's job identifier (its input listing, under its hidden name until
// the listing is written), with the identity it was created with. An interrupt outside a step, or
// removeUnwrittenClaim, removes it while it is still that empty file; the path is kept in a fixed
// buffer, so neither needs memory.
void setRunClaim(const std::string& path, std::uint64_t device, std::uint64_t inode);
void removeUnwrittenClaim();

// Holds the caught signals back on the calling thread while it lives (for work a signal must not cut
// in two, such as making the run's claim and naming it to the handler); one that came meanwhile is
// handled when it goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Catches the run's interrupt signals from now on (one the program was started with ignored, as
// under nohup, stays ignored), with `runFolder` (the run's private folder, or "") as the folder the
// handler removes. An exit() from a library while they are caught (libgomp when it cannot start its
// threads) ends the run as one that ran out of memory: "Error: not enough memory for this run.",
// status 1, the helpers' groups killed, an unwritten claim and the folder removed. releaseInterrupts
// puts the handlers back as they were and forgets the folder, the claim and the stage.
void catchInterrupts(const std::string& runFolder);
void releaseInterrupts();

// A helper step begins or ends (HelperStep, helpers/run_scope.h): while one runs, an
// interrupt is left to the step. The last one to end takes back stopStepHelpers.
void helperStepBegins();
void helperStepEnds();
// Ends the run with status 128 + the signal's number, after the line that says in which step it was
// stopped, when an interrupt came; otherwise returns.
void endStepIfInterrupted(const char* stepName);

}  // namespace korvelan
