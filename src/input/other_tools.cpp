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

constexpr const char* kSeeOtherTools =
    "see \"Files from other tools\" in docs/input-files.md for a command that turns such a file into an "
    "input layout";

struct Kind {
  LooksLike looks;
  bool (*test)(BlockLines lines);
};

// In the order they are tried: the JASPAR run first, as its headers could be taken for another tool's.
constexpr Kind kKinds[] = {
    {{.what = "JASPAR motifs without an empty line between them",
      .advice = "put an empty line before each \">\""},
     jasparRun},
    {{.what = "MEME text output", .advice = kSeeOtherTools}, memeText},
    {{.what = "HOMER motifs", .advice = kSeeOtherTools}, homer},
    {{.what = "a CIS-BP PWM file", .advice = kSeeOtherTools}, cisbp},
    {{.what = "RSAT tab matrices", .advice = kSeeOtherTools}, rsat},
};

}  // namespace

const LooksLike* looksLike(BlockLines lines) {
  for (const Kind& kind : kKinds)
    if (kind.test(lines)) return &kind.looks;
  return nullptr;
}

}  // namespace korvelan
