#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/consensus.h"
#include "core/globals.h"
#include "core/scoring.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "input/readers.h"

namespace korvelan {

double readValue(const std::string& token) {
  return std::strtod(token.c_str(), nullptr);
}

std::vector<double> normalisedRow(double a, double c, double g, double t) {
  if (a < 0 || c < 0 || g < 0 || t < 0) return {0.25, 0.25, 0.25, 0.25};
  const double total = ((a + c) + g) + t;
  if (total == 0.0) return {0.25, 0.25, 0.25, 0.25};
  std::vector<double> row = {a / total, c / total, g / total, t / total};
  // A value such as "inf", "nan" or a count too large for a double gives no frequencies either.
  for (double& value : row) {
    if (!std::isfinite(value)) return {0.25, 0.25, 0.25, 0.25};
    if (value == 0.0) value = 0.0;  // "-0" is a zero like any other, never listed as "-0"
  }
  return row;
}

std::string keptName(std::string text) {
  if (text.size() <= kMaxNameLength) return text;
  // Whole characters up to the limit; a byte that starts no well-formed one goes as one of its own.
  std::size_t cut = 0;
  for (;;) {
    const std::size_t next = cut + std::max<std::size_t>(utf8SequenceAt(text, cut), 1);
    if (next > kMaxNameLength) break;
    cut = next;
  }
  text.resize(cut);
  return text;
}

const std::vector<std::string>& blockLine(const inputBlock& block, std::size_t k) {
  static const std::vector<std::string> kNoLine;
  return k >= 1 && k <= block.size() ? block[k - 1] : kNoLine;
}

std::string tokenAt(const std::vector<std::string>& line, std::size_t k) {
  return k >= 1 && k <= line.size() ? line[k - 1] : std::string();
}

std::string withoutFirst(const std::string& token) {
  return token.empty() ? token : token.substr(1);
}

FileLines BlockOrigin::lines(std::size_t from, std::size_t to) const {
  const auto at = [&](std::size_t k) {
    return k >= 1 && k <= lineNumbers.size() ? lineNumbers[k - 1] : std::size_t{0};
  };
  return {at(from), at(to)};
}

double notedValue(const std::string& token, const BlockOrigin& origin, std::size_t k) {
  char* end = nullptr;
  const double value = std::strtod(token.c_str(), &end);
  // A NUL inside the token ends the reading as any other character does.
  if (end == token.c_str())
    origin.notes.valueAsZero(origin.line(k), token);
  else if (end != token.c_str() + token.size())
    origin.notes.valueReadAs(origin.line(k), token, value);
  return value;
}

std::vector<double> notedRow(const ReadValue& a, const ReadValue& c, const ReadValue& g, const ReadValue& t,
                             const BlockOrigin& origin) {
  for (const ReadValue* v : {&a, &c, &g, &t}) {
    if (v->value < 0 || !std::isfinite(v->value)) {
      origin.notes.positionEven(origin.line(v->line), v->token);
      break;
    }
  }
  return normalisedRow(a.value, c.value, g.value, t.value);
}

bool startsLikeNumber(const std::string& token) {
  std::string_view rest = token;
  if (rest.starts_with('+') || rest.starts_with('-')) rest.remove_prefix(1);
  const std::string_view digits = rest.starts_with('.') ? rest.substr(1) : rest;
  if (!digits.empty() && digits[0] >= '0' && digits[0] <= '9') return true;
  std::string word(rest);
  for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return word == "nan" || word == "inf" || word == "infinity";
}

namespace {
// The four values of a position line from `first` on (0-based token index), read with notes.
std::vector<double> positionOf(const std::vector<std::string>& line, std::size_t first,
                               const BlockOrigin& origin, std::size_t k) {
  return notedRow({notedValue(line[first], origin, k), line[first], k},
                  {notedValue(line[first + 1], origin, k), line[first + 1], k},
                  {notedValue(line[first + 2], origin, k), line[first + 2], k},
                  {notedValue(line[first + 3], origin, k), line[first + 3], k}, origin);
}

// The first of the four tokens from `first` on that is not digits and points; null when none is.
const std::string* firstNotNumeric(const std::vector<std::string>& line, std::size_t first) {
  for (std::size_t i = first; i < first + 4; ++i)
    if (!checkNumeric(line[i])) return &line[i];
  return nullptr;
}
}  // namespace

bool transfacPositionLine(const std::vector<std::string>& line) {
  return (line.size() == 5 || line.size() == 6) && firstNotNumeric(line, 1) == nullptr;
}

motifMatrix transfacRows(const inputBlock& block, const BlockOrigin& origin) {
  motifMatrix rows;
  for (std::size_t k = 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    if (line.size() != 5 && line.size() != 6) continue;
    if (const std::string* bad = firstNotNumeric(line, 1)) {
      // Header, title and comment lines are skipped without a word; a line that looks like a
      // position (the column titles P0 A C G T do not) was meant as one.
      const auto numberLike = std::count_if(line.begin() + 1, line.begin() + 5, startsLikeNumber);
      if (numberLike >= 3) origin.notes.lineSkipped(origin.line(k), *bad);
      continue;
    }
    rows.push_back(positionOf(line, 1, origin, k));
  }
  return rows;
}

void noteTransfacRecords(const inputBlock& block, const BlockOrigin& origin, const std::string& name,
                         std::size_t positions) {
  // Each record ends at its "//" line, or where a second "ID" or "P0" line starts the next one; the
  // lines after the last one are a record when they hold a position. Only records with positions
  // count: the "//" of a single record changes nothing.
  std::vector<FileLines> records;
  std::size_t from = 1;
  bool withPositions = false, withId = false, withTitles = false, bySlashes = true;
  const auto end = [&](std::size_t last) {
    if (withPositions) records.push_back(origin.lines(from, last));
    from = last + 1;
    withPositions = withId = withTitles = false;
  };
  for (std::size_t k = 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    const bool id = line[0] == "ID";
    const bool titles = line[0] == "P0" || line[0] == "PO";
    if ((id && withId) || (titles && withTitles)) {
      bySlashes = bySlashes && !withPositions;
      end(k - 1);
    }
    withId = withId || id;
    withTitles = withTitles || titles;
    withPositions = withPositions || transfacPositionLine(line);
    if ((line.size() == 1 && line[0] == "//") || k == block.size()) end(k);
  }
  if (records.size() >= 2)
    origin.notes.recordsInOne(origin.all(), records, keptName(name), positions, bySlashes);
}

std::string withoutLayout(std::string token, bool firstOnLine) {
  const bool label = firstOnLine && !token.empty() &&
                     std::string_view("ACGTacgt").find(token[0]) != std::string_view::npos &&
                     (token.size() == 1 || token[1] == ':' || token[1] == '[');
  if (label) token.erase(0, token.size() > 1 && token[1] == ':' ? 2 : 1);
  std::erase_if(token, [](char ch) { return ch == '[' || ch == ']'; });
  return token;
}

namespace {

// True when the token is read as written: nothing but layout, or a plain number read whole.
bool readAsWritten(const std::string& token, bool firstOnLine) {
  const std::string value = withoutLayout(token, firstOnLine);
  if (value.empty()) return true;
  if (!checkNumeric(value)) return false;
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return end == value.c_str() + value.size();
}

// The values of one JASPAR value line (block line k) with the token of each: base letters and
// brackets standing alone are dropped, every other token keeps only its digits and points, and a
// token left empty disappears. A token read otherwise than written is noted.
std::vector<ReadValue> jasparValues(const std::vector<std::string>& line, const BlockOrigin& origin,
                                    std::size_t k) {
  std::vector<ReadValue> values;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::string& token = line[i];
    if (token == "A" || token == "C" || token == "G" || token == "T" || token == "[" || token == "]")
      continue;
    // The kept characters hold no blank, so each token cleans to at most one value.
    const std::string kept = removeSpecialCharacters(token);
    const bool asWritten = readAsWritten(token, i == 0);
    if (kept.empty()) {
      if (!asWritten) origin.notes.valueLeftOut(origin.line(k), token);
      continue;
    }
    values.push_back({readValue(kept), token, k});
    if (!asWritten) origin.notes.valueReadAs(origin.line(k), token, values.back().value);
  }
  return values;
}
}  // namespace

