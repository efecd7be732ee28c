// The two-matrix scans: the closest record and whether there is any, as the whole list of the scan
// gives them, the list built from the dataset scans' kernel, so the scores agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "merge/merge_internal.h"
#include "merge/team_fixture.h"
#include "merge/whole_scan.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::randomRows;

std::uint64_t bitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Every field a two-matrix scan fills, scores as bits.
auto fieldsOf(const dataCombinedScore& r) {
  return std::make_tuple(std::string(r.direction), std::string(r.scanOrderFlag), r.firstMotifID,
                         r.secondMotifID, std::string(r.firstMotifName), std::string(r.secondMotifName),
                         r.firstDatasetNum, r.secondDatasetNum, r.firstMotifNumInFile, r.secondMotifNumInFile,
                         r.position, r.numOverlap, bitsOf(r.rawScore), bitsOf(r.scoreDiff), r.overlapDiff,
                         bitsOf(r.similarityScore), std::string(r.firstMatchingFormat),
                         std::string(r.secondMatchingFormat));
}

// The closest record is the first of the whole list, every field bit for bit: the identity fields
// in the argument order whichever motif is listed first, the key measured against the ideal
// alignment, ties to the earlier pass and shift. Over pairs of many lengths both listings come first.
TEST(TwoMatrixScans, ClosestIsTheFirstRecordOfTheWholeList) {
  resetGlobals();
  simCutoff = 0.0;
  std::mt19937 generator(7);
  std::set<std::string> firstFlags;
  for (const auto& [lenA, lenB] : {std::pair{6, 10}, std::pair{9, 9}, std::pair{12, 5}, std::pair{4, 4},
                                   std::pair{4, 13}, std::pair{11, 7}, std::pair{5, 8}, std::pair{10, 6}}) {
    for (int round = 0; round < 4; ++round) {
      const motifMatrix M1 = randomRows(generator, lenA), M2 = randomRows(generator, lenB);
      for (const bool backward : {false, true}) {
        SCOPED_TRACE(std::to_string(lenA) + "/" + std::to_string(lenB) +
                     (backward ? " backward" : " forward"));
        const auto records = testing::wholeTwoMatrixScan(M1, M2, "one", "two", backward);
        ASSERT_FALSE(records.empty());
        const std::optional<dataCombinedScore> closest =
            closestTwoMatrices(ScanMatrix(M1), ScanMatrix(M2), "one", "two", backward);
        ASSERT_TRUE(closest.has_value());
        EXPECT_TRUE(fieldsOf(*closest) == fieldsOf(records.front()));
        const dataCombinedScore& r = *closest;
        const bool first = r.scanOrderFlag == "Y";
        firstFlags.insert(std::string(r.scanOrderFlag));
        EXPECT_EQ(r.direction, backward ? "Backward" : "Forward");
        EXPECT_EQ(r.firstMotifID, first ? 1 : 2);
        EXPECT_EQ(r.secondMotifID, first ? 2 : 1);
        EXPECT_EQ(r.firstMotifNumInFile, first ? 1 : 2);
        EXPECT_EQ(r.secondMotifNumInFile, first ? 2 : 1);
        EXPECT_EQ(r.firstDatasetNum, 1);  // the argument order, whichever is listed first
        EXPECT_EQ(r.secondDatasetNum, 2);
        EXPECT_EQ(r.firstMotifName.view(), first ? "one" : "two");
        EXPECT_EQ(r.secondMotifName.view(), first ? "two" : "one");
        EXPECT_EQ(r.overlapDiff, std::min(lenA, lenB) - r.numOverlap);
        EXPECT_EQ(r.scoreDiff, 1.0 - r.rawScore);
        EXPECT_EQ(r.similarityScore, (r.overlapDiff + r.scoreDiff) * 0.5);
      }
    }
  }
  EXPECT_EQ(firstFlags, (std::set<std::string>{"", "Y"}));
}

TEST(TwoMatrixScans, EdgeCases) {
  resetGlobals();
  simCutoff = 0.75;
  const motifMatrix four = testing::rowsOf("ACGT"), three = testing::rowsOf("ACG");
  for (const bool backward : {false, true}) {
    EXPECT_FALSE(closestTwoMatrices(ScanMatrix(three), ScanMatrix(four), "a", "b", backward).has_value());
    EXPECT_FALSE(twoMatricesAlign(ScanMatrix(four), ScanMatrix(three), backward));
  }

  // Two equal matrices of four rows: the one placement, found by both passes, scores 1 as read; the
  // first pass comes first.
  for (const bool backward : {false, true}) {
    const auto closest = closestTwoMatrices(ScanMatrix(four), ScanMatrix(four), "a", "b", backward);
    ASSERT_TRUE(closest.has_value());
    EXPECT_EQ(closest->scanOrderFlag, "Y");
    EXPECT_EQ(closest->position, 1);
    EXPECT_EQ(closest->numOverlap, 4);
    EXPECT_EQ(closest->rawScore, 1.0);
    EXPECT_EQ(closest->similarityScore, 0.0);
    EXPECT_EQ(closest->firstMatchingFormat, "Original Motif");
    EXPECT_EQ(closest->secondMatchingFormat, "Original Motif");
  }

  // A best score exactly at the cutoff is kept; on equal scores the earlier orientation pair wins.
  const motifMatrix allA(4, {1, 0, 0, 0}), halfAC(4, {0.5, 0.5, 0, 0});
  const auto closest = closestTwoMatrices(ScanMatrix(allA), ScanMatrix(halfAC), "a", "b", false);
  ASSERT_TRUE(closest.has_value());
  EXPECT_EQ(closest->rawScore, 0.75);
  EXPECT_EQ(closest->firstMatchingFormat, "Original Motif");
  EXPECT_EQ(closest->secondMatchingFormat, "Original Motif");
  EXPECT_TRUE(twoMatricesAlign(ScanMatrix(allA), ScanMatrix(halfAC), false));
  simCutoff = std::nextafter(0.75, 1.0);
  EXPECT_FALSE(closestTwoMatrices(ScanMatrix(allA), ScanMatrix(halfAC), "a", "b", false).has_value());
  EXPECT_FALSE(twoMatricesAlign(ScanMatrix(allA), ScanMatrix(halfAC), false));
}

