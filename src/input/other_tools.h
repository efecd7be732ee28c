// What lines that no input layout reads as written look like, when it is something the notes can
// name: another tool's motif file, or a layout written almost as it must be.
#pragma once

#include "input/layouts.h"
#include "input/read_notes.h"

namespace korvelan {

// The first kind of the table that `lines` look like, or none. Costs a few looks at each line.
const LooksLike* looksLike(BlockLines lines);

}  // namespace korvelan
