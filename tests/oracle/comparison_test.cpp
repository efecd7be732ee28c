// The oracle's record comparison, as the benchmark uses it (its identical= field): the kernel's records,
// kept compact, against the plain path's, every field to the last bit. A mutant of one record, one
// that no selection takes among them, must be told apart.
#include "oracle/comparison.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "oracle/kernel_scan.h"
#include "oracle/plain_path.h"
#include "scan/scan.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

std::vector<data> someMotifs() {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> lengths(5, 14);
  std::vector<data> motifs;
  for (int j = 1; j <= 24; ++j)
    motifs.push_back(testing::makeMotif(j, j % 2 + 1, j, "m" + std::to_string(j),
                                        testing::randomRows(generator, lengths(generator))));
  return motifs;
}

class RecordComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGlobals();
    simCutoff = 0.5;
    Datasets = someMotifs();
    motifs_ = scanning::refsOf(Datasets);
    plain_ = oracle::scanRecords(motifs_, motifs_, true, 2);
    oracle::setKeys(plain_, Datasets.size(), false);
    ASSERT_GT(plain_.size(), 100u);
  }
  oracle::KernelScan keyedKernelScan() {
    oracle::KernelScan kernel = oracle::scanWithKernel(motifs_, motifs_, true);
    kernel.setKeys(Datasets.size(), false);
    return kernel;
  }
  // The kept shift behind record `index` of the kernel's scan (forward records first).
  static scanning::KeptShift& keptAt(oracle::KernelScan& kernel, std::size_t index) {
    for (int direction = 0; direction < 2; ++direction)
      for (auto& pair : kernel.pairs()) {
        if (index < pair.kept[direction].size()) return pair.kept[direction][index];
        index -= pair.kept[direction].size();
      }
    throw std::out_of_range("no such record");
  }
  // A record that no best-match list takes (ten per motif): a fault there changes no report.
  std::size_t unselected() const {
    const selectedMatches chosen = oracle::selectFromRecords(plain_, Datasets.size(), false, 10, false, false);
    auto same = [](const dataCombinedScore& x, const dataCombinedScore& y) {
      return x.direction == y.direction && x.firstMotifID == y.firstMotifID && x.secondMotifID == y.secondMotifID &&
             x.position == y.position && x.scanOrderFlag == y.scanOrderFlag;
    };
    for (std::size_t k = plain_.size(); k-- > 0;) {
      bool taken = false;
      for (const bestMatchList& list : chosen.bestMatches)
        for (const dataCombinedScore& r : list) taken = taken || same(r, plain_[k]);
      if (!taken) return k;
    }
    throw std::logic_error("every record is selected");
  }

  std::vector<scanning::MotifRef> motifs_;
  std::vector<dataCombinedScore> plain_;
};

TEST_F(RecordComparison, TheKernelsRecordsMatchThePlainPathsBitForBit) {
  EXPECT_EQ(oracle::firstDifference(keyedKernelScan(), plain_), "");
  // Unkeyed, the kernel's records differ from the keyed plain ones in their keys.
  EXPECT_NE(oracle::firstDifference(oracle::scanWithKernel(motifs_, motifs_, true), plain_).find("field scoreDiff"),
            std::string::npos);
}

// One record changed on either side, in its orientation, its shift or its score's last bit: the
// comparison names that record and field, though the selection is the same.
TEST_F(RecordComparison, AMutantOfOneUnselectedRecordIsFound) {
  const std::size_t k = unselected();
  const std::string at = "record " + std::to_string(k) + ": field ";
  struct Mutant {
    const char* what;
    void (*kernelSide)(scanning::KeptShift&);
    void (*plainSide)(dataCombinedScore&);
    const char* field;
  };
  const Mutant mutants[] = {
      {"motif B's orientation", [](scanning::KeptShift& s) { s.code ^= 1; }, nullptr, "secondMatchingFormat"},
      {"motif A's orientation", [](scanning::KeptShift& s) { s.code ^= 2; }, nullptr, "firstMatchingFormat"},
      {"the shift", [](scanning::KeptShift& s) { s.shift += 1; }, nullptr, "position"},
      {"the score's last bit",
       [](scanning::KeptShift& s) {
         std::uint64_t bits;
         std::memcpy(&bits, &s.score, sizeof bits);
         bits ^= 1;
         std::memcpy(&s.score, &bits, sizeof bits);
       },
       nullptr, "rawScore"},
      {"the plain record's orientation", nullptr,
       [](dataCombinedScore& r) {
         r.firstMatchingFormat = r.firstMatchingFormat.view() == "Original Motif" ? "Reverse Complement"
                                                                                  : "Original Motif";
       },
       "firstMatchingFormat"},
  };
  for (const Mutant& m : mutants) {
    oracle::KernelScan kernel = keyedKernelScan();
    std::vector<dataCombinedScore> plain = plain_;
    if (m.kernelSide != nullptr) m.kernelSide(keptAt(kernel, k));
    if (m.plainSide != nullptr) m.plainSide(plain[k]);
    EXPECT_EQ(oracle::firstDifference(kernel, plain), at + m.field) << m.what;
  }
}

}  // namespace
}  // namespace korvelan
