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

Number readNumber(const std::string& token) {
  // As written: a sign, digits with at most one point (and a digit on some side of it), then an
  // exponent. strtod alone would also take "inf", "nan" and hexadecimal, and stop short of "0,25".
  const auto isDigit = [&](std::size_t at) {
    return at < token.size() && token[at] >= '0' && token[at] <= '9';
  };
  const auto isOneOf = [&](std::size_t at, std::string_view chars) {
    return at < token.size() && chars.find(token[at]) != std::string_view::npos;
  };
  std::size_t at = isOneOf(0, "+-") ? 1 : 0;
  std::size_t digits = 0;
  for (; isDigit(at); ++at) ++digits;
  if (isOneOf(at, "."))
    for (++at; isDigit(at); ++at) ++digits;
  if (digits > 0 && isOneOf(at, "eE")) {
    std::size_t exponent = at + 1;
    if (isOneOf(exponent, "+-")) ++exponent;
    if (isDigit(exponent))
      for (at = exponent; isDigit(at);) ++at;
  }
  char* end = nullptr;
  const double value = std::strtod(token.c_str(), &end);
  if (digits > 0 && at == token.size()) return {Number::Reading::AsWritten, value};
  // Digits and points only (1.5.5): a slip that keeps its leading number, as the plain-number layouts
  // have always read it.
  if (checkNumeric(token) && end != token.c_str()) return {Number::Reading::Leading, value};
  return {};
}

bool sumOverflows(double a, double c, double g, double t) {
  const bool finite = std::isfinite(a) && std::isfinite(c) && std::isfinite(g) && std::isfinite(t);
  return finite && a >= 0 && c >= 0 && g >= 0 && t >= 0 && !std::isfinite(((a + c) + g) + t);
}

