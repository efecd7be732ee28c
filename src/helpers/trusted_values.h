// A value of the user's environment as the helper that reads it resolves it, checked entry by entry
// against the trust rule (whyNotTrustedSource, helpers/trust.h): what the helpers get of one variable,
// and the pieces the environment's building shares (how a helper resolves a path, what a note shows).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/helper_places.h"

namespace korvelan {

// What the helpers get of one variable.
struct TrustedVariable {
  std::optional<std::string> value;  // none: left out
  std::string dropped;               // what was left out and why, for the note; empty when nothing
  // Of a list: each entry left out, with why (as the notes show it).
  std::vector<std::pair<std::string, std::string>> leftOut;
};

// The value the helpers get of a variable that holds `value` (none: not set), each entry checked by
// whyNotTrustedSource as the helper resolves it: "~" as `home` (the helpers' home) and "~name" as
// that user's home; any other relative or empty entry inside the helpers' working folder, the run's
// private folder `privateFolder`; ".." both as the system follows it and reduced by text, as Python,
// Ghostscript and fontconfig reduce it; R's "%" specifiers as every folder they may stand for. An
// entry that a helper would expand otherwise (a pattern: "*", "?", "["; "$" or "`"; "\\" in R's) is
// left out.
TrustedVariable trustedVariable(const HelperVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder);

// The text with each control character as "?", for a line on the terminal.
std::string visible(std::string text);
// The entries of a ":" list, empty ones included.
std::vector<std::string> entriesOf(const std::string& list);
// Whether a variable of `kind` holds a ":" list.
bool isList(HelperVariableKind kind);
// The path as a helper opens it: "~" is `home` and "~name" that user's home (an unknown user leaves it
// relative); what is relative lies in the helpers' working folder, `privateFolder` (the program's
// own working folder when there is none).
std::string resolved(const std::string& entry, const std::string& home, const std::string& privateFolder);
// Why a helper may not take what the full path `path` names (R's "%" specifiers in it standing for any
// name when `rSpecifiers`), or "": the path both as the system follows its ".." (through the links
// before them) and as a helper that reduces them by text opens it, since a ".." after a missing folder
// or a link names another folder in each.
std::string pathFault(const std::string& path, bool rSpecifiers);

}  // namespace korvelan