motifMatrix jasparRows(const inputBlock& block, const BlockOrigin& origin) {
  std::vector<ReadValue> base[4];
  for (std::size_t b = 0; b < 4; ++b) base[b] = jasparValues(blockLine(block, b + 2), origin, b + 2);
  for (std::size_t b = 1; b < 4 && b + 2 <= block.size(); ++b)
    if (base[b].size() != base[0].size())
      origin.notes.valueCount(origin.line(b + 2), base[b].size(), base[0].size());
  if (block.size() > 5) origin.notes.afterMotif(origin.lines(6, block.size()));
  static const std::string kMissing;
  auto at = [&](std::size_t b, std::size_t k) {
    return k < base[b].size() ? base[b][k] : ReadValue{0.0, kMissing, b + 2};
  };
  motifMatrix rows;
  for (std::size_t k = 0; k < base[0].size(); ++k)
    rows.push_back(notedRow(at(0, k), at(1, k), at(2, k), at(3, k), origin));
  return rows;
}

motifMatrix numericRows(const inputBlock& block, const BlockOrigin& origin, std::size_t firstPositionLine) {
  motifMatrix rows;
  for (std::size_t k = 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    if (line.size() != 4) continue;
    if (const std::string* bad = firstNotNumeric(line, 0)) {
      if (k >= firstPositionLine) origin.notes.lineSkipped(origin.line(k), *bad);
      continue;
    }
    rows.push_back(positionOf(line, 0, origin, k));
  }
  return rows;
}