std::vector<double> normalisedRow(double a, double c, double g, double t) {
  if (a < 0 || c < 0 || g < 0 || t < 0) return {0.25, 0.25, 0.25, 0.25};
  // Values each a number whose sum is not: divided by their largest first, they keep their shares.
  if (sumOverflows(a, c, g, t)) {
    const double largest = std::max({a, c, g, t});
    return normalisedRow(a / largest, c / largest, g / largest, t / largest);
  }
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

std::string headerName(const std::string& token) {
  if (token.empty() || std::isalnum(static_cast<unsigned char>(token[0]))) return token;
  return token.substr(1);
}

FileLines BlockOrigin::lines(std::size_t from, std::size_t to) const {
  const auto at = [&](std::size_t k) {
    return k >= 1 && k <= lineNumbers.size() ? lineNumbers[k - 1] : std::size_t{0};
  };
  return {at(from), at(to)};
}

std::optional<double> notedValue(const std::string& token, const BlockOrigin& origin, std::size_t k,
                                 std::string_view written) {
  if (written.empty()) written = token;
  const Number number = readNumber(token);
  if (number.reading == Number::Reading::None) {
    origin.notes.notANumber(origin.all(), origin.line(k), written);
    return std::nullopt;
  }
  if (number.reading == Number::Reading::Leading)
    origin.notes.valueReadAs(origin.line(k), written, number.value);
  // A value too small for a number ("1e-400") reads as 0: said, as it is not what the file holds.
  if (number.value == 0.0 && token.find_first_of("123456789") < token.find_first_of("eE"))
    origin.notes.valueTooSmall(origin.line(k), written);
  return number.value;
}

std::vector<double> notedRow(const ReadValue& a, const ReadValue& c, const ReadValue& g, const ReadValue& t,
                             const BlockOrigin& origin) {
  for (const ReadValue* v : {&a, &c, &g, &t}) {
    if (v->value < 0 || !std::isfinite(v->value)) {
      origin.notes.positionEven(origin.line(v->line), v->token);
      break;
    }
  }
  if (sumOverflows(a.value, c.value, g.value, t.value)) origin.notes.sumScaled(origin.line(a.line));
  return normalisedRow(a.value, c.value, g.value, t.value);
}

std::optional<std::vector<double>> notedPosition(const std::vector<std::string>& line, std::size_t first,
                                                 const BlockOrigin& origin, std::size_t k) {
  ReadValue values[4];
  for (std::size_t b = 0; b < 4; ++b) {
    const std::optional<double> value = notedValue(line[first + b], origin, k);
    if (!value) return std::nullopt;
    values[b] = {*value, line[first + b], k};
  }
  return notedRow(values[0], values[1], values[2], values[3], origin);
}

std::optional<std::vector<double>> positionOfFour(const std::vector<std::string>& line, const BlockOrigin& origin,
                                                  std::size_t k) {
  if (line.size() != 4) {
    origin.notes.brokenRow(origin.all(), origin.line(k), line.size(), 4, "a position needs");
    return std::nullopt;
  }
  return notedPosition(line, 0, origin, k);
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
bool isNumber(const std::string& token) {
  return readNumber(token).reading != Number::Reading::None;
}
}  // namespace

bool transfacPositionLine(const std::vector<std::string>& line) {
  return (line.size() == 5 || line.size() == 6) && std::all_of(line.begin() + 1, line.begin() + 5, isNumber);
}

std::optional<motifMatrix> transfacRows(const inputBlock& block, const BlockOrigin& origin) {
  motifMatrix rows;
  for (std::size_t k = 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    // A position label over other than four values: a position read without a value would move it.
    const bool label = !line[0].empty() && line[0].size() <= 3 &&
                       line[0].find_first_not_of("0123456789") == std::string::npos;
    std::size_t values = 0;
    while (1 + values < line.size() && startsLikeNumber(line[1 + values])) ++values;
    if (label && values >= 2 && values != 4 && (values < line.size() - 1 || line.size() != 5)) {
      origin.notes.brokenRow(origin.all(), origin.line(k), values, 4, "a position needs");
      return std::nullopt;
    }
    if (line.size() != 5 && line.size() != 6) continue;
    // Header, title and comment lines are skipped without a word; a line that looks like a position
    // (the column titles P0 A C G T do not) was meant as one, so it is read as one or not at all.
    if (std::count_if(line.begin() + 1, line.begin() + 5, startsLikeNumber) < 3) continue;
    std::optional<std::vector<double>> position = notedPosition(line, 1, origin, k);
    if (!position) return std::nullopt;
    rows.push_back(std::move(*position));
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
    origin.notes.recordsInOne(origin.all(), records, keptName(name), positions, bySlashes, origin.layout != nullptr);
}

std::string withoutLayout(std::string token, bool firstOnLine) {
  const bool label = firstOnLine && !token.empty() &&
                     std::string_view("ACGTacgt").find(token[0]) != std::string_view::npos &&
                     (token.size() == 1 || token[1] == ':' || token[1] == '[' || token[1] == '|');
  if (label) token.erase(0, token.size() > 1 && (token[1] == ':' || token[1] == '|') ? 2 : 1);
  std::erase_if(token, [](char ch) { return ch == '[' || ch == ']' || ch == '|'; });
  return token;
}

namespace {
// The values of one JASPAR value line (block line k) with the token of each: base letters and
// brackets are dropped, and a token left empty disappears; none when a value is no number.
std::optional<std::vector<ReadValue>> jasparValues(const std::vector<std::string>& line,
                                                   const BlockOrigin& origin, std::size_t k) {
  std::vector<ReadValue> values;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::string& token = line[i];
    if (token == "A" || token == "C" || token == "G" || token == "T" || token == "[" || token == "]" ||
        token == "|")
      continue;
    const std::string value = withoutLayout(token, i == 0);
    if (value.empty()) continue;
    const std::optional<double> number = notedValue(value, origin, k, token);
    if (!number) return std::nullopt;
    values.push_back({*number, token, k});
  }
  return values;
}
}  // namespace

std::optional<motifMatrix> jasparRows(const inputBlock& block, const BlockOrigin& origin, bool strict) {
  std::vector<ReadValue> base[4];
  for (std::size_t b = 0; b < 4; ++b) {
    std::optional<std::vector<ReadValue>> values = jasparValues(blockLine(block, b + 2), origin, b + 2);
    if (!values) return std::nullopt;
    base[b] = std::move(*values);
  }
  // A value left out would move the values after it to other positions.
  for (std::size_t b = 1; b < 4 && strict; ++b)
    if (base[b].size() != base[0].size()) {
      origin.notes.brokenRow(origin.all(), origin.line(b + 2), base[b].size(), base[0].size(), "the A line holds");
      return std::nullopt;
    }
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

std::optional<motifMatrix> numericRows(const inputBlock& block, const BlockOrigin& origin,
                                       std::size_t firstPositionLine) {
  motifMatrix rows;
  for (std::size_t k = 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    if (line.size() != 4 && k >= firstPositionLine) {
      origin.notes.brokenRow(origin.all(), origin.line(k), line.size(), 4, "a position needs");
      return std::nullopt;
    }
    if (line.size() != 4) continue;
    if (k < firstPositionLine && !std::all_of(line.begin(), line.end(), isNumber)) continue;
    std::optional<std::vector<double>> position = notedPosition(line, 0, origin, k);
    if (!position) return std::nullopt;
    rows.push_back(std::move(*position));
  }
  return rows;
}

std::optional<motifMatrix> encodeRows(const inputBlock& block, const BlockOrigin& origin) {
  motifMatrix rows;
  for (std::size_t k = 2; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    if (line.size() != 5) {
      origin.notes.brokenRow(origin.all(), origin.line(k), line.size() - 1, 4, "a position needs");
      return std::nullopt;
    }
    std::optional<std::vector<double>> position = notedPosition(line, 1, origin, k);
    if (!position) return std::nullopt;
    rows.push_back(std::move(*position));
  }
  return rows;
}

namespace {
// The width a "letter-probability matrix: alength= 4 w= 19 ..." line gives, or 0 when it gives none.
std::size_t memeWidth(const std::vector<std::string>& line) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] == "w=") {
      const Number width = readNumber(line[i + 1]);
      if (width.reading == Number::Reading::AsWritten && width.value >= 1 && width.value < 1e9)
        return static_cast<std::size_t>(width.value);
    }
  return 0;
}
}  // namespace

