// The whole run's scope and the helper steps inside it: the run's private folder and TMPDIR, the
// helpers' environments as the scope built them, SIGXFSZ and the interrupt handlers, from the start of
// the run to its end; and the steps that run helpers, each of which says what the helpers' environment
// leaves out (the first) and what their helpers repeated.
#pragma once

#include <optional>
#include <string>

#include "helpers/helper_environment.h"

namespace korvelan {

// An environment variable of the process as it was when the object was made, put back as it was,
// value or absence, when the object goes; meanwhile its owner sets or unsets it as it needs.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name);
  ~SavedVariable();
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

  const std::optional<std::string>& saved() const { return saved_; }  // none: it was not set

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The environment the helpers of `kind` get, with the values `given` (as buildHelperEnvironment takes
// them): the one the RunScope built; outside a scope, one built now from the process's environment,
// without a private folder.
HelperEnvironment helperEnvironment(HelperKind kind, const GivenVariables& given = {});

// Where a program the helpers did not find is: when `program` is not on the helpers' command search
// path but in a folder of the user's PATH that it leaves out, a clause naming that folder and why it
// was left out (": it is in /opt/lab/bin, which ..."), to follow the words that say it was not found;
// else "".
std::string whereLeftOut(const std::string& program);

// The whole run's scope, while the object lives: one private folder (runFolder(),
// helpers/private_folder.h: mode 0700, in a temporary folder nobody else can change, its path plain),
// which is every helper's working folder and TMPDIR (the private folders that ended runs left beside it
// go: removeEndedRunFolders); the helpers' environments (buildHelperEnvironment), one for each kind of
// helper; SIGXFSZ ignored, so that a file past `ulimit -f` fails its write; and the
// interrupt handlers (helpers/interrupts.h). The first helper step of the run says on the error stream what
// was left out and why. The destructor removes the folder with whatever a killed helper left in it (also when
// memory has run out) and puts back TMPDIR, the handlers and SIGXFSZ as they were.
class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  // Put back last, once the handlers are.
  SavedVariable tmpdir_{"TMPDIR"};
};

// A step that runs helpers, on the main thread; an interrupt while it lives is left to the step, and
// a line its helpers repeat is counted (startCountingHelperLines, helpers/helper_output.h). The first
// step of a run says what the helpers' environment leaves out (RunScope). finish() ends the step:
// it says the repeated lines with their counts, empties the run's private folder of what its helpers
// left there, and when an interrupt came it says so on the error stream and ends the run with status
// 128 + the signal's number: call it once the step has removed its own files. A step left by an
// exception is ended the same way by its destructor, which throws nothing.
class HelperStep {
 public:
  explicit HelperStep(const char* name);
  ~HelperStep();
  HelperStep(const HelperStep&) = delete;
  HelperStep& operator=(const HelperStep&) = delete;

  void finish();

 private:
  void close();

  const char* name_;
  bool open_ = true;
};

}  // namespace korvelan