// Pairs whose shifts the team shares, with many equal keys: rows of one repeated value make every
// placement of equal overlap score alike, and the first of the equals must still come first.
struct LongPair {
  const char* name;
  motifMatrix M1, M2;
};

std::vector<LongPair> longPairs() {
  std::mt19937 generator(23);
  const motifMatrix random500 = randomRows(generator, 500);
  motifMatrix copy = random500;
  copy.erase(copy.begin(), copy.begin() + 90);
  return {
      {"random", randomRows(generator, 700), randomRows(generator, 450)},
      {"repeated rows", motifMatrix(600, {0.4, 0.1, 0.1, 0.4}), motifMatrix(400, {0.4, 0.1, 0.1, 0.4})},
      {"equal lengths", random500, randomRows(generator, 500)},
      {"contained copy", random500, copy},
  };
}

// Long pairs, scored in blocks on teams of any size, some blocks on the calling thread first or
// none, give the whole list's closest record bit for bit, and whether it holds any.
TEST(TwoMatrixScans, LongPairsGiveTheOneThreadResultOnEveryTeam) {
  for (const double cutoff : {0.0, 0.8, 0.999}) {
    for (const LongPair& pair : longPairs()) {
      for (const bool backward : {false, true}) {
        SCOPED_TRACE(std::string(pair.name) + (backward ? " backward" : " forward") + " cutoff " +
                     std::to_string(cutoff));
        resetGlobals();
        simCutoff = cutoff;
        const ScanMatrix M1(pair.M1), M2(pair.M2);
        const auto records = testing::wholeTwoMatrixScan(pair.M1, pair.M2, "one", "two", backward);
        for (const auto& [threads, solo] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 100000}, std::pair{8, 0}}) {
          SCOPED_TRACE(threads);
          numThread = threads;
          const testing::TeamAfter team(solo);
          const std::optional<dataCombinedScore> closest = closestTwoMatrices(M1, M2, "one", "two", backward);
          ASSERT_EQ(closest.has_value(), !records.empty());
          if (closest) {
            EXPECT_TRUE(fieldsOf(*closest) == fieldsOf(records.front()));
          }
          EXPECT_EQ(twoMatricesAlign(M1, M2, backward), !records.empty());
        }
      }
    }
  }
}

// The alignment test gives the list's answer whatever shift it is told to try first: one that
// reaches the cutoff, one that does not, one outside the pass.
TEST(TwoMatrixScans, AlignmentTestAgreesWithTheListForAnyFirstShift) {
  std::mt19937 generator(5);
  for (int round = 0; round < 40; ++round) {
    resetGlobals();
    numThread = round % 2 == 0 ? 1 : 3;
    const motifMatrix M1 = randomRows(generator, 4 + round % 13), M2 = randomRows(generator, 4 + round % 7);
    const bool backward = round % 3 == 0;
    simCutoff = 0.0;
    const auto all = testing::wholeTwoMatrixScan(M1, M2, "a", "b", backward);
    ASSERT_FALSE(all.empty());
    // A cutoff that some placements reach and others do not, or that none reaches.
    simCutoff = round % 5 == 0 ? 1.5 : all[all.size() / 2].rawScore;
    const auto kept = testing::wholeTwoMatrixScan(M1, M2, "a", "b", backward);
    for (const LikelyShift likely : {LikelyShift{true, 0}, LikelyShift{false, 1}, LikelyShift{true, 2},
                                     LikelyShift{false, -3}, LikelyShift{true, 1000}}) {
      SCOPED_TRACE(std::to_string(round) + (likely.bFirst ? " second first " : " first first ") +
                   std::to_string(likely.shift));
      for (const std::int64_t solo : {std::int64_t{0}, soloPositions}) {
        const testing::TeamAfter team(solo);
        EXPECT_EQ(twoMatricesAlign(ScanMatrix(M1), ScanMatrix(M2), backward, likely), !kept.empty());
      }
    }
  }
}

}  // namespace
}  // namespace korvelan