std::optional<motifMatrix> memeMotifRows(const inputBlock& block, const BlockOrigin& origin) {
  std::size_t k = 1;
  while (k <= block.size() && !block[k - 1][0].starts_with("letter-probability")) ++k;
  if (k > block.size()) return motifMatrix{};
  const std::size_t header = k;
  const std::size_t width = memeWidth(block[header - 1]);
  motifMatrix rows;
  for (k = header + 1; k <= block.size(); ++k) {
    const auto& line = block[k - 1];
    if (!std::all_of(line.begin(), line.end(), isNumber)) break;  // the matrix ends
    std::optional<std::vector<double>> position = positionOfFour(line, origin, k);
    if (!position) return std::nullopt;
    rows.push_back(std::move(*position));
  }
  if (width != 0 && rows.size() != width) {
    origin.notes.matrixShort(origin.all(), origin.line(header), rows.size(), width);
    return std::nullopt;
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

void completeMotif(std::string name, std::optional<motifMatrix> rows, std::int32_t fileIndex,
                   const BlockOrigin& origin) {
  if (!rows) return;
  // A motif without positions is no motif: it is never counted as read.
  if (rows->empty()) {
    origin.notes.noPositions(origin.all(), keptName(name), origin.layout, origin.looks ? origin.looks() : nullptr);
    return;
  }
  noteShortMotif(name, *rows, origin);
  if (fileIndex >= 0 && static_cast<std::size_t>(fileIndex) < FileNameType.size())
    FileNameType[fileIndex].motifCount = static_cast<std::int32_t>(mNum);
  Datasets.push_back(fillMatrices({.name = std::move(name),
                                   .taxonOrSpecies = {},
                                   .databaseMotifID = {},
                                   .datasetNum = dNum,
                                   .motifNumInFile = mNum,
                                   .motifID = matrixIDNum},
                                  std::move(*rows)));
  ++mNum;
  ++matrixIDNum;
}

}  // namespace korvelan
