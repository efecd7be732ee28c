// The one scan kernel behind every similarity scan, and the pair-parallel driver that runs it over
// a whole pair set in both directions at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/scoring.h"

namespace korvelan::scanning {

// The fields of one motif that a scan reads. `motif` supplies the matrices; the identity fields are
// held apart because the query motifs of the global database scans take some of them from a record.
struct MotifRef {
  const data* motif = nullptr;
  std::int64_t motifID = 0;
  TextRef name;
  std::int32_t datasetNum = 0;
  std::int64_t motifNumInFile = 0;
};

// The identity fields straight from the motif itself.
MotifRef refOf(const data& motif);
std::vector<MotifRef> refsOf(const std::vector<data>& motifs);

// Where the time of a scan of both directions went, in seconds: laying out and ordering the motifs
// (on the calling thread), and, summed over the threads, adding up the cells, the epilogue (scores,
// best pairs, cutoff, storing the kept shifts) and the sink. The last three are measured on one group
// of pairs in kTimedEvery and scaled up, so that timing costs next to nothing.
struct ScanTimes {
  double build = 0.0, cells = 0.0, epilogue = 0.0, sink = 0.0;
};
constexpr int kTimedEvery = 16;

// Counts of one scan in one direction.
struct ScanTotals {
  std::int64_t pairs = 0;      // pairs with both motifs at least `overlap` long
  std::int64_t shifts = 0;     // shifts scored, both regions of every pair
  std::int64_t positions = 0;  // aligned positions scored (each is 16 cells)
  std::int64_t kept = 0;       // shifts kept (reaching the cutoff)
  ScanTimes times;             // of the scan of both directions, in its forward counts only
};

// The counts of a scan of both directions, each as if that direction had been scanned alone.
struct DirectionTotals {
  ScanTotals forward, backward;
};

// The settings a scan scores by, handed to it: a run takes them from its answers and fixed values
// (runScanSettings, scan/scan.h).
struct ScanSettings {
  double cutoff = 0.0;                // a shift is kept when its best score reaches this
  std::int64_t minOverlap = overlap;  // least aligned positions of a shift (at least 1)
  double cellMax = maxScore;          // an aligned cell scores cellMax - |f - s|
  int threads = 1;                    // team size of the pair-parallel scans and their merges (at least 1)
};

// The clones of the kernel. Each adds every cell in the same order, so all score alike to the last
// bit; they differ only in how many shifts share a vector instruction. Automatic takes the one that
// scans fastest on this processor (fastestKernel). (src/scan/kernel_choice.cpp)
enum class Kernel { Automatic, Plain, Avx2, Avx512 };

// Whether this processor runs the clone (Automatic and Plain always).
bool kernelAvailable(Kernel kernel);
// The clone every later scan of the process uses (Automatic unless chosen otherwise); throws
// std::invalid_argument for one this processor does not run.
void chooseKernel(Kernel kernel);
// The clone the scans use, Automatic resolved.
Kernel kernelInUse();
const char* kernelName(Kernel kernel);

// A processor as the choice of clone tells them apart: its maker's CPUID name, family and model.
struct Processor {
  std::string vendor;  // "GenuineIntel", "AuthenticAMD", ...
  int family = 0;      // the family as its maker numbers it (base plus extended family)
  int model = 0;       // the model (with the extended model, as family 6 and 15 count it)
};
Processor thisProcessor();

// The clone that scans fastest on a processor that runs the clones marked available (plain always),
// and why, in a few words: for a maker and family measured, the fastest measured there; elsewhere the
// widest. Whichever it is, every result is the same.
struct KernelChoice {
  Kernel kernel = Kernel::Plain;
  bool measured = false;  // from the table of measured processors, not the widest by default
  std::string why;
};
KernelChoice fastestKernel(const Processor& processor, bool avx2, bool avx512);
// Why the clone in use scans: "asked for" when chosen, else fastestKernel's reason on this processor.
std::string whyKernelInUse();

// The variable that makes a run name its clone on the error stream and may ask for one.
inline constexpr const char* kScanKernelVariable = "KORVELAN_SCAN_KERNEL";
// For a run whose environment sets that variable to `value`: takes the clone it names (plain, avx2,
// avx512) where the processor runs it, and returns the note the run writes on its error stream,
// which says the clone in use and why (any other value, "show" for one, only asks for the note).
std::string takeKernelFromEnvironment(const char* value);

// One kept shift in compact form.
struct KeptShift {
  double score = 0.0;       // best orientation score
  std::uint32_t shift = 0;  // 0-based shift within its region
  std::uint8_t code = 0;    // winning orientation pair (bits 0-1); bit 2 (kBFirst): motif B listed first
};
constexpr std::uint8_t kBFirst = 4;

// What one pair of a scan kept, per direction (0 forward, 1 backward): region motif A first (from
// begin), then region motif B first (from bFirst), each in ascending shift order.
struct PairShifts {
  std::uint32_t a = 0, b = 0;  // indexes of motif A and motif B in their lists
  std::uint64_t ordinal = 0;   // the pair's place in the pair loop, from 0
  std::int64_t La = 0, Lb = 0;
  const KeptShift* begin[2] = {nullptr, nullptr};
  const KeptShift* bFirst[2] = {nullptr, nullptr};
  const KeptShift* end[2] = {nullptr, nullptr};
};

// Aligned positions of a kept shift: min(length listed first, length listed second - shift).
inline std::int32_t overlapOf(const KeptShift& kept, std::int64_t La, std::int64_t Lb) {
  const bool bFirst = (kept.code & kBFirst) != 0;
  const std::int64_t Lf = bFirst ? Lb : La, Ls = bFirst ? La : Lb;
  return static_cast<std::int32_t>(Lf < Ls - kept.shift ? Lf : Ls - kept.shift);
}

// Takes the kept shifts of a scan pair by pair. take() runs on the scan's threads, in no fixed order
// of the pairs; `thread` is the OpenMP thread number, below the team size given to start().
class PairSink {
 public:
  virtual ~PairSink() = default;
  virtual void start(int threads) = 0;  // on one thread of the scan's team, before any take
  // Whether the pair (a, b) is to be scored at all; asked on the scan's threads.
  virtual bool wants(std::uint32_t, std::uint32_t) const { return true; }
  virtual void take(int thread, const PairShifts& pair) = 0;
};

// Scans every pair (a, b) of the two lists (with `triangular` both lists are the same and b > a) in
// both directions, both regions per pair (motif A listed first, then motif B listed first), and
// hands each pair with a kept shift to the sink. The pairs are scored in tiles of a few dozen motifs
// a side, whose rows stay in the core's cache, on the settings' thread count, the motifs taken by
// length so that pairs of equal lengths are scored side by side; the pair ordinal is its place in
// the loop a ascending, then b ascending, whatever the order of scoring. Returns the counts per
// direction; throws std::invalid_argument for a minimum overlap below 1.
DirectionTotals scanLists(const std::vector<MotifRef>& listA, const std::vector<MotifRef>& listB,
                          bool triangular, const ScanSettings& settings, PairSink& sink);

}  // namespace korvelan::scanning
