// Developer dumps of whole alignment lists (as the reference path holds them): one tab-separated line
// per record in the output folder. The column that once held the record's own motif ID shows the
// first motif's ID, which it always equalled.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/records.h"

namespace korvelan {

// How the four scores of a record are written: in the stream's default six digits, or exactly, as
// printf's %a writes them (hexadecimal, every bit), so that two dumps differ wherever the scores do.
enum class ScoreDigits { Six, Exact };

// outputPath + "combinedScore" + suffix + ".txt": a dataset list, 18 fields per line.
void writeCombinedScoreList(const std::vector<dataCombinedScore>& list, ScoreDigits digits = ScoreDigits::Six,
                            const std::string& suffix = "");
// outputPath + "combinedScoreDatabase" + suffix + ".txt": a database list, 19 fields per line.
void writeCombinedScoreDatabaseList(const std::vector<dataCombinedScore>& list,
                                    ScoreDigits digits = ScoreDigits::Six, const std::string& suffix = "");
// outputPath + "ScoreDBG" + n + ".txt": the given list, 19 fields per line.
void writeScoreList(const std::vector<dataCombinedScore>& list, std::int64_t n);

// A dump written record by record, for lists never held whole (the kernel's records of a large set):
// each add() writes one line as the list writers above do.
class RecordDump {
 public:
  // The file and field order of writeCombinedScoreList (database false) or
  // writeCombinedScoreDatabaseList (database true).
  RecordDump(bool database, ScoreDigits digits, const std::string& suffix);
  void add(const dataCombinedScore& record);

 private:
  std::ofstream out_;
  bool database_;
  ScoreDigits digits_;
};

}  // namespace korvelan
