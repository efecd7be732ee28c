// What the readers say on the error stream about input they read otherwise than written, or not at
// all, and about files they cannot read: each line names the file and the line, the reading itself
// stays as it was, and nothing of it reaches standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "input/blocks.h"
#include "input/input.h"
#include "input_helpers.h"
#include "outputs/run_end.h"

namespace korvelan {
namespace {

using testing::CerrCapture;
using testing::CollectionRun;
using testing::CoutCapture;
using testing::InputRun;

// The lines of `text` with each path in them written as its short name, so that expected lines read
// short.
struct ShortName {
  std::string path, name;
};
std::vector<std::string> linesNaming(const std::string& text, const std::vector<ShortName>& names) {
  std::vector<std::string> lines;
  for (std::string line : testing::splitLines(text)) {
    for (const ShortName& n : names)
      for (std::size_t at = line.find(n.path); at != std::string::npos;
           at = line.find(n.path, at + n.name.size()))
        line.replace(at, n.path.size(), n.name);
    lines.push_back(line);
  }
  return lines;
}

// What reading one input file holding `content` gives: the motifs (name and positions), and the
// error stream with the file's path written as F. Standard output must stay empty.
struct Reading {
  std::vector<std::string> motifs;
  std::vector<std::string> warnings;
};
Reading readNoting(const std::string& content) {
  InputRun run;
  run.add("m.txt", content);
  Reading reading;
  CoutCapture out;
  {
    CerrCapture err;
    run.read();
    reading.warnings = linesNaming(err.text(), {{run.path() + "m.txt", "F"}});
  }
  EXPECT_EQ(out.text(), "");
  for (const data& motif : Datasets)
    reading.motifs.push_back(motif.motifName + "/" + std::to_string(motif.matrix.size()));
  return reading;
}

// How some notes end.
const std::string kShort = "; a motif shorter than 4 positions is not compared.";
const std::string kEven = " is no count or frequency; its position was read as 0.25 for each base.";
// How the note on a short input motif names the layout that read it, and why that layout took it.
const std::string kByConsensus =
    " The consensus layout read them: it takes a one-field header over one IUPAC word.";
const std::string kByRawPssm = " The raw PSSM layout read them: it takes a one-field header over lines of values.";
const std::string kByTransfac =
    " The TRANSFAC layout read them: it takes any block whose first line has two fields and that has six or "
    "more lines.";
const std::string kSeeLayouts = " (see \"How the layout is found\" in docs/input-files.md).";
// How the note on lines that gave way to the next block names the motif read after them.
const std::string kNextRead = " The next block was read on its own, as the motif ";
// How a note ends that names another tool's file.
const std::string kSeeOtherTools =
    ": see \"Files from other tools\" in docs/input-files.md for a command that turns such a file into an "
    "input layout.";

struct NoteCase {
  const char* what;
  std::string content;
  std::vector<std::string> motifs;  // name/positions, as read before these notes were said
  std::vector<std::string> warnings;
};

void expectCases(const std::vector<NoteCase>& cases) {
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = readNoting(c.content);
    EXPECT_EQ(reading.motifs, c.motifs);
    EXPECT_EQ(reading.warnings, c.warnings);
  }
}

// Per layout: values read in part, positions that are no counts, lines skipped, positions cut; the
// lines each layout writes around its values (titles, brackets, comments) say nothing, and neither do
// values in exponent notation.
TEST(ReadNotes, EachReaderSaysWhatItReadOtherwiseThanWritten) {
  expectCases({
      {"TRANSFAC",
       "ID  t\nXX\nP0 A C G T\n01 1 2 3 4 N\n02 0 1e-3 1 9 T\n03 1.5.5 0 9 1 G\n"
       "BS  ACGTGACGTCAC; R03045; 1; 12;; p.\nCC  compiled from 5 binding sites\n"
       "04 1 1 1 1\n05 -1 1 1 1\nXX\n//\n\n",
       {"t/5"},
       {"Warning: line 6 of F: the value \"1.5.5\" was read as 1.5.",
        "Warning: line 10 of F: the value \"-1\"" + kEven}},
      {"JASPAR",
       ">MA1 X\nA  [ 1e-3 3 79 40 ]\nC  [94 1.5.5 4 3]\nG [ 1 -2 3 4 ]\nT [2 19 11 5 ]\n\n",
       {"MA1/4"},
       {"Warning: line 3 of F: the value \"1.5.5\" was read as 1.5.", "Warning: line 4 of F: the value \"-2\"" + kEven}},
      {"MEME",
       "crp\nBL MOTIF crp width=4 seqs=4\n//\nletter-probability matrix: alength= 4 w= 4\n"
       "0.5 0.5 0 0\n0 0 0 1\n1 2 3 1.5.5\n0.25 0.25 0.25 2.5e-01\n1 0 0 0\n\n",
       {"Motif 1/5"},
       {"Warning: line 7 of F: the value \"1.5.5\" was read as 1.5."}},
      {"raw PSSM",
       ">p\n1 2 3 4\n-1 1 1 1\n4 3 2 1\n1 1 1 1\n0 0 0 2e0\n\n",
       {"p/5"},
       {"Warning: line 3 of F: the value \"-1\"" + kEven}},
      {"matrix by row",
       "1 0 2 1e-1\n0 4 0 1\n0 0 2 -1\n3 0 0 1\n\n",
       {"NA/4"},
       {"Warning: line 3 of F: the value \"-1\"" + kEven}},
      {"matrix by column",
       "1 2 3 4\n2.5.5 2 0 0\n1 1e999 1 1\n7 1 1 1\n5 5 0 0\n\n",
       {"NA/5"},
       {"Warning: line 2 of F: the value \"2.5.5\" was read as 2.5.",
        "Warning: line 3 of F: the value \"1e999\"" + kEven}},
      {"consensus",
       ">w\n" + std::string(35, 'A') + "\n\n",
       {"w/30"},
       {"Warning: line 2 of F: only the first 30 of 35 positions were read."}},
      {"aligned sequences",
       ">al\n" + std::string(35, 'C') + "\n" + std::string(35, 'G') + "\n\n",
       {"al/30"},
       {"Warning: lines 2 to 3 of F: only the first 30 of 35 positions were read."}},
      {"each layout written plainly",
       "ID  t\nXX\nP0 A C G T\n01 1 2 3 4 N\n02 1 2 3 4\n03 1 2 3 4\n04 1 2 3 4\nXX\n//\n\n"
       ">MA1 X\nA  [10 0 80 0.5 ]\nC  [ 80 0 10 0.5]\nG  [ 0 100 5 0 ]\nT  [ 10 0 5 0 ]\n\n"
       ">p\n1 2 3 4\n1 1 1 1\n0 0 0 2\n.5 5. 0 0\n\n>w\nACGTN-RV\n\n>al\nACGT\nAC-T\n\n"
       "1 0 2 1\n0 4 0 1\n0 0 2 1\n3 0 0 1\n\n7 1 1 1\n1 1 2 6\n2 2 3 3\n0 0 0 1\n1 1 1 1\n\n",
       {"t/4", "MA1/4", "p/4", "w/8", "al/4", "NA/4", "NA/5"},
       {}},
  });
}

// The kinds of what a file did not give: lines no layout takes (each block of them with its line
// range), a file that gave no motif at all, and motifs too short to be compared.
TEST(ReadNotes, UnreadLinesEmptyFilesAndShortMotifs) {
  const std::string jaspar4 = "A [ 1 2 3 4 ]\nC [ 1 2 3 4 ]\nG [ 1 2 3 4 ]\nT [ 1 2 3 4 ]\n";
  const std::string unread =
      " gave no motif: no input layout takes them (see \"How the layout is found\" in docs/input-files.md).";
  expectCases({
      {"JASPAR headers with a third field, as the all-taxa collection writes them, read as JASPAR",
       ">MA1 X Plants\n" + jaspar4 + "\n>MA2 Y Insects\n" + jaspar4,
       {"MA1/4", "MA2/4"},
       {}},
      {"a MEME-suite motif file: its head is passed over, its motif read",
       "MEME version 4\n\nALPHABET= ACGT\n\nMOTIF crp\nletter-probability matrix: alength= 4 w= 4\n"
       "0.5 0.5 0 0\n0 0 0 1\n1 0 0 0\n0 1 0 0\n",
       {"crp/4"},
       {}},
      {"MEME text output whose dashed line follows the matrix",
       ">a\nACGTA\n\ncrp\nBL MOTIF crp\n//\nletter-probability matrix:\n"
       "0.5 0.5 0 0\n0 0 0 1\n1 0 0 0\n0 1 0 0\n--------\n\n",
       {"a/5"},
       {"Warning: lines 4 to 12 of F gave no motif: no input layout takes them; they look like MEME text "
        "output: see \"The layouts\" in docs/input-files.md for how such a file's motifs must be written."}},
      {"a consensus word in lower case first gives no motif; the four motifs after it are read",
       ">cre\ntgacgtca\n\n>a\nACGT\n\n>b\nCCGG\n\n>c\nTTAA\n\n>d\nGGCC\n\n",
       {"a/4", "b/4", "c/4", "d/4"},
       {"Warning: lines 1 to 2 of F" + unread + kNextRead + "\"a\"."}},
      {"lines no layout takes, joined by a block no layout takes on its own either, give way together to "
       "the first block read on its own",
       "the quick fox\n\nbrown dog\n\n>s\nACGT\n\n",
       {"s/4"},
       {"Warning: line 1 of F fits no layout by itself; the following block (line 3) was joined to it, and "
        "the whole gave no motif" +
        kSeeLayouts + kNextRead + "\"s\"."}},
      {"an empty file", "", {}, {"Warning: F gave no motif."}},
      {"a file of empty lines", "\n \n\t\r\n", {}, {"Warning: F gave no motif."}},
      {"motifs of no, one and three positions; four are compared, and one without positions is none",
       ">none\n\n>one\nA\n\n>three\nACG\n\n>four\nACGT\n\n",
       {"one/1", "three/3", "four/4"},
       {"Warning: line 1 of F gave no motif: the motif \"none\" has no positions. The raw PSSM layout read "
        "it: it takes a one-field line standing alone as a motif without positions.",
        "Warning: lines 3 to 4 of F: the motif \"one\" has 1 position" + kShort + kByConsensus,
        "Warning: lines 6 to 7 of F: the motif \"three\" has 3 positions" + kShort + kByConsensus}},
      {"a block that waits for the next one is named by the lines of both",
       ">M1\n1 2 3 4\n\n5 6 7 8\n\n",
       {"M1/2"},
       {"Warning: lines 1 to 4 of F: the motif \"M1\" has 2 positions" + kShort + kByRawPssm}},
  });
}

// Real layouts of the field as users save them: JASPAR's plain matrix download (">ID name" over four
// rows of counts), a JASPAR file whose first header has the all-taxa taxon field, JASPAR motifs
// written without an empty line between them, TRANSFAC records separated by "//" alone, a raw PSSM
// under a two-field header and a MEME-suite MOTIF block. The JASPAR motifs and the raw PSSM are read as
// written; the notes say which lines gave no motif, which records became one motif, and which layout
// read a motif too short to compare.
const std::string kArntRows = "4 19 0 0 0 0\n16 0 20 0 0 0\n0 1 0 20 0 20\n0 0 0 0 20 0\n";
const std::string kAhrRows = "3 0 0 0 0 0\n8 0 23 0 0 0\n2 23 0 23 0 24\n11 1 1 1 24 0\n";
const std::string kArntJaspar =
    ">MA0004.1 Arnt\nA  [ 4 19  0  0  0  0 ]\nC  [16  0 20  0  0  0 ]\nG  [ 0  1  0 20  0 20 ]\n"
    "T  [ 0  0  0  0 20  0 ]\n";
const std::string kAhrJaspar =
    ">MA0006.1 Ahr::Arnt\nA  [ 3  0  0  0  0  0 ]\nC  [ 8  0 23  0  0  0 ]\nG  [ 2 23  0 23  0 24 ]\n"
    "T  [11  1  1  1 24  0 ]\n";
// A TRANSFAC record as TRANSFAC Public writes it, with `positions` position lines.
std::string transfacRecord(const std::string& accession, const std::string& id, int positions) {
  std::string record = "AC  " + accession + "\nXX\nID  " + id + "\nXX\nP0      A      C      G      T\n";
  for (int p = 1; p <= positions; ++p)
    record += "0" + std::to_string(p) + "      1      2      2      0      S\n";
  return record + "XX\n//\n";
}

TEST(ReadNotes, LayoutsOfTheFieldSayHowTheyWereRead) {
  expectCases({
      {"JASPAR's plain matrix download: each motif read as rows A, C, G and T",
       ">MA0004.1 Arnt\n" + kArntRows + "\n>MA0006.1 Ahr::Arnt\n" + kAhrRows + "\n>MA0004.1 Arnt\n" +
           kArntRows,
       {"MA0004.1/6", "MA0006.1/6", "MA0004.1/6"},
       {}},
      {"a first JASPAR header with the taxon field is read as the others",
       ">MA0004.1\tArnt\tVertebrates\n" + kArntJaspar.substr(kArntJaspar.find('\n') + 1) + "\n" + kAhrJaspar +
           "\n" + kArntJaspar,
       {"MA0004.1/6", "MA0006.1/6", "MA0004.1/6"},
       {}},
      {"two JASPAR motifs without an empty line between them",
       kArntJaspar + kAhrJaspar,
       {"MA0004.1/6", "MA0006.1/6"},
       {}},
      {"a raw PSSM under a two-field header",
       ">M1 description\n3 0 5 2\n0 10 0 0\n1 1 1 7\n0.5 0.5 0 0\n2 2 2 2\n\n",
       {"M1/5"},
       {}},
      {"a MEME-suite MOTIF block",
       "MOTIF crp\nletter-probability matrix: alength= 4 w= 4 nsites= 17 E= 4.1e-009\n"
       "0.000000 0.176471 0.000000 0.823529\n0.000000 0.058824 0.647059 0.294118\n"
       "0.000000 0.000000 0.000000 1.000000\n0.764706 0.000000 0.117647 0.117647\n\n",
       {"crp/4"},
       {}},
      {"two TRANSFAC records without an empty line after \"//\": the \"//\" ends each",
       transfacRecord("M00001", "V$MYOD_01", 6) + transfacRecord("M00002", "V$E47_01", 5) + "\n",
       {"M00001/6", "M00002/5"},
       {}},
      {"five records",
       transfacRecord("M1", "a", 4) + transfacRecord("M2", "b", 4) + transfacRecord("M3", "c", 4) +
           transfacRecord("M4", "d", 4) + transfacRecord("M5", "e", 4),
       {"M1/4", "M2/4", "M3/4", "M4/4", "M5/4"},
       {}},
      {"TRANSFAC records separated by \"XX\" alone: a second ID and P0 line start the second",
       "ID  CREB_like\nXX\nP0 A C G T\n01 1 2 2 5 N\n02 0 0 1 9 T\n03 0 0 9 1 G\n04 9 0 1 0 A\nXX\n"
       "ID  EBOX\nXX\nP0 A C G T\n01 0 9 0 1 C\n02 9 0 1 0 A\n03 0 9 0 1 C\n04 0 0 9 1 G\nXX\n//\n\n",
       {"CREB_like/8"},
       {"Warning: lines 1 to 17 of F: 2 TRANSFAC records (lines 1 to 8, 9 to 17) were read as one motif "
        "\"CREB_like\" of 8 positions; end each record with a \"//\" line to read them apart."}},
      {"a second P0 line alone starts a record too",
       "ID  CREB_like\nP0 A C G T\n01 1 2 2 5 N\n02 0 0 1 9 T\nP0 A C G T\n01 0 9 0 1 C\n02 9 0 1 0 A\n\n",
       {"CREB_like/4"},
       {"Warning: lines 1 to 7 of F: 2 TRANSFAC records (lines 1 to 4, 5 to 7) were read as one motif "
        "\"CREB_like\" of 4 positions; end each record with a \"//\" line to read them apart."}},
      {"TRANSFAC records each ended by an empty line; the lines after a record's \"//\" are no part of it",
       transfacRecord("M00001", "V$MYOD_01", 6) + "\n" + transfacRecord("M00002", "V$E47_01", 5) +
           "\nID x\nXX\nP0 A C G T\n01 1 2 3 4\n02 1 2 3 4\n03 1 2 3 4\n04 1 2 3 4\n//\nXX\nCC end\n\n",
       {"M00001/6", "M00002/5", "x/4"},
       {"Warning: lines 36 to 37 of F gave no motif: no input layout takes them" + kSeeLayouts}},
      {"a block that waits gives way to a block by column that reads on its own",
       "1 2 3 4\n5 6 7 8\n1 1 1 1\n2 2 2\n\n3 3 3 3\n\n",
       {"NA/1"},
       {"Warning: lines 1 to 4 of F gave no motif: no input layout takes them" + kSeeLayouts + kNextRead +
            "\"NA\".",
        "Warning: line 6 of F: the motif \"NA\" has 1 position" + kShort +
            " The matrix by column layout read it: it takes lines of numbers without a header, in any number "
            "but four."}},
      {"joins that read as written say nothing: a header over one row, then rows; a lone header after a "
       "matrix by row, heading the word after it",
       ">M1\n3 0 5 2\n\n0 10 0 0\n1 1 1 7\n0.5 0.5 0 0\n\n1 0 2 1\n0 4 0 1\n0 0 2 1\n3 0 0 1\n\n>CRE\n\n"
       "TGACGTCA\n\n",
       {"M1/4", "NA/4", "CRE/8"},
       {}},
  });
}

// A TRANSFAC collection whose records are separated by "//" alone says so as an input file does.
TEST(ReadNotes, TransfacCollectionRecordsInOneBlock) {
  CollectionRun run;
  DBName = "transfac";
  run.write("databases/transfac/transfac.txt",
            "V$MYOD_01\tMouse\nXX\nAC  M00001\nXX\nP0 A C G T\n01 1 2 2 0 S\n02 2 1 2 0 R\n03 3 0 1 1 A\n"
            "04 0 5 0 0 C\nXX\n//\nV$E47_01\tHuman\nXX\nAC  M00002\nXX\nP0 A C G T\n01 4 1 1 0 A\n"
            "02 0 5 0 0 C\n03 0 0 5 0 G\n04 1 1 1 1 N\nXX\n//\n\n");
  CerrCapture err;
  readTransfacDatabase();
  ASSERT_EQ(DatabaseDatasets.size(), 1u);
  EXPECT_EQ(DatabaseDatasets[0].motifName, "V$MYOD_01");
  EXPECT_EQ(DatabaseDatasets[0].matrix.size(), 8u);
  EXPECT_EQ(linesNaming(err.text(), {{run.cwd() + "/databases/transfac/transfac.txt", "C"}}),
            std::vector<std::string>{
                "Warning: lines 1 to 22 of C: 2 TRANSFAC records (lines 1 to 11, 12 to 22) were read as one "
                "motif \"V$MYOD_01\" of 8 positions; put an empty line after each \"//\" line to read them "
                "apart."});
}

// A file that is no motif text (compressed, a tar archive under gzip, an archive or office file, an
// image, a PDF, an HTML page, UTF-16 or UTF-32) ends the run as a file that cannot be read, saying from
// its first bytes what it is and what to do, before any of it becomes a motif; a NUL byte in a file of
// single bytes names its line. The same for a collection.
TEST(ReadNotes, FilesThatAreNoMotifTextSayWhatTheyAre) {
  using namespace std::string_literals;
  // ">A\n" and so on, each character followed (little-endian) or preceded (big-endian) by a zero byte.
  const auto utf16 = [](const std::string& text, bool little) {
    std::string out = little ? "\xFF\xFE"s : "\xFE\xFF"s;
    for (char ch : text) out += little ? std::string{ch, '\0'} : std::string{'\0', ch};
    return out;
  };
  const std::string arnt = kArntJaspar + "\n" + kAhrJaspar;
  // What follows the first bytes of the binary kinds: enough to hold NUL bytes, as each of them does.
  const std::string rest = "\0\0\x08\0"s + arnt + "\0\x01\x02"s;
  const std::string marked =
      ": it is saved as UTF-16 (it starts with a UTF-16 byte-order mark); save the file as UTF-8 or ASCII";
  const std::string plainText = "; save the motifs as plain text";
  const auto utf32 = [](const std::string& text, bool little) {
    std::string out = little ? "\xFF\xFE\0\0"s : "\0\0\xFE\xFF"s;
    for (char ch : text)
      out += little ? std::string{ch, '\0', '\0', '\0'} : std::string{'\0', '\0', '\0', ch};
    return out;
  };
  const std::string marked32 =
      ": it is saved as UTF-32 (it starts with a UTF-32 byte-order mark); save the file as UTF-8 or ASCII";
  // A tar archive holding one file of `text`: its 512-byte header with the "ustar" mark, then the text.
  const auto tarOf = [](const std::string& text) {
    std::string header(512, '\0');
    header.replace(0, 10, "motifs.txt");
    header.replace(257, 6, "ustar\0"s);
    return header + text + std::string(512 - text.size() % 512, '\0');
  };
  // `text` as gzip writes it.
  const auto gzipped = [](const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  const struct {
    const char* what;
    std::string content, error;  // the error after "Error reading PATH", PATH written as F in it
  } cases[] = {
      {"UTF-16LE with its byte-order mark", utf16(arnt, true), marked},
      {"UTF-16BE with its byte-order mark", utf16(arnt, false), marked},
      {"UTF-16LE without a mark", utf16(arnt, true).substr(2),
       ": it is saved as UTF-16 (every other byte is a NUL byte); save the file as UTF-8 or ASCII"},
      {"UTF-16BE without a mark", utf16(arnt, false).substr(2),
       ": it is saved as UTF-16 (every other byte is a NUL byte); save the file as UTF-8 or ASCII"},
      {"a NUL byte on line 5 of a plain file", ">s1\nACGT\n\n>s2\nAC\0GT\n\n"s,
       ": line 5 holds a NUL byte, which no text file holds; save the motifs as plain text (UTF-8 or ASCII)"},
      {"gzip", "\x1F\x8B\x08\x08"s + rest, ": it is compressed with gzip; unpack it first, gunzip F"},
      {"bzip2", "BZh91AY&SY"s + rest, ": it is compressed with bzip2; unpack it first, bunzip2 F"},
      {"xz",
       "\xFD"
       "7zXZ\0\0\x04"s +
           rest,
       ": it is compressed with xz; unpack it first, unxz F"},
      {"a zip archive, as an Excel workbook (.xlsx) is", "PK\x03\x04\x14\0\x06\0"s + rest,
       ": it is a zip archive or an Excel/Word file" + plainText},
      {"an older Excel workbook (.xls)", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + rest,
       ": it is an Excel/Word file" + plainText},
      {"a PNG logo", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s + rest, ": it is a PNG image, not motifs"},
      {"a JPEG logo", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s + rest, ": it is a JPEG image, not motifs"},
      {"a GIF", "GIF89a\x01\0\x01\0"s + rest, ": it is a GIF image, not motifs"},
      {"a PDF report", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"s + rest, ": it is a PDF document, not motifs"},
      {"UTF-32LE with its byte-order mark", utf32(arnt, true), marked32},
      {"UTF-32BE with its byte-order mark", utf32(arnt, false), marked32},
      {"UTF-32LE without a mark", utf32(arnt, true).substr(4),
       ": it is saved as UTF-32 (three of every four bytes are NUL bytes); save the file as UTF-8 or ASCII"},
      {"an HTML page saved by a browser", "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n" + arnt,
       ": it is an HTML page, not motifs"},
      {"an HTML page without a doctype, after empty lines", "\n  \r\n<HTML>\n<body>\n" + arnt,
       ": it is an HTML page, not motifs"},
      {"a tar archive compressed with gzip", gzipped(tarOf(arnt)),
       ": it is a tar archive compressed with gzip; unpack it first, tar -xzf F"},
      {"one file compressed with gzip", gzipped(arnt),
       ": it is compressed with gzip; unpack it first, gunzip F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InputRun run;
    run.add("m.txt", c.content);
    CoutCapture out;
    CerrCapture err;
    EXPECT_THROW(run.read(), RunEnded);
    EXPECT_EQ(out.text(), "Invalid input path or file name.\n");
    EXPECT_EQ(linesNaming(err.text(), {{run.path() + "m.txt", "F"}}),
              std::vector<std::string>{"Error reading F" + c.error});
    if (std::string(c.what).starts_with("a NUL byte")) {
      for (const data& motif : Datasets) EXPECT_EQ(motif.motifName.find('\0'), std::string::npos);
    } else {
      EXPECT_TRUE(Datasets.empty());
    }
  }
  // Text that only starts like a kind is read as text.
  EXPECT_EQ(readNoting("BZh\nACGT\n\n").motifs, std::vector<std::string>{"BZh/4"});

  CollectionRun run;
  DBName = "jasparVertebrates";
  run.write("databases/jaspar/jaspar_pfm_vertebrates.txt", "\x1F\x8B\x08\x08"s + rest);
  CoutCapture out;
  CerrCapture err;
  EXPECT_THROW(readJasparDatabase(), RunEnded);
  const std::string path = run.cwd() + "/databases/jaspar/jaspar_pfm_vertebrates.txt";
  EXPECT_EQ(out.text(), "Invalid input path or file name.\n");
  EXPECT_EQ(err.text(),
            "Error reading " + path + ": it is compressed with gzip; unpack it first, gunzip " + path + "\n");
  EXPECT_TRUE(DatabaseDatasets.empty());
}

// The JASPAR collection files of the field, from the shared data beside the project, read as input
// files: one motif per block, saying nothing, with or without a third header field (the all-taxa file).
TEST(ReadNotes, RealJasparFilesAsInput) {
  const std::string shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "no shared data folder beside the project (../shared/data)";
  const std::string folder = shared + "/databases/jaspar/";
  if (!testing::fileExists(folder + "jaspar_pfm_vertebrates.txt") ||
      !testing::fileExists(folder + "jaspar_pfm_all.txt"))
    GTEST_SKIP() << "the JASPAR collection files are not in " << folder;
  const std::string vertebrates = testing::readFile(folder + "jaspar_pfm_vertebrates.txt");
  const Reading taxon = readNoting(vertebrates);
  EXPECT_EQ(taxon.motifs.size(), 519u);
  EXPECT_EQ(taxon.warnings, std::vector<std::string>{});

  // The taxon field on the first header, and on the 200th, changes nothing.
  for (const std::size_t header : {1, 200}) {
    SCOPED_TRACE(header);
    std::size_t at = 0;
    for (std::size_t i = 0; i < header; ++i) at = vertebrates.find('>', i == 0 ? 0 : at + 1);
    std::string changed = vertebrates;
    changed.insert(vertebrates.find('\n', at), "\tVertebrates");
    const Reading one = readNoting(changed);
    EXPECT_EQ(one.motifs, taxon.motifs);
    EXPECT_EQ(one.warnings, std::vector<std::string>{});
  }

  // The all-taxa file, every header of which has a third field: one motif per header.
  const std::string allText = testing::readFile(folder + "jaspar_pfm_all.txt");
  const Reading all = readNoting(allText);
  EXPECT_EQ(all.motifs.size(), static_cast<std::size_t>(std::count(allText.begin(), allText.end(), '>')));
  EXPECT_EQ(all.warnings, std::vector<std::string>{});
}

// A byte-order mark at the start of a file is no part of its first line: the file reads as it
// would without one, and its lines keep their numbers.
TEST(ReadNotes, ByteOrderMarkIsNotRead) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string files[] = {
      ">MA0004.1 Arnt\nA [ 4 19 0 0 ]\nC [16 0 20 0 ]\nG [ 0 1 0 20 ]\nT [ 0 0 0 1e-3 ]\n\n",
      ">s1\nACGTACGT\n\n>s2\nAC\n",
      "1 2 3 4\n5 6 7 8\n\n",
      "",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Reading plain = readNoting(file);
    const Reading marked = readNoting(bom + file);
    EXPECT_EQ(marked.motifs, plain.motifs);
    EXPECT_EQ(marked.warnings, plain.warnings);
  }
  // Only a mark at the very start is one.
  EXPECT_EQ(readNoting(bom + ">a\n" + bom + "ACGT\n\n").motifs, std::vector<std::string>{});
}

// A file says at most five lines; the count of the rest follows, saying what they are about, and the next
// file starts afresh. Notes on lost motifs come first, wherever they stand in the file.
TEST(ReadNotes, FewLinesPerFileThenACount) {
  // A matrix by column whose first `bad` lines hold a value read as its leading number, and four lines
  // read as written.
  const auto leading = [](int bad) {
    std::string text = "1 1 1 1\n";
    for (int i = 0; i < bad; ++i) text += "1.5.5 2 3 4\n";
    return text + "1 1 1 1\n1 1 1 1\n1 1 1 1\n\n";
  };
  InputRun run;
  run.add("twelve.txt", leading(12));
  run.add("one.txt", leading(1));
  // Six short motifs read, then a broken one: its note comes first.
  std::string mixed;
  for (int i = 0; i < 6; ++i) mixed += ">s" + std::to_string(i) + "\nACG\n\n";
  run.add("mixed.txt", mixed + ">b\n1 2 3 4\n1 2 3\n1 1 1 1\n\n");
  CerrCapture err;
  run.read();
  std::vector<std::string> expected;
  const std::string readAs = ": the value \"1.5.5\" was read as 1.5.";
  const auto shown = [&](const std::string& file, int lines) {
    for (int line = 2; line < 2 + lines; ++line)
      expected.push_back("Warning: line " + std::to_string(line) + " of " + file + readAs);
  };
  shown("T", 5);
  expected.push_back("Warning: 7 more such warnings on T were not shown, all on motifs read.");
  shown("O", 1);
  expected.push_back("Warning: lines 19 to 22 of M gave no motif: line 21 holds 3 values where a position "
                     "needs 4; no position is read with a value left out or moved.");
  for (int i = 0; i < 4; ++i)
    expected.push_back("Warning: lines " + std::to_string(1 + 3 * i) + " to " + std::to_string(2 + 3 * i) +
                       " of M: the motif \"s" + std::to_string(i) + "\" has 3 positions" + kShort + kByConsensus);
  expected.push_back("Warning: 2 more such warnings on M were not shown, all on motifs read.");
  EXPECT_EQ(linesNaming(err.text(), {{run.path() + "twelve.txt", "T"},
                                     {run.path() + "one.txt", "O"},
                                     {run.path() + "mixed.txt", "M"}}),
            expected);
}

// The note that names the layout that read the lines, or what they look like, says what to change: it is
// shown past the five of a file while nothing of its name has been shown, and counted as shown.
TEST(ReadNotes, NoteThatNamesTheLayoutIsNotDropped) {
  std::string file = "1 1 1 1\n";
  for (int i = 0; i < 7; ++i) file += "1.5.5 2 3 4\n";
  const std::string shortBlock = ">c\nACG\n";
  file += "1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 1\n\n" + shortBlock + "\n" + shortBlock;
  const Reading reading = readNoting(file);
  EXPECT_EQ(reading.motifs, (std::vector<std::string>{"NA/12", "c/3", "c/3"}));
  std::vector<std::string> expected;
  for (int line = 2; line < 7; ++line)
    expected.push_back("Warning: line " + std::to_string(line) + " of F: the value \"1.5.5\" was read as 1.5.");
  expected.push_back("Warning: lines 14 to 15 of F: the motif \"c\" has 3 positions" + kShort + kByConsensus);
  // Two more values, and the second block's note, of a name already shown.
  expected.push_back("Warning: 3 more such warnings on F were not shown, all on motifs read.");
  EXPECT_EQ(reading.warnings, expected);
}

// Text from the file and the file's name reach the terminal as printable text: a control character
// or a byte outside UTF-8 is shown as a code, and a long token is cut.
TEST(ReadNotes, FileTextIsShownPrintable) {
  const Reading escape =
      readNoting(">MA1 X\nA [ 1\x1B[2J 2 3 4 ]\nC [ 1 2 3 4 ]\nG [ 1 2 3 4 ]\nT [ 1 2 3 4 ]\n\n");
  EXPECT_EQ(
      escape.warnings,
      (std::vector<std::string>{
          "Warning: lines 1 to 5 of F gave no motif: the value \"1\\x1B[2J\" on line 2 is not a number.",
          "Warning: F gave no motif."}));
  const Reading longToken =
      readNoting("1 2 3 4\n1 " + std::string(50, '7') + ".5. 1 1\n1 1 1 1\n1 1 1 1\n\n");
  EXPECT_EQ(longToken.warnings,
            std::vector<std::string>{"Warning: line 2 of F: the value \"" + std::string(40, '7') +
                                     "...\" was read as 7.77778e+49."});

  InputRun run;
  run.add("caf\xE9.txt", ">s\nAC\n\n");
  CerrCapture err;
  run.read();
  EXPECT_EQ(err.text(), "Warning: lines 1 to 2 of " + run.path() +
                            "caf\\xE9.txt: the motif \"s\" has 2 positions" + kShort + kByConsensus + "\n");
}

// A file that cannot be read ends the run with the input failure ("Invalid input path or file name." on
// standard output), after a line on the error stream naming the path tried and why; an input folder typed
// without its final "/" is pointed out.
TEST(ReadNotes, UnreadableInputFilesAreNamed) {
  InputRun run;
  mkdir((run.path() + "folder").c_str(), 0755);
  mkfifo((run.path() + "pipe").c_str(), 0644);
  const std::string folder = run.path() + "folder";
  const struct {
    const char* what;
    std::string inputFolder, name, error;
  } cases[] = {
      {"a file that is not there", run.path(), "missing.txt",
       "Error reading " + run.path() + "missing.txt: No such file or directory"},
      {"an empty name names the folder", run.path(), "", "Error reading " + run.path() + ": it is a folder"},
      {"a fifo", run.path(), "pipe", "Error reading " + run.path() + "pipe: it is not a regular file"},
      {"an input folder without its final slash", folder, "a.txt",
       "Error reading " + folder + "a.txt: No such file or directory; the input folder " + folder +
           " does not end with \"/\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    inputPath = c.inputFolder;
    FileNameType.clear();
    run.addName(c.name);
    CoutCapture out;
    CerrCapture err;
    EXPECT_THROW(readInput(FileNameType), RunEnded);
    EXPECT_EQ(out.text(), "Invalid input path or file name.\n");
    EXPECT_EQ(err.text(), c.error + "\n");
  }
}

// Collection files: the same notes from the same row rules, lines after a JASPAR-layout motif, a
// byte-order mark skipped, and a missing file named with where to get it.
TEST(ReadNotes, CollectionFiles) {
  CollectionRun run;
  DBName = "jasparAll";
  const std::string path = run.cwd() + "/databases/jaspar/jaspar_pfm_all.txt";
  const std::string collection =
      ">MA1\tX\tPlants\nA: 1 2 3 4\nc[ 1 2 3 4 ]\nG [1 2 3 4]\nT [ 1 2 3 1.5.5 ]\n\n"
      ">MA2 Y Insects\nA [ 1 2 3 4 ]\nC [ 1 2 3 4 ]\nG [ 1 2 3 4 ]\nT [ 1 2 3 4 ]\n"
      ">MA3 Z Insects\nA [ 1 2 3 4 ]\nC [ 1 2 3 4 ]\nG [ 1 2 3 4 ]\nT [ 1 2 3 4 ]\n\n"
      ">MA4 W Fungi\nA [ 1 2 ]\nC [ 1 2 ]\nG [ 1 2 ]\nT [ 1 2 ]\n\n";
  const std::vector<std::string> warnings = {
      "Warning: line 5 of C: the value \"1.5.5\" was read as 1.5.",
      "Warning: lines 12 to 16 of C were not read: a motif of this layout is its header and four lines, and "
      "an empty line ends it.",
      "Warning: lines 18 to 22 of C: the motif \"W\" has 2 positions" + kShort};
  for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
    SCOPED_TRACE(mark.empty() ? "plain" : "with a byte-order mark");
    DatabaseDatasets.clear();
    run.write("databases/jaspar/jaspar_pfm_all.txt", mark + collection);
    CerrCapture err;
    readJasparDatabase();
    EXPECT_EQ(linesNaming(err.text(), {{path, "C"}}), warnings);
    ASSERT_EQ(DatabaseDatasets.size(), 3u);
    EXPECT_EQ(DatabaseDatasets[0].databaseMotifID, "MA1");
    EXPECT_EQ(DatabaseDatasets[2].motifName, "W");
  }

  DBName = "transfac";
  run.write("databases/transfac/transfac.txt",
            "V$X\tRat\nXX\nAC  M1\nP0 A C G T\n01 1 2 3 4\n02 -1 2 3 4\n\n");
  {
    CerrCapture err;
    readTransfacDatabase();
    EXPECT_EQ(
        linesNaming(err.text(), {{run.cwd() + "/databases/transfac/transfac.txt", "C"}}),
        (std::vector<std::string>{"Warning: line 6 of C: the value \"-1\"" + kEven,
                                  "Warning: lines 1 to 6 of C: the motif \"V$X\" has 2 positions" + kShort}));
  }

  run.write("databases/transfac/transfac.txt", "\n\n");
  {
    CerrCapture err;
    readTransfacDatabase();
    EXPECT_EQ(err.text(), "Warning: " + run.cwd() + "/databases/transfac/transfac.txt gave no motif.\n");
  }

  DBName = "uniprobeWorm";
  CoutCapture out;
  CerrCapture err;
  EXPECT_THROW(readUniprobeDatabase(), RunEnded);
  EXPECT_EQ(out.text(), "Invalid input path or file name.\n");
  EXPECT_EQ(err.text(),
            "Error reading " + run.cwd() +
                "/databases/uniprobe/uniprobe_worm.txt: No such file or directory; see \"Motif "
                "collections\" in docs/collections.md for where to get the collection files and where they "
                "go\n");
}

// A collection is found from the working directory, whose name may hold anything: the messages
// naming its file show a control character there as a code, on either stream.
TEST(ReadNotes, CollectionPathsAreShownPrintable) {
  CollectionRun run;
  const std::string odd = "odd\x1B]0;title\x07";
  ASSERT_EQ(mkdir((run.cwd() + "/" + odd).c_str(), 0755), 0);
  ASSERT_EQ(chdir((run.cwd() + "/" + odd).c_str()), 0);
  const std::string shown = run.cwd() + "/odd\\x1B]0;title\\x07/databases/jaspar/jaspar_pfm_all.txt";
  DBName = "jasparAll";
  {
    CoutCapture out;
    CerrCapture err;
    EXPECT_THROW(readJasparDatabase(), RunEnded);
    EXPECT_EQ(err.text(), "Error reading " + shown +
                              ": No such file or directory; see \"Motif collections\" in "
                              "docs/collections.md for where to get the collection files and where they "
                              "go\n");
  }
  run.write(odd + "/databases/jaspar/jaspar_pfm_all.txt", std::string(kMaxLineLength + 1, '7') + "\n");
  CoutCapture out;
  EXPECT_THROW(readJasparDatabase(), RunEnded);
  EXPECT_EQ(out.text(), "Error: line 1 of " + shown + " is longer than 1048576 characters.\n");
}

// The example files and the fixtures of the whole-run tests read as written: they say nothing, but
// for the one motif of three positions in the JASPAR collection fixture.
TEST(ReadNotes, ExampleFilesSayNothing) {
  const std::string source = testing::sourceDir();
  for (const std::string file : {"/run/motifs/consensus_sample.txt", "/run/motifs/jaspar_sample.txt",
                                 "/run/motifs/transfac_sample.txt", "/tests/driver/fixtures/files_a.txt",
                                 "/tests/driver/fixtures/files_b.txt"}) {
    SCOPED_TRACE(file);
    const Reading reading = readNoting(testing::readFile(source + file));
    EXPECT_FALSE(reading.motifs.empty());
    EXPECT_EQ(reading.warnings, std::vector<std::string>{});
  }
  const struct {
    const char* key;
    const char* fixture;
    const char* path;
    void (*load)();
    std::string warnings;  // the collection's path written as C
  } collections[] = {
      {"jasparAll", "jaspar.txt", "databases/jaspar/jaspar_pfm_all.txt", readJasparDatabase,
       "Warning: lines 31 to 35 of C: the motif \"TRI\" has 3 positions" + kShort + "\n"},
      {"transfac", "transfac.txt", "databases/transfac/transfac.txt", readTransfacDatabase, ""},
      {"uniprobeHuman", "uniprobe.txt", "databases/uniprobe/uniprobe_human.txt", readUniprobeDatabase, ""},
  };
  for (const auto& c : collections) {
    SCOPED_TRACE(c.fixture);
    CollectionRun run;
    DBName = c.key;
    run.write(c.path, testing::readFile(source + "/tests/driver/fixtures/collections/" + c.fixture));
    CerrCapture err;
    c.load();
    EXPECT_FALSE(DatabaseDatasets.empty());
    std::string said = err.text();
    const std::string path = run.cwd() + "/" + c.path;
    if (const auto at = said.find(path); at != std::string::npos) said.replace(at, path.size(), "C");
    EXPECT_EQ(said, c.warnings);
  }
}

}  // namespace
}  // namespace korvelan
