/*
 * Tallies, per kind, the outputs a run could not make, under one mutex so several threads may note
 * them at once. Each note adds its count and keeps its "what: why" text once, and the closing line
 * is built from these tallies in the table's order.
 */
#include "outputs/missing_outputs.h"

#include <array>
#include <mutex>
#include <vector>

namespace korvelan {

namespace {

struct Missing {
  long long count = 0;
  std::vector<std::string> details;  // "what: why", in the order they were said
};

// In the order the line names them; one table of the kinds' names.
struct KindName {
  MissingKind kind;
  const char* one;
  const char* many;
};
// Sets the order of the closing line; entryOf indexes by the enum's value, so Pdf, LogoImage and
// TreeImage map to entries 0, 1 and 2.
constexpr std::array<KindName, 3> kKinds{{{MissingKind::Pdf, "PDF", "PDFs"},
                                          {MissingKind::LogoImage, "logo image", "logo images"},
                                          {MissingKind::TreeImage, "tree image", "tree images"}}};

std::mutex missingMutex;
std::array<Missing, 3> missing;

Missing& entryOf(MissingKind kind) {
  return missing[static_cast<std::size_t>(kind)];
}

}  // namespace

void noteMissingOutputs(MissingKind kind, long long count, const std::string& what, const std::string& why) {
  // Counts of zero or less are dropped, so a kind never listed keeps count 0.
  if (count <= 0) return;
  std::lock_guard<std::mutex> lock(missingMutex);
  Missing& entry = entryOf(kind);
  // Added before the duplicate check: two notes of 1 with one detail give count 2 and one detail.
  entry.count += count;
  const std::string detail = what + ": " + why;
  for (const std::string& known : entry.details)
    if (known == detail) return;
  entry.details.push_back(detail);
}

bool outputsMissing() {
  std::lock_guard<std::mutex> lock(missingMutex);
  for (const Missing& entry : missing)
    if (entry.count > 0) return true;
  return false;
}

std::string missingOutputsLine() {
  std::lock_guard<std::mutex> lock(missingMutex);
  std::string line;
  for (const KindName& name : kKinds) {
    const Missing& entry = entryOf(name.kind);
    if (entry.count == 0) continue;
    line += line.empty() ? "Missing outputs: " : ", ";
    // Two PDFs with details "a: x" and "b: y" give "2 PDFs (a: x; b: y)".
    line += std::to_string(entry.count) + " " + (entry.count == 1 ? name.one : name.many) + " (";
    for (std::size_t i = 0; i < entry.details.size(); ++i) line += (i > 0 ? "; " : "") + entry.details[i];
    line += ")";
  }
  return line.empty() ? line : line + ".";
}

void clearMissingOutputs() {
  std::lock_guard<std::mutex> lock(missingMutex);
  missing = {};
}

}  // namespace korvelan
