// The resident logo renderer of one batch of logos. Each call of the logo program starts an
// interpreter and loads the logo library, and its conversion to JPEG starts Ghostscript, which costs
// a hundred times the drawing itself; while a LogoRenderer lives, one renderer (weblogo-3.4/renderer.py
// under the tool root) keeps the library loaded in drawing workers, one per thread of the batch (at
// most one per processor), each with its own resident Ghostscript, and the wrapper hands them its
// command lines through a Unix socket by the compiled client, so the command lines, and the images,
// stay what they are without it.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>

#include "core/logo_variables.h"
#include "helpers/helper_environment.h"
#include "helpers/private_folder.h"

namespace korvelan {

// The logo tool's files under the tool root: the wrapper every logo command runs, the renderer, and
// the modules the renderer loads from that folder. A batch runs none of them unless every one may be
// run (whyNotRunnable, helpers/trust.h).
inline constexpr const char* kLogoWrapper = "weblogo-3.4/weblogo";
inline constexpr const char* kLogoRendererScript = "weblogo-3.4/renderer.py";
inline constexpr std::array<const char*, 4> kLogoToolFiles = {kLogoWrapper, kLogoRendererScript,
                                                              "weblogo-3.4/logo_worker.py",
                                                              "weblogo-3.4/resident_gs.py"};

// The reply wait in milliseconds for the run's logo time limit (logoTimeLimit): a command with no
// reply from the renderer after it runs the drawing itself, and the renderer stops that drawing's
// worker then. Two thirds of the limit, so that the fallback still ends inside it, unless
// logoReplyWait names a shorter one; empty without a limit (no renderer then).
std::string logoWaits();

// Starts the renderer (when wanted) with `workers` drawing workers, at most one for each processor the
// calling thread may run on, in a private folder (mode 0700) and waits until it listens; a renderer
// that is missing, fails or is not listening in time is given up, and the batch's commands then draw
// on their own. The destructor stops the renderer and whatever it
// still runs, and removes the folder, also when the batch ends by an exception.
class LogoRenderer {
 public:
  explicit LogoRenderer(bool wanted = true, int workers = 1);
  ~LogoRenderer();
  LogoRenderer(const LogoRenderer&) = delete;
  LogoRenderer& operator=(const LogoRenderer&) = delete;

  // The environment of the batch's logo commands: the helpers', with the batch's variables (the reply
  // wait; the socket and client while the renderer listens).
  const HelperEnvironment& environment() const { return environment_; }
  // The renderer's socket while it listens, else "".
  const std::string& socket() const { return socket_; }

 private:
  bool start(int workers, const GivenVariables& batch);
  void stop();

  pid_t pid_ = -1;
  int groupSlot_ = -1;  // the renderer's process group as the interrupt handler knows it
  int lifeline_ = -1;   // the renderer's standard input: closing it tells the renderer to end
  bool listening_ = false;  // it said it listens
  std::string script_;
  PrivateFolder folder_;
  std::string socket_;
  HelperEnvironment environment_;
};

}  // namespace korvelan
