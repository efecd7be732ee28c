// How two paths' results differ, to the last bit: the oracle's verdicts on a run's scans and selection.
// Each returns "" when the two are the same in every field (numbers bit for bit), else where they
// first differ.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "oracle/kernel_scan.h"
#include "oracle/plain_path.h"

namespace korvelan::oracle {

std::string firstDifference(const SelectionOutcome& a, const SelectionOutcome& b);
std::string firstDifference(const std::vector<bestMatchList>& a, const std::vector<bestMatchList>& b);
std::string firstDifference(const std::vector<dataCombinedScore>& a, const std::vector<dataCombinedScore>& b);
// The kernel's records against the plain path's, record by record in the scans' order (each built
// in turn, so the kernel's side stays compact): every field, the position (the shift), the
// orientations and the score's bits among them.
std::string firstDifference(const KernelScan& kernel, const std::vector<dataCombinedScore>& plain);

}  // namespace korvelan::oracle
