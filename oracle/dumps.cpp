// Score-list dumps. Each writes through a stream of its own, scores in six digits or exactly; a file that does
// not open is passed over silently (the writes go to a failed stream).
#include "oracle/dumps.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "core/globals.h"

namespace korvelan {
namespace {

const char* const kCombinedTitle = "------------------ Combined score list ----------------";
const char* const kScoreTitle = "------------------ Score list ----------------";

// The field order of each dump: where the flag stands, if anywhere.
enum class FlagPlace { None, BeforeIDs, AfterNames };

// A score as the dump writes it.
void writeScore(std::ostream& out, double score, ScoreDigits digits) {
  if (digits == ScoreDigits::Six) {
    out << score;
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%a", score);
  out << text;
}

void writeLine(std::ostream& out, const dataCombinedScore& r, FlagPlace flag, ScoreDigits digits) {
  out << r.direction << '\t' << r.firstMotifID << '\t' << r.firstDatasetNum << '\t' << r.secondDatasetNum << '\t'
      << r.firstMotifNumInFile << '\t' << r.secondMotifNumInFile << '\t';
  if (flag == FlagPlace::BeforeIDs) out << r.scanOrderFlag << '\t';
  out << r.firstMotifID << '\t' << r.secondMotifID << '\t' << r.firstMotifName << '\t' << r.secondMotifName << '\t';
  if (flag == FlagPlace::AfterNames) out << r.scanOrderFlag << '\t';
  out << r.position << '\t' << r.numOverlap << '\t' << r.firstMatchingFormat << '\t' << r.secondMatchingFormat
      << '\t';
  writeScore(out, r.rawScore, digits);
  out << '\t';
  writeScore(out, r.scoreDiff, digits);
  out << '\t' << r.overlapDiff << '\t';
  writeScore(out, r.similarityScore, digits);
  out << '\t' << '\n';
}

}  // namespace

void writeCombinedScoreList(const std::vector<dataCombinedScore>& list, ScoreDigits digits,
                            const std::string& suffix) {
  RecordDump dump(false, digits, suffix);
  for (const dataCombinedScore& r : list) dump.add(r);
}

void writeCombinedScoreDatabaseList(const std::vector<dataCombinedScore>& list, ScoreDigits digits,
                                    const std::string& suffix) {
  RecordDump dump(true, digits, suffix);
  for (const dataCombinedScore& r : list) dump.add(r);
}

void writeScoreList(const std::vector<dataCombinedScore>& list, std::int64_t n) {
  std::ofstream out(outputPath + "ScoreDBG" + std::to_string(n) + ".txt", std::ios::out | std::ios::trunc);
  out << kScoreTitle << '\n';
  for (const dataCombinedScore& r : list) writeLine(out, r, FlagPlace::AfterNames, ScoreDigits::Six);
}

RecordDump::RecordDump(bool database, ScoreDigits digits, const std::string& suffix)
    : out_(outputPath + (database ? "combinedScoreDatabase" : "combinedScore") + suffix + ".txt",
           std::ios::out | std::ios::trunc),
      database_(database),
      digits_(digits) {
  out_ << kCombinedTitle << '\n';
}

void RecordDump::add(const dataCombinedScore& record) {
  writeLine(out_, record, database_ ? FlagPlace::BeforeIDs : FlagPlace::None, digits_);
}

}  // namespace korvelan
