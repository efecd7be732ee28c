// Small files laid out as each collection and writer publishes them, with and without empty lines between
// the motifs, with a comment line on top, between and under them, and with one motif cut short: every
// motif is checked on its name, its number of positions and its values, and a motif cut short costs only
// itself, said with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "input_helpers.h"

namespace korvelan {
namespace {

using testing::readWithNotes;

// Three motifs in counts, A, C, G, T per position.
struct Counts {
  // Each motif's id and name build the header lines and the names the reader is expected to give.
  std::string id, name;
  // One array per position with counts in A, C, G, T order. Each row's sum is the total that
  // expectMotif divides by.
  std::vector<std::array<int, 4>> positions;
};
// The motifs have 6, 5 and 7 positions, and every row of a motif sums to the same total: 20, 24
// and 12. The second motif (index 1) is the one the test cuts short.
const std::vector<Counts> kMotifs = {
    {"MA0004.1", "Arnt", {{4, 16, 0, 0}, {19, 0, 1, 0}, {0, 20, 0, 0}, {0, 0, 20, 0}, {0, 0, 0, 20}, {0, 0, 20, 0}}},
    {"MA0006.1", "Ahr Arnt", {{3, 8, 2, 11}, {0, 0, 23, 1}, {0, 23, 0, 1}, {0, 0, 23, 1}, {0, 0, 0, 24}}},
    {"MA0019.1", "Ddit3", {{0, 0, 2, 10}, {0, 0, 0, 12}, {12, 0, 0, 0}, {12, 0, 0, 0}, {1, 1, 0, 10}, {2, 2, 4, 4}, {5, 0, 0, 7}}},
};

// One motif as a layout writes it: its lines, and the one line that holds the last value (cut short,
// that value goes).
struct Written {
  // Header lines come first, then value lines. Some layouts add trailer lines after the values.
  std::vector<std::string> lines;
  // Set after the value rows are pushed and before any trailer, so a cut never lands on a trailer
  // such as "//".
  std::size_t last;  // index in lines
};

// The separator goes before every value except the first, so {4, 16, 0} with "  " gives "4  16
// 0".
std::string join(const std::vector<int>& values, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? separator : "") + std::to_string(values[i]);
  return text;
}
// Column b across all positions: for Arnt, b = 0 gives {4, 19, 0, 0, 0, 0}.
std::vector<int> base(const Counts& m, int b) {
  std::vector<int> values;
  for (const auto& p : m.positions) values.push_back(p[b]);
  return values;
}
// Copies one position into a vector so that join can write it as a row.
std::vector<int> row(const std::array<int, 4>& p) {
  return {p[0], p[1], p[2], p[3]};
}
// A frequency as %g writes it, exponent notation for small ones included.
std::string frequency(int count, int total) {
  char text[32];
  // A zero count is written as 5e-06, which %g prints in exponent form. It stays within
  // expectMotif's 2e-5 tolerance of the expected 0. A count of 4 out of 20 prints as "0.2".
  std::snprintf(text, sizeof text, "%g", count == 0 ? 1e-06 * 5 : static_cast<double>(count) / total);
  return text;
}

// Writers by base: `label(b)` starts the line of base b, `close` ends it.
Written byBase(const std::string& header, const Counts& m, const std::string& (*label)(int), const char* close,
               const char* separator) {
  Written w{{header}, 4};
  // For the bracket layout the A line of Arnt reads "A  [ 4  16  0  0  0  0 ]".
  for (int b = 0; b < 4; ++b) w.lines.push_back(label(b) + join(base(m, b), separator) + close);
  return w;
}

struct Layout {
  const char* what;
  // Builds the lines of one motif in this layout.
  Written (*write)(const Counts& m);
  // The motifName the reader must give for the motif written by write.
  std::string (*name)(const Counts& m);
  bool frequencies = false;  // values written as frequencies (with 5e-06 for a zero count)
  // Prepended before the first motif; its newlines shift every line number the test computes.
  std::string head;          // lines the file starts with
};

const std::string& bracketLabel(int b) {
  // Static, so the returned reference outlives the call; b must be 0 to 3.
  static const std::string labels[] = {"A  [ ", "C  [ ", "G  [ ", "T  [ "};
  return labels[b];
}
const std::string& letterLabel(int b) {
  static const std::string labels[] = {"A ", "C ", "G ", "T "};
  return labels[b];
}
const std::string& colonLabel(int b) {
  static const std::string labels[] = {"A:\t", "C:\t", "G:\t", "T:\t"};
  return labels[b];
}
const std::string& barLabel(int b) {
  static const std::string labels[] = {"A|", "C|", "G|", "T|"};
  return labels[b];
}
const std::string& gluedLabel(int b) {
  static const std::string labels[] = {"A[", "C[", "G[", "T["};
  return labels[b];
}
const std::string& noLabel(int) {
  // Rows of the plain matrices carry no prefix before their values.
  static const std::string none;
  return none;
}

std::string byId(const Counts& m) {
  return m.id;
}

// Fourteen layouts. Each one pairs a writer with the name the reader is expected to report for
// what it wrote.
const Layout kLayouts[] = {
    {"JASPAR with brackets (JASPAR, RSAT)",
     [](const Counts& m) { return byBase(">" + m.id + "\t" + m.name, m, bracketLabel, " ]", "  "); }, byId, false, ""},
    {"JASPAR with letters", [](const Counts& m) { return byBase(">" + m.id + " " + m.name, m, letterLabel, "", " "); },
     byId, false, ""},
    {"JASPAR rows labelled A|",
     [](const Counts& m) { return byBase(">" + m.id + " " + m.name, m, barLabel, "", " "); }, byId, false, ""},
    {"JASPAR rows labelled A[ glued",
     [](const Counts& m) { return byBase(">" + m.id, m, gluedLabel, "]", " "); }, byId, false, ""},
    {"JASPAR with a third header field (the all-taxa file)",
     [](const Counts& m) { return byBase(">" + m.id + "\tX\tVertebrates", m, bracketLabel, " ]", " "); }, byId, false, ""},
    {"JASPAR's plain matrices", [](const Counts& m) { return byBase(">" + m.id + " " + m.name, m, noLabel, "", " "); },
     byId, false, ""},
    {"UniPROBE (a name without \">\" over A: rows)",
     [](const Counts& m) { return byBase(m.id + "_primary", m, colonLabel, "", "\t"); },
     [](const Counts& m) { return m.id + "_primary"; }, false, ""},
    {"gimmemotifs and HOCOMOCO (\">name\" over rows of four, %g)",
     [](const Counts& m) {
       // The name is cut at its first blank: "Ahr Arnt" gives "Ahr", and "Arnt" stays whole
       // because find returns npos. The 0 is replaced once the rows exist.
       Written w{{">" + m.id + "_" + m.name.substr(0, m.name.find(' '))}, 0};
       for (const auto& p : m.positions) {
         // Each row is written as frequencies of its own total: {3, 8, 2, 11} sums to 24, so its
         // first value is 0.125.
         const int total = p[0] + p[1] + p[2] + p[3];
         w.lines.push_back(frequency(p[0], total) + "\t" + frequency(p[1], total) + "\t" + frequency(p[2], total) +
                           "\t" + frequency(p[3], total));
       }
       w.last = w.lines.size() - 1;
       return w;
     },
     [](const Counts& m) { return m.id + "_" + m.name.substr(0, m.name.find(' ')); }, true, ""},
    {"IMAGE (a \">\" header of three fields)",
     [](const Counts& m) {
       // The reader is expected to take the first field, without its ">", as the name.
       Written w{{">" + m.id + ".motif\t" + m.id + ".motif\t5.68"}, 0};
       for (const auto& p : m.positions) w.lines.push_back(join(row(p), "\t"));
       w.last = w.lines.size() - 1;
       return w;
     },
     [](const Counts& m) { return m.id + ".motif"; }, false, ""},
    {"ENCODE (an IUPAC letter before four values)",
     [](const Counts& m) {
       Written w{{">" + m.id + "_disc1 " + m.id + "_K562_encode:MEME#1#Intergenic"}, 0};
       // The leading "N" stands in the place of an IUPAC letter that must not be read as a value.
       for (const auto& p : m.positions) w.lines.push_back("N " + join(row(p), " "));
       w.last = w.lines.size() - 1;
       return w;
     },
     [](const Counts& m) { return m.id + "_disc1"; }, false, ""},
    {"HOMER (consensus, name with blanks, score)",
     [](const Counts& m) {
       // The name sits in the second field and contains blanks. The expected name replaces each
       // blank with "_", giving "Ahr_Arnt_(bHLH)/Homer".
       Written w{{">NNNN\t" + m.name + " (bHLH)/Homer\t6.5\t-1.5e+03\t0\tT:1(0.0%)"}, 0};
       for (const auto& p : m.positions) w.lines.push_back(join(row(p), "\t"));
       w.last = w.lines.size() - 1;
       return w;
     },
     [](const Counts& m) {
       std::string name = m.name + " (bHLH)/Homer";
       for (char& ch : name)
         if (ch == ' ') ch = '_';
       return name;
     },
     false, ""},
    {"TRANSFAC as JASPAR and RSAT export it (the next record under \"//\")",
     [](const Counts& m) {
       // Position numbers are "0" plus the index, so "01" to "07". They stay two digits only
       // because every motif has fewer than ten positions.
       Written w{{"AC " + m.id, "XX", "ID " + m.name.substr(0, m.name.find(' ')), "XX", "DE " + m.id + " ; From JASPAR", "PO\tA\tC\tG\tT"},
                 0};
       for (std::size_t p = 0; p < m.positions.size(); ++p)
         w.lines.push_back("0" + std::to_string(p + 1) + "\t" + join(row(m.positions[p]), "\t"));
       w.last = w.lines.size() - 1;
       for (const char* tail : {"XX", "CC tax_group:vertebrates", "XX", "//"}) w.lines.push_back(tail);
       return w;
     },
     byId, false, ""},
    {"TRANSFAC's matrix table (its VV head)",
     [](const Counts& m) {
       Written w{{"ID  " + m.id, "P0      A      C      G      T"}, 0};
       for (std::size_t p = 0; p < m.positions.size(); ++p)
         w.lines.push_back("0" + std::to_string(p + 1) + "      " + join(row(m.positions[p]), "      ") + "      N");
       w.last = w.lines.size() - 1;
       w.lines.push_back("//");
       return w;
     },
     byId, false, "VV  EXAMPLE January 15, 2013\nXX\n//\n"},
    {"MEME's minimal format",
     [](const Counts& m) {
       // w= is the motif's true width, e.g. 5 for the second motif.
       Written w{{"MOTIF " + m.id + " " + m.name.substr(0, m.name.find(' ')),
                  "letter-probability matrix: alength= 4 w= " + std::to_string(m.positions.size()) + " nsites= 20"},
                 0};
       for (const auto& p : m.positions) w.lines.push_back(" " + join(row(p), "  ") + " ");
       w.last = w.lines.size() - 1;
       return w;
     },
     byId, false, "MEME version 4\n\nALPHABET= ACGT\n\nstrands: + -\n\nBackground letter frequencies\nA 0.3 C 0.2 G 0.2 T 0.3\n\n"},
};

// The line `line` without its last value (the last field that starts with a digit).
std::string cutShort(const std::string& line) {
  // Splits on blanks and tabs, drops the last field that starts with a digit, and rejoins the rest
  // with single spaces. "05\t0\t0\t0\t24" becomes "05 0 0 0", and a table row ending in "N" loses
  // the number before the N.
  std::vector<std::string> fields;
  std::string field;
  // The appended blank flushes the final field into fields.
  for (const char ch : line + " ") {
    if (ch == ' ' || ch == '\t') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += ch;
    }
  }
  // The i-- > 0 test counts down without wrapping below zero. If no field starts with a digit,
  // nothing is dropped and only the spacing changes.
  for (std::size_t i = fields.size(); i-- > 0;)
    if (std::isdigit(static_cast<unsigned char>(fields[i][0]))) {
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  std::string text;
  for (const std::string& f : fields) text += (text.empty() ? "" : " ") + f;
  return text;
}

// The name is checked first. A size mismatch stops the value checks so that indexing stays in
// range. Each value must match count/total within 2e-5, which covers %g's six significant digits.
void expectMotif(const data& motif, const Counts& m, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(motif.motifName, name);
  ASSERT_EQ(motif.matrix.size(), m.positions.size());
  for (std::size_t p = 0; p < m.positions.size(); ++p) {
    const auto& v = m.positions[p];
    const double total = v[0] + v[1] + v[2] + v[3];
    for (std::size_t b = 0; b < 4; ++b) EXPECT_NEAR(motif.matrix[p][b], v[b] / total, 2e-5) << p;
  }
}

// 14 layouts, 2 spacings, 4 comment places and cut or not give 224 files in all.
TEST(WriterLayouts, EachMotifReadWithItsNamePositionsAndValues) {
  const std::string comment = "# motifs of the collection, as retrieved";
  for (const Layout& layout : kLayouts) {
    for (const bool empty : {false, true}) {
      // commentAt is the index of the motif the comment goes before; 3 puts it after the last
      // motif, because the loop below runs one step past it.
      for (const int commentAt : {-1, 0, 1, 3}) {  // none, on top, between motifs 1 and 2, under them
        for (const bool cut : {false, true}) {
          SCOPED_TRACE(std::string(layout.what) + (empty ? ", empty lines" : ", no empty lines") +
                       ", comment at " + std::to_string(commentAt) + (cut ? ", motif 2 cut short" : ""));
          std::string file = layout.head;
          std::size_t line = 1 + static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n'));
          std::size_t cutLine = 0;
          for (std::size_t m = 0; m <= kMotifs.size(); ++m) {
            if (static_cast<int>(m) == commentAt) {
              file += comment + "\n";
              ++line;
            }
            // The extra pass exists only to place a comment under all the motifs.
            if (m == kMotifs.size()) break;
            Written w = layout.write(kMotifs[m]);
            if (cut && m == 1) {
              w.lines[w.last] = cutShort(w.lines[w.last]);
              cutLine = line + w.last;
            }
            for (const std::string& text : w.lines) file += text + "\n";
            line += w.lines.size();
            if (empty) {
              file += "\n";
              ++line;
            }
          }
          const testing::NotedReading reading = readWithNotes(file);
          // A cut costs only motif 2, so the reader must yield motifs 0 and 2 in order. Without a
          // cut it must yield all three.
          std::vector<std::size_t> read = {0, 2};
          if (!cut) read.insert(read.begin() + 1, 1);
          // The whole file is printed on failure to show which layout and placement broke.
          ASSERT_EQ(Datasets.size(), read.size()) << file;
          for (std::size_t i = 0; i < read.size(); ++i)
            expectMotif(Datasets[i], kMotifs[read[i]], layout.name(kMotifs[read[i]]));
          // The broken motif's note, first, names the line cut short; a comment is said as passed over.
          if (cut) {
            ASSERT_FALSE(reading.notes.empty());
            EXPECT_NE(reading.notes[0].find("gave no motif: line " + std::to_string(cutLine) + " holds "),
                      std::string::npos)
                << reading.notes[0];
          }
          for (const std::string& note : reading.notes) {
            // A "gave no motif" note is allowed only when a motif was cut short.
            if (note.find("gave no motif") != std::string::npos) {
              EXPECT_TRUE(cut) << note;
            }
          }
          if (commentAt >= 0) {
            // A comment anywhere must lead to a "passed over" note, and it must be the last note.
            ASSERT_FALSE(reading.notes.empty());
            EXPECT_NE(reading.notes.back().find("passed over: a comment line"), std::string::npos)
                << reading.notes.back();
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvelan
