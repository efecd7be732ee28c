// The outputs a run's answers asked for but the run could not make (a PDF, a logo image, a tree
// image), gathered from the places that say so on the error stream as it happens. A run that goes on
// to its end with any of them missing ends with a status of its own (kMissingOutputsStatus), not 0,
// and its error stream ends with one line that lists them and why, so a batch script can tell.
#pragma once

#include <string>

namespace korvelan {

// Neither success (0) nor a run that could not finish (1), nor a signal's (128 + N).
inline constexpr int kMissingOutputsStatus = 3;

enum class MissingKind { Pdf, LogoImage, TreeImage };

// `count` outputs of the kind were not made; `what` names them (a file, or the folder of images) and
// `why` is the cause as the message that said so gave it. Safe to call from several threads at once.
void noteMissingOutputs(MissingKind kind, long long count, const std::string& what, const std::string& why);

// Whether any output is missing, and the closing line that lists them ("" when none):
// "Missing outputs: 2 PDFs (...; ...), 1976 logo images (...), 1 tree image (...)."
bool outputsMissing();
std::string missingOutputsLine();

// Forgets what was noted (a new run in the same process: the tests).
void clearMissingOutputs();

}  // namespace korvelan
