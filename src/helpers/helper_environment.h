// The environment the helper programs of a run (the logo tool, the PHP interpreter and its converter, R)
// get from it. The run's scope (helpers/run_scope.h) builds it once for each kind of helper.
//
// A helper takes code and data from what its environment names: the folders of its command search path, the
// interpreters' module and library paths, their start-up files, font and configuration folders, its home
// folder. The helpers' environment is therefore built, not inherited: it holds the few variables of
// kHelperVariables (helpers/helper_places.h) and kRunSetVariables and nothing else of the user's, one value
// per name, and each value of the user's that names a place has passed the trust rule of helpers/trust.h
// (whyNotTrustedSource) as the helper resolves it. A list of what is dangerous is never finished (loader,
// graphics, bus and interpreter variables keep turning up); the list of what the helpers need is short. What
// fails is left out, and the run says so once on the error stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/logo_variables.h"

namespace korvelan {

// Which helper an environment is for.
enum class HelperKind {
  Tool,       // the logo tool, R, and php5 itself: the user's home and fonts as they pass
  Converter,  // the PDF step (php5 and the Chromium it starts): HOME and the XDG folders in a home of
              // the run's making (kConverterHome), since Chromium's Vulkan loader reads layers and
              // fontconfig fonts below them, whatever its flags
};

// The converter's home, inside the run's private folder.
inline constexpr const char* kConverterHome = "converter-home";

// Where a variable the run sets itself takes its value from.
enum class RunSetSource {
  PrivateFolder,  // the run's private folder
  Given,          // the value the caller gives for the helpers it starts (buildHelperEnvironment's
                  // `given`): the logo batch's (reports/logo_renderer.h), the renderer's trace
};

struct RunSetVariable {
  const char* name;
  RunSetSource source;
};

// What the run sets in the helpers' environment itself, whatever the user's held.
inline constexpr RunSetVariable kRunSetVariables[] = {
    {"TMPDIR", RunSetSource::PrivateFolder},   {kLogoSocketVariable, RunSetSource::Given},
    {kLogoWaitsVariable, RunSetSource::Given}, {kLogoClientVariable, RunSetSource::Given},
    {kLogoTraceVariable, RunSetSource::Given},
};

// Values given for the variables of RunSetSource::Given, by name.
using GivenVariables = std::vector<std::pair<std::string, std::string>>;

// The environment of one kind of helper: built, never inherited.
struct HelperEnvironment {
  // What the helper gets, one value per name: the kept variables in table order, what keeps R, Python
  // and fontconfig from default places that fail, then what the run sets (but what the program holds
  // for them, which is added as each helper starts; see EnvironmentBlock).
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<std::string> notes;  // what was left out and why, one line per variable or place
  // The folders of the user's PATH that the helpers' leaves out, with why.
  std::vector<std::pair<std::string, std::string>> droppedSearchFolders;

  std::optional<std::string> value(std::string_view name) const;  // none: the helper does not get it
};

// The environment of a helper of `kind`, from the variables the program inherited (`inherited`,
// "NAME=value" entries as the process holds them, the first of a name counting), the run's private
// folder (`privateFolder`; empty: none) and the values `given` for the variables the caller sets
// (RunSetSource::Given; what it names of other variables is not taken). It reads nothing but the files
// and folders it checks and the password database.
HelperEnvironment buildHelperEnvironment(const std::vector<std::string>& inherited,
                                         const std::string& privateFolder, HelperKind kind,
                                         const GivenVariables& given = {});

// The process's own "NAME=value" entries, in the order it holds them.
std::vector<std::string> processEnvironment();

// Sets what the run sets itself (kRunSetVariables): the private folder's, and the values `given`.
void setRunsOwn(HelperEnvironment& environment, const std::string& privateFolder,
                const GivenVariables& given);

// What a helper starts with (execve's environment): the variables of a HelperEnvironment.
class EnvironmentBlock {
 public:
  explicit EnvironmentBlock(const HelperEnvironment& environment);
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;  // "NAME=value"
  std::vector<char*> pointers_;       // to entries_, then a null pointer
};

}  // namespace korvelan
