#include "input/other_tools.h"

#include <string_view>

#include "core/utilities.h"

namespace korvelan {

namespace {

bool isNumber(const std::string& token) {
  return checkDouble(token) || (!token.empty() && checkNumeric(token));
}

bool fourNumbers(const std::vector<std::string>& line) {
  return line.size() == 4 && isNumber(line[0]) && isNumber(line[1]) && isNumber(line[2]) && isNumber(line[3]);
}

bool header(const std::vector<std::string>& line) {
  return line[0].starts_with('>');
}

// JASPAR motifs written one under the other: a header, lines beginning with A, C, G and T, and the next
// header right under the T line.
bool jasparRun(BlockLines lines) {
  if (lines.size() < 6 || !header(lines[0]) || !header(lines[5])) return false;
  for (std::size_t b = 0; b < 4; ++b)
    if (!lines[b + 1][0].starts_with("ACGT"[b])) return false;
  return true;
}

// A line of values under a base letter ("A", "n:", "G["): a JASPAR value line, the letter any base or N.
bool baseLine(const std::vector<std::string>& line) {
  const std::string& label = line[0];
  if (std::string_view("ACGTNUacgtnu").find(label[0]) == std::string_view::npos) return false;
  if (label.size() > 1 && label[1] != ':' && label[1] != '[') return false;
  std::vector<std::string> values(line.begin() + 1, line.end());
  values.push_back(label.substr(label.size() > 1 && label[1] == ':' ? 2 : 1));
  return valueLine(values, false);
}

// A JASPAR motif written almost right: a header of one or two fields over value lines under base
// letters that are not the four lines A, C, G and T (one of them missing, or N written for a base).
bool nearJaspar(BlockLines lines) {
  if (lines.size() < 3 || lines.size() > 6 || !header(lines[0]) || lines[0].size() > 2) return false;
  for (std::size_t k = 1; k < lines.size(); ++k)
    if (!baseLine(lines[k])) return false;
  return true;
}

// TRANSFAC's public matrix table: its "VV  TRANSFAC MATRIX TABLE" header, then the records.
bool transfacTable(BlockLines lines) {
  return lines[0][0] == "VV";
}

// A comment line such as "# vertebrates" or "# Retrieved from: URL".
bool comment(BlockLines lines) {
  return lines[0][0].starts_with('#');
}

// MEME's text and motif files: "MEME version", "MOTIF name", "letter-probability matrix: ...".
bool memeText(BlockLines lines) {
  for (const auto& line : lines) {
    const std::string& first = line[0];
    if (first == "MOTIF" || first == "letter-probability" ||
        (first == "MEME" && line.size() > 1 && line[1] == "version"))
      return true;
  }
  return false;
}

// HOMER's .motif files: a ">" header of three or more tab fields (consensus, name, threshold, ...) over
// rows of four probabilities.
bool homer(BlockLines lines) {
  for (std::size_t k = 0; k + 1 < lines.size(); ++k)
    if (header(lines[k]) && lines[k].size() >= 3 && fourNumbers(lines[k + 1])) return true;
  return false;
}

// CIS-BP's PWM files: the column titles "Pos A C G T" over numbered rows.
bool cisbp(BlockLines lines) {
  for (const auto& line : lines)
    if (line.size() == 5 && line[0] == "Pos" && line[1] == "A" && line[2] == "C" && line[3] == "G" &&
        line[4] == "T")
      return true;
  return false;
}

// RSAT's tab matrices: rows "a |", "c |", "g |", "t |" and "//" between motifs.
bool rsat(BlockLines lines) {
  for (const auto& line : lines)
    if (line.size() >= 2 && line[1] == "|" && line[0].size() == 1 &&
        std::string_view("acgtACGT").find(line[0][0]) != std::string_view::npos)
      return true;
  return false;
}

// A CSV file: fields separated by commas.
bool csv(BlockLines lines) {
  for (const auto& line : lines)
    for (const auto& token : line)
      if (commaFields(token)) return true;
  return false;
}

constexpr const char* kSeeLayouts =
    "see \"The layouts\" in docs/input-files.md for how such a file's motifs must be written";

constexpr const char* kSeeOtherTools =
    "see \"Files from other tools\" in docs/input-files.md for a command that turns such a file into an "
    "input layout";

struct Kind {
  LooksLike looks;
  bool (*test)(BlockLines lines);
};

// In the order they are tried: the JASPAR run first, as its headers could be taken for another tool's,
// and a comment last, as another tool's file may start with one.
constexpr Kind kKinds[] = {
    {{.what = "a file with commas between its fields", .advice = kCommaAdvice}, csv},
    {{.what = "JASPAR motifs without an empty line between them",
      .advice = "put an empty line before each \">\""},
     jasparRun},
    {{.what = "a JASPAR motif without the four lines A, C, G and T",
      .advice = "write its header over the lines A, C, G and T, one each, in this order"},
     nearJaspar},
    {{.what = "MEME text output", .advice = kSeeLayouts}, memeText},
    {{.what = "HOMER motifs", .advice = kSeeLayouts}, homer},
    {{.what = "a CIS-BP PWM file", .advice = kSeeOtherTools}, cisbp},
    {{.what = "RSAT tab matrices", .advice = kSeeOtherTools}, rsat},
    {{.what = "TRANSFAC's matrix table", .advice = kSeeLayouts}, transfacTable},
    {{.what = "a comment", .advice = "a comment line is passed over only where no header can stand"}, comment},
};

}  // namespace

const LooksLike* looksLike(BlockLines lines) {
  for (const Kind& kind : kKinds)
    if (kind.test(lines)) return &kind.looks;
  return nullptr;
}

}  // namespace korvelan
