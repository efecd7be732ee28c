/*
 * Reports where two scan or selection results first disagree, as a short message naming the part,
 * list, record and field, or an empty string when they match. Doubles are compared by their bits,
 * so results agree only when exactly equal. The record comparison underlies every overload,
 * including the one that walks a KernelScan through its callback rather than by index.
 */
#include "oracle/comparison.h"

#include <cstring>
#include <sstream>
#include <string>
#include <utility>

namespace korvelan::oracle {
namespace {

// Bitwise: 0.0 and -0.0 differ while identical NaNs match, unlike ==.
bool sameBits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Writes only the first differing field, since tellp is no longer 0 after that.
std::string recordDifference(const dataCombinedScore& x, const dataCombinedScore& y) {
  std::ostringstream out;
  auto field = [&](const char* name, bool same) {
    if (!same && out.tellp() == 0) out << "field " << name;
  };
  field("direction", x.direction == y.direction);
  field("firstDatasetNum", x.firstDatasetNum == y.firstDatasetNum);
  field("secondDatasetNum", x.secondDatasetNum == y.secondDatasetNum);
  field("firstMotifNumInFile", x.firstMotifNumInFile == y.firstMotifNumInFile);
  field("secondMotifNumInFile", x.secondMotifNumInFile == y.secondMotifNumInFile);
  field("scanOrderFlag", x.scanOrderFlag == y.scanOrderFlag);
  field("firstMotifID", x.firstMotifID == y.firstMotifID);
  field("secondMotifID", x.secondMotifID == y.secondMotifID);
  field("firstMotifName", x.firstMotifName.view() == y.firstMotifName.view());
  field("secondMotifName", x.secondMotifName.view() == y.secondMotifName.view());
  field("position", x.position == y.position);
  field("numOverlap", x.numOverlap == y.numOverlap);
  field("rawScore", sameBits(x.rawScore, y.rawScore));
  field("scoreDiff", sameBits(x.scoreDiff, y.scoreDiff));
  field("overlapDiff", x.overlapDiff == y.overlapDiff);
  field("similarityScore", sameBits(x.similarityScore, y.similarityScore));
  field("firstMatchingFormat", x.firstMatchingFormat == y.firstMatchingFormat);
  field("secondMatchingFormat", x.secondMatchingFormat == y.secondMatchingFormat);
  return out.str();
}

// The order of the checks decides which difference is named when several exist.
std::string tableDifference(const distanceTable& a, const distanceTable& b) {
  if (a.filled != b.filled) return "filled";
  if (a.labels != b.labels) return "labels";
  if (a.cells.size() != b.cells.size()) return "cell count";
  for (std::size_t k = 0; k < a.cells.size(); ++k)
    if (!sameBits(a.cells[k], b.cells[k])) return "cell " + std::to_string(k);
  return "";
}

// Only each entry's motifID and sumScores are compared.
std::string rankingDifference(const std::vector<commonBestMatches>& a,
                              const std::vector<commonBestMatches>& b) {
  if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].motifID != b[k].motifID || !sameBits(a[k].sumScores, b[k].sumScores))
      return "entry " + std::to_string(k);
  return "";
}

}  // namespace

// A size mismatch is reported before any record is looked at.
std::string firstDifference(const std::vector<dataCombinedScore>& a,
                            const std::vector<dataCombinedScore>& b) {
  if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    const std::string field = recordDifference(a[k], b[k]);
    if (!field.empty()) return "record " + std::to_string(k) + ": " + field;
  }
  return "";
}

// Compares list by list with the record overload; the message gives the list index, then the
// record index.
std::string firstDifference(const std::vector<bestMatchList>& a, const std::vector<bestMatchList>& b) {
  if (a.size() != b.size())
    return "list count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    const std::string difference = firstDifference(a[k], b[k]);
    if (!difference.empty()) return "list " + std::to_string(k) + ", " + difference;
  }
  return "";
}

// All parts are computed up front; the first nonempty one in listed order is returned.
std::string firstDifference(const SelectionOutcome& a, const SelectionOutcome& b) {
  const std::pair<const char*, std::string> parts[] = {
      {"best matches", firstDifference(a.bestMatches, b.bestMatches)},
      {"other-file matches", firstDifference(a.otherFileMatches, b.otherFileMatches)},
      {"global ranking", rankingDifference(a.globalRanking, b.globalRanking)},
      {"ranking", rankingDifference(a.ranking, b.ranking)},
      {"top global", firstDifference(a.topGlobal, b.topGlobal)},
      {"top global and local", firstDifference(a.topGlobalAndLocal, b.topGlobalAndLocal)},
      {"top best matches", firstDifference(a.topBestMatches, b.topBestMatches)},
      {"distances", tableDifference(a.distances, b.distances)},
      {"global distances", tableDifference(a.globalDistances, b.globalDistances)},
      {"largest key", sameBits(a.largestKey, b.largestKey) ? "" : "differs"},
  };
  for (const auto& [name, difference] : parts)
    if (!difference.empty()) return std::string(name) + ": " + difference;
  return "";
}

// Compares the kernel's records, in the order forEachRecord visits them, with plain's at the same
// index, after the counts agree. The callback returns false once a mismatch is stored, so the walk
// can stop there.
std::string firstDifference(const KernelScan& kernel, const std::vector<dataCombinedScore>& plain) {
  const std::size_t count = kernel.recordCount();
  if (count != plain.size()) return "size " + std::to_string(count) + " vs " + std::to_string(plain.size());
  // k counts the visited records and indexes plain in step with the walk.
  std::size_t k = 0;
  std::string difference;
  kernel.forEachRecord([&](const dataCombinedScore& r) {
    const std::string field = recordDifference(r, plain[k]);
    if (!field.empty()) difference = "record " + std::to_string(k) + ": " + field;
    ++k;
    return difference.empty();
  });
  return difference;
}

}  // namespace korvelan::oracle