data fillMatrices(MotifLabels labels, motifMatrix rows) {
  data motif;
  motif.consensus = getConsensusString(rows);
  motif.revCompMatrix = getRevCompMotif(rows);
  motif.revCompConsensus = getConsensusString(motif.revCompMatrix);
  motif.motifID = labels.motifID;
  motif.motifName = keptName(std::move(labels.name));
  motif.taxonOrSpecies = keptName(std::move(labels.taxonOrSpecies));
  motif.databaseMotifID = keptName(std::move(labels.databaseMotifID));
  motif.datasetNum = labels.datasetNum;
  motif.motifNumInFile = labels.motifNumInFile;
  motif.matrix = std::move(rows);
  return motif;
}

void noteShortMotif(const std::string& name, const motifMatrix& rows, const BlockOrigin& origin) {
  if (rows.size() < static_cast<std::size_t>(overlap))
    // What the lines look like explains a block read without any position, not one merely short.
    origin.notes.shortMotif(origin.all(), keptName(name), rows.size(), origin.layout,
                            rows.empty() && origin.looks ? origin.looks() : nullptr);
}

void completeMotif(std::string name, motifMatrix rows, std::int32_t fileIndex, const BlockOrigin& origin) {
  noteShortMotif(name, rows, origin);
  if (fileIndex >= 0 && static_cast<std::size_t>(fileIndex) < FileNameType.size())
    FileNameType[fileIndex].motifCount = static_cast<std::int32_t>(mNum);
  Datasets.push_back(fillMatrices({.name = std::move(name),
                                   .taxonOrSpecies = {},
                                   .databaseMotifID = {},
                                   .datasetNum = dNum,
                                   .motifNumInFile = mNum,
                                   .motifID = matrixIDNum},
                                  std::move(rows)));
  ++mNum;
  ++matrixIDNum;
}

}  // namespace korvelan
