// The kernel's clones (plain, AVX2, AVX-512): each keeps the same shifts with the same scores, bit for
// bit, as the plain path written straight from the scoring rule, in pairs of every length case, on any
// thread count and in runs of shifts cut anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globals.h"
#include "oracle/kernel_scan.h"
#include "oracle/plain_path.h"
#include "scan/packed_pair_records.h"
#include "scan_fixtures.h"

namespace korvelan {
namespace {

using scanning::Kernel;

// Motifs of 3 to 40 positions: random rows, rows repeated throughout (equal scores at many shifts),
// periodic consensus words, exact copies, and one long motif.
std::vector<data> cloneSet() {
  std::mt19937 generator(31);
  std::vector<data> motifs;
  auto add = [&](const motifMatrix& rows) {
    const auto id = static_cast<std::int64_t>(motifs.size() + 1);
    motifs.push_back(
        scantest::makeMotif(id, static_cast<std::int32_t>(id % 2 + 1), id, "c" + std::to_string(id), rows));
  };
  std::uniform_int_distribution<int> lengths(3, 21);
  for (int j = 0; j < 14; ++j) add(scantest::randomRows(generator, lengths(generator)));
  for (const int length : {5, 9, 13}) add(motifMatrix(length, scantest::randomRows(generator, 1)[0]));
  for (const char* word : {"ACGTACGTACGT", "AAAAAAAA", "ACGTNNACGTNN", "TTGACGTCAA"})
    add(testing::rowsOf(word));
  add(motifs[2].matrix);
  add(scantest::randomRows(generator, 40));
  // Values no reader should give, read as they come: a shift with a NaN cell never wins or passes.
  motifMatrix odd = scantest::randomRows(generator, 7);
  odd[1][2] = std::numeric_limits<double>::quiet_NaN();
  odd[3][0] = -0.25;
  odd[5][3] = 1e300;
  odd[6][1] = -std::numeric_limits<double>::infinity();
  add(odd);
  return motifs;
}

using KernelClones = scantest::OnEachClone;

TEST_P(KernelClones, KeepTheShiftsThePlainPathKeepsBitForBit) {
  Datasets = cloneSet();
  DatabaseDatasets = cloneSet();
  const auto motifs = scanning::refsOf(Datasets);
  const auto collection = scanning::refsOf(DatabaseDatasets);
  for (const double cutoff : {0.0, 0.75}) {
    simCutoff = cutoff;
    const auto wantDataset = oracle::scanRecords(motifs, motifs, true, 1);
    const auto wantCollection = oracle::scanRecords(motifs, collection, false, 1);
    for (const int threads : {1, 8}) {
      SCOPED_TRACE("cutoff " + std::to_string(cutoff) + ", " + std::to_string(threads) + " threads");
      numThread = threads;
      scantest::expectSameList(oracle::kernelRecords(motifs, motifs, true), wantDataset);
      scantest::expectSameList(oracle::kernelRecords(motifs, collection, false), wantCollection);
    }
  }
}

// Many motifs of a few lengths, in mixed order: pairs of equal lengths fill whole groups scored side
// by side, in both listings of the triangle, with groups left part full. Half of them have a reverse
// complement that is the matrix one step of rounding up: their orientation pairs sum to nearly equal
// sums, whose scores tie where the sums do not, so that the earlier pair wins on the scores.
std::vector<data> groupSet() {
  std::mt19937 generator(47);
  std::vector<data> motifs;
  for (int j = 0; j < 40; ++j) {
    const int length = j % 5 == 4 ? 4 : j % 2 == 0 ? 7 : 9;
    const auto id = static_cast<std::int64_t>(j + 1);
    data motif =
        scantest::makeMotif(id, 1, id, "g" + std::to_string(id), scantest::randomRows(generator, length));
    if (j % 2 == 1) {
      motif.revCompMatrix = motif.matrix;
      for (auto& row : motif.revCompMatrix)
        for (double& v : row) v = std::nextafter(v, 2.0);
    }
    motifs.push_back(std::move(motif));
  }
  return motifs;
}

TEST_P(KernelClones, KeepThePlainPathsShiftsInGroupsOfEqualLengthsAndInNearTies) {
  Datasets = groupSet();
  const auto motifs = scanning::refsOf(Datasets);
  const std::vector<scanning::MotifRef> half(motifs.begin(), motifs.begin() + 17);
  for (const double cutoff : {0.0, 0.75}) {
    simCutoff = cutoff;
    const auto wantDataset = oracle::scanRecords(motifs, motifs, true, 1);
    const auto wantCollection = oracle::scanRecords(half, motifs, false, 1);
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE("cutoff " + std::to_string(cutoff) + ", " + std::to_string(threads) + " threads");
      numThread = threads;
      scantest::expectSameList(oracle::kernelRecords(motifs, motifs, true), wantDataset);
      scantest::expectSameList(oracle::kernelRecords(half, motifs, false), wantCollection);
    }
  }
}

TEST_P(KernelClones, ScoreAShiftAlikeInAnyRunOfShifts) {
  // Runs of 1 to 7 shifts, against the whole region at once: the groups of equal shifts that the
  // kernel forms differ, the scores do not.
  const std::vector<data> motifs = cloneSet();
  const data& a = motifs[17];  // periodic consensus word, 12 positions
  const data& b = motifs[22];  // 40 random rows
  const scanning::ScanSettings settings{.cutoff = 0.0};
  for (const bool backward : {false, true}) {
    const scanning::PackedPair pair({a.matrix, a.revCompMatrix}, {b.matrix, b.revCompMatrix}, settings,
                                    backward);
    for (const bool bFirst : {false, true}) {
      std::vector<scanning::KeptShift> whole;
      pair.score(bFirst, 0, pair.shifts(bFirst), whole);
      ASSERT_EQ(static_cast<std::int64_t>(whole.size()), pair.shifts(bFirst));
      for (std::int64_t run = 1; run <= 7; ++run) {
        std::vector<scanning::KeptShift> pieces;
        for (std::int64_t first = 0; first < pair.shifts(bFirst); first += run)
          pair.score(bFirst, first, first + run, pieces);
        ASSERT_EQ(pieces.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
          EXPECT_TRUE(scantest::sameBits(pieces[i].score, whole[i].score))
              << "run " << run << ", shift " << i;
          EXPECT_EQ(pieces[i].shift, whole[i].shift);
          EXPECT_EQ(pieces[i].code, whole[i].code);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clones, KernelClones, scantest::kEveryClone, scantest::cloneName);

// The fastest clone by processor: the measured makers and families take the clone measured fastest
// there, where the processor runs it; any other processor the widest it runs.
TEST(KernelChoice, TheFastestMeasuredCloneOrElseTheWidest) {
  struct Case {
    const char* vendor;
    int family, model;
    bool avx2, avx512;
    Kernel want;
    bool measured;
  };
  const Case cases[] = {
      {"AuthenticAMD", 0x19, 0x11, true, true, Kernel::Avx2, true},  // Zen 4: AVX-512 on 256-bit units
      {"AuthenticAMD", 0x19, 0x01, true, false, Kernel::Avx2, true},  // Zen 3
      {"AuthenticAMD", 0x19, 0x11, false, false, Kernel::Plain, false},
      {"AuthenticAMD", 0x17, 0x31, true, false, Kernel::Avx2, false},
      {"AuthenticAMD", 0x1a, 0x02, true, true, Kernel::Avx512, false},
      {"GenuineIntel", 6, 207, true, true, Kernel::Avx512, true},
      {"GenuineIntel", 6, 207, true, false, Kernel::Avx2, false},
      {"GenuineIntel", 6, 85, true, true, Kernel::Avx512, false},
      {"", 0, 0, false, false, Kernel::Plain, false},
  };
  for (const Case& c : cases) {
    const scanning::KernelChoice choice = scanning::fastestKernel({c.vendor, c.family, c.model}, c.avx2, c.avx512);
    EXPECT_EQ(choice.kernel, c.want) << c.vendor << " family " << c.family << " model " << c.model;
    EXPECT_EQ(choice.measured, c.measured) << c.vendor << " family " << c.family << " model " << c.model;
  }
}

TEST(KernelChoice, AutomaticTakesTheFastestAndAnAbsentOneIsRefused) {
  const Kernel fastest = scanning::fastestKernel(scanning::thisProcessor(), scanning::kernelAvailable(Kernel::Avx2),
                                                 scanning::kernelAvailable(Kernel::Avx512))
                             .kernel;
  EXPECT_TRUE(scanning::kernelAvailable(fastest));
  EXPECT_EQ(scanning::kernelInUse(), fastest);
  scanning::chooseKernel(Kernel::Plain);
  EXPECT_EQ(scanning::kernelInUse(), Kernel::Plain);
  scanning::chooseKernel(Kernel::Automatic);
  EXPECT_EQ(scanning::kernelInUse(), fastest);
  for (const Kernel k : {Kernel::Avx2, Kernel::Avx512}) {
    if (!scanning::kernelAvailable(k)) {
      EXPECT_THROW(scanning::chooseKernel(k), std::invalid_argument);
    }
  }
}

// The run's variable: a clone's name takes it (where the processor runs it), anything else only asks
// for the note; the note names the clone in use and why.
TEST(KernelChoice, TheVariableTakesANamedCloneAndTheNoteSaysWhichScans) {
  const std::string fastest = scanning::kernelName(scanning::kernelInUse());
  EXPECT_EQ(scanning::takeKernelFromEnvironment("plain"),
            "Note: the scans use the plain kernel, asked for in KORVELAN_SCAN_KERNEL.");
  EXPECT_EQ(scanning::kernelInUse(), Kernel::Plain);
  const std::string shown = scanning::takeKernelFromEnvironment("show");
  EXPECT_EQ(shown.rfind("Note: the scans use the " + fastest + " kernel, the ", 0), 0u) << shown;
  EXPECT_EQ(scanning::kernelName(scanning::kernelInUse()), fastest);
  if (!scanning::kernelAvailable(Kernel::Avx512)) {
    EXPECT_EQ(scanning::takeKernelFromEnvironment("avx512").rfind(
                  "Note: this processor does not run the avx512 kernel named in KORVELAN_SCAN_KERNEL; the scans use "
                  "the " + fastest + " kernel, ", 0),
              0u);
  }
  scanning::chooseKernel(Kernel::Automatic);
}

}  // namespace
}  // namespace korvelan
