// Which motif a record lists first, and which orientation of a motif a record's matching format names.
#include "core/motifs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvelan {
namespace {

TEST(MotifInFormat, OriginalMotifNamesTheMotifAsReadAndEveryOtherWordItsReverseComplement) {
  data motif;
  motif.matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  motif.revCompMatrix = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  motif.consensus = "ACTT";
  motif.revCompConsensus = "AAGT";
  // The scans write only the first two words; a record holds no word but the fixed ones.
  const struct {
    const char* format;
    bool original;
  } cases[] = {{"Original Motif", true}, {"Reverse Complement", false}, {"", false}, {"Forward", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const FixedText format(c.format);
    const OrientedMotif oriented = motifInFormat(motif, format);
    EXPECT_EQ(&oriented.matrix, c.original ? &motif.matrix : &motif.revCompMatrix);
    EXPECT_EQ(&oriented.consensus, c.original ? &motif.consensus : &motif.revCompConsensus);
    const std::string merged = "merged", reversed = "reversed";
    EXPECT_EQ(&inFormat(format, merged, reversed), c.original ? &merged : &reversed);
  }
}

// A record is in scan order with the flag "Y" only; a database record then lists the input motif
// first, and the collection motif first otherwise.
TEST(ScanOrder, TheFlagSaysWhichMotifOfADatabaseRecordIsListedFirst) {
  const struct {
    const char* flag;
    bool scanOrder;
  } cases[] = {{"Y", true}, {"", false}, {"Forward", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    dataCombinedScore record;
    record.scanOrderFlag = c.flag;
    record.firstMotifID = 3;
    record.secondMotifID = 8;
    EXPECT_EQ(inScanOrder(record), c.scanOrder);
    EXPECT_EQ(inScanOrder(std::string_view(c.flag)), c.scanOrder);
    EXPECT_EQ(inputMotifNumber(record), c.scanOrder ? 3 : 8);
    EXPECT_EQ(collectionMotifNumber(record), c.scanOrder ? 8 : 3);
  }
}

}  // namespace
}  // namespace korvelan
