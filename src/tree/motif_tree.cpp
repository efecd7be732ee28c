// Motif trees. Each of the two distance matrices gets numbered labels, is written as CSV, and an R
// script beside it clusters the motifs and draws the tree as a PNG image; the tree pages show the
// images. The two trees differ only in the rows of one small table.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/answers.h"
#include "core/globals.h"
#include "core/report_files.h"
#include "core/utf8.h"
#include "core/utilities.h"
#include "helpers/helper_environment.h"
#include "helpers/memory_kills.h"
#include "helpers/private_folder.h"
#include "helpers/private_run.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "outputs/files.h"
#include "outputs/missing_outputs.h"
#include "outputs/report_io.h"
#include "outputs/write_all.h"
#include "reports/framing.h"
#include "tree/tree.h"
#include "tree/tree_layout.h"

namespace korvelan {

namespace {

struct Tree {
  distanceTable RunState::*matrix;
  const char* letter;  // in front of each label's number
  const char* csvName;
  const char* scriptName;
  const char* imageName;
  ReportId page;
  const char* sectionTitle;
};

const Tree kAllMotifs{
    .matrix = &RunState::distanceMatrix,
    .letter = "I",
    .csvName = "Distance_Matrix.csv",
    .scriptName = "Plot_File.R",
    .imageName = "Motif_Tree.png",
    .page = ReportId::MotifTreeHTML,
    .sectionTitle = " Motif Tree for Motifs in the Combined List ",
};
const Tree kGlobalMotifs{
    .matrix = &RunState::distanceMatrixGlobal,
    .letter = "G",
    .csvName = "Global_Matching_Distance_Matrix.csv",
    .scriptName = "Global_Matching_Plot_File.R",
    .imageName = "Global_Matching_Motif_Tree.png",
    .page = ReportId::MotifTreeGlobalHTML,
    .sectionTitle = " Motif Tree for Global Significant Motifs and Their Best Matches ",
};

// The text with each byte that is not part of well-formed UTF-8 (a Latin-1 letter, say) as "?":
// R's read.csv stops at such a byte in a UTF-8 locale, and the tree would not be drawn. Valid text
// stays as it is.
std::string readableByR(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceAt(text, at);
    if (length == 0) {
      out += '?';
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

// A cell as R reads it back: as it is, unless a comma, quote or line break in it would split the CSV
// row; then in double quotes with inner quotes doubled, which R's read.csv reads as the text.
std::string csvCell(const std::string& cell) {
  const std::string text = readableByR(cell);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

// Row and column labels become letter + index + "_" + name, so equal names stay distinct for R.
void numberLabels(distanceTable& matrix, const std::string& letter) {
  for (std::size_t k = 1; k <= matrix.labels.size(); ++k)
    matrix.labels[k - 1] = letter + numberToString(static_cast<double>(k)) + "_" + matrix.labels[k - 1];
}

// A header row (an empty corner, then the labels), then per label its row: the label, then its cells
// in their six-digit text. A table never filled gives an empty file. Each row goes to the file in the
// result folder and, when `copyName` is given, to R's copy in the run's private folder, made from the
// table here and never read back from the result folder. False when the copy is not whole.
bool writeCsv(const std::string& path, const std::string& copyName, const distanceTable& matrix) {
  std::ofstream csv;
  openReport(csv, path, OpenMode::Create);
  Descriptor copy(copyName.empty() ? -1 : runFolder().create(copyName));
  bool copied = static_cast<bool>(copy);
  const auto put = [&](const std::string& row) {
    csv << row;
    copied = copied && writeAll(copy.get(), row);
  };
  if (matrix.filled) {
    std::string row = csvCell("") + ",";
    for (const std::string& label : matrix.labels) row += csvCell(label) + ",";
    put(row + '\n');
    for (std::size_t i = 0; i < matrix.labels.size(); ++i) {
      row = csvCell(matrix.labels[i]) + ",";
      for (std::size_t j = 0; j < matrix.labels.size(); ++j) row += numberToString(matrix.at(i, j)) + ",";
      put(row + '\n');
    }
  }
  finishReport(csv);
  return copy.close() && copied;
}

// A path inside the R literal of png(), which reads its file name as a format: "%" stands for itself
// only doubled.
std::string pngFileName(const std::string& path) {
  std::string doubled;
  for (char ch : path) {
    if (ch == '%') doubled += '%';
    doubled += ch;
  }
  return doubled;
}

// The packages the script has always loaded, then the drawing (tree/tree_layout.cpp). With fewer
// than ten motifs the tree is cut into as many groups as there are motifs.
std::string scriptText(const std::string& csvPath, const std::string& imagePath) {
  return "options(warn = -1)\n"
         "suppressMessages(require(ggplot2))\n"
         "suppressMessages(require(ggdendro))\n"
         "suppressMessages(require(dendextend))\n"
         "suppressMessages(library(ape))\n"
         "\n" +
         treeDrawingScript(singleQuotedLiteral(csvPath), singleQuotedLiteral(pngFileName(imagePath))) +
         "options(warn = 0)\n";
}

// A PNG begins with its signature and ends with the IEND chunk: length 0, the type, its CRC. libpng
// writes nothing after it, so a byte more is no image of R's either. A png() that met a full disk
// leaves the file without that end, and R still ends with status 0.
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kIendChunk{"\0\0\0\0IEND\xae\x42\x60\x82", 12};

std::string whyPngNotWhole(int file, long long size) {
  if (bytesAt(file, 0, kPngSignature.size()) != kPngSignature) return "an image that is not a PNG";
  const long long end = std::max(0LL, size - static_cast<long long>(kIendChunk.size()));
  if (bytesAt(file, end, kIendChunk.size()) != kIendChunk) return "an image cut short (no IEND chunk)";
  return "";
}

// `image` is the tree image that is missing for it ("" when none was to be drawn: a table of fewer
// than two motifs).
void reportTreeNotDrawn(const std::string& image, const std::string& why) {
  std::cout.flush();
  std::cerr << "Motif tree not drawn: " << why << std::endl;
  if (!image.empty()) noteMissingOutputs(MissingKind::TreeImage, 1, image, why.ends_with('.') ? why.substr(0, why.size() - 1) : why);
}

void drawTree(const Tree& tree) {
  const std::string base = outputPath + jobID;
  const std::string csvPath = base + tree.csvName;
  const std::string scriptPath = base + tree.scriptName;
  distanceTable& matrix = runState.*tree.matrix;
  numberLabels(matrix, tree.letter);
  // R's hclust stops on fewer than two motifs: nothing to draw, and R is not started.
  const bool drawable = matrix.labels.size() >= 2;
  // R works in the run's private folder only: it reads a copy of the table and the script there and
  // draws there; the run copies the image in. The CSV file and the script in the result folder are
  // the ones users keep (whoever may write there could swap them before R read them).
  const PrivateFolder& folder = runFolder();
  const std::string privateBase = folder.pathOf(jobID);
  // A drawing that ran out its limit gives up the step: an R that hangs would cost the limit again
  // for the other tree.
  const bool givenUp = runState.treeStepGivenUp;
  const bool csvCopied = writeCsv(csvPath, drawable && !givenUp && folder ? jobID + tree.csvName : "", matrix);
  const std::string keptText = scriptText(csvPath, base + tree.imageName);
  if (!drawable || givenUp) {
    writeScriptFile(scriptPath, keptText);
    reportTreeNotDrawn(!drawable ? "" : base + tree.imageName, !drawable ? "its distance matrix " + csvPath + " holds fewer than two motifs."
                                 : "Rscript was not run on " + scriptPath +
                                       ", since an earlier tree's drawing was stopped at its time limit and "
                                       "this run starts no more; the CSV file and the script are kept.");
    return;
  }
  PrivateRunPlan plan;
  plan.step = "the tree step";
  plan.keptScript = scriptPath;
  plan.keptText = keptText;
  plan.keepScript = true;
  plan.copyName = jobID + tree.scriptName;
  plan.copyText = scriptText(privateBase + tree.csvName, privateBase + tree.imageName);
  plan.writeInputs = [&] { return csvCopied; };
  plan.output = base + tree.imageName;
  plan.privateOutput = jobID + tree.imageName;
  plan.whyNotWhole = whyPngNotWhole;
  plan.command = [](const std::string& copy) { return "exec Rscript " + shellWord(copy); };
  plan.sizedBy = jobID + tree.csvName;
  plan.limitBase = treeTimeLimit;
  plan.limitPerMiB = treeTimeLimitPerMiB;
  const MemoryKillWatch kills;
  const PrivateRunResult r = runPrivately(plan);
  const long long killed = kills.killsSince();
  if (!r.ran) {
    reportTreeNotDrawn(base + tree.imageName, scriptPath + " could not be copied to " +
                                                  privateFolderTrouble(runFolder().path(), r.privateError) +
                                                  ", so Rscript was not run.");
    return;
  }
  // R prints its own errors; the run goes on without the image.
  if (r.shell.timedOut) {
    runState.treeStepGivenUp = true;
    reportTreeNotDrawn(base + tree.imageName, "the tree step was stopped after " + secondsText(r.limit) +
                       ", its time limit, while Rscript ran " + scriptPath +
                       "; the CSV file and the script are kept.");
  } else if (killed > 0 && !r.shell.succeeded())
    reportTreeNotDrawn(base + tree.imageName, "Rscript, running " + scriptPath + ", was " +
                       killedForMemoryText(killed, "", 0) + "; the CSV file and the script are kept.");
  else if (!r.shell.startFailure.empty())
    reportTreeNotDrawn(base + tree.imageName, "Rscript was found but could not start, so " + scriptPath +
                       " was not run: " + r.shell.startFailure);
  else if (r.shell.status == 127)
    reportTreeNotDrawn(base + tree.imageName, "Rscript was not found, so " + scriptPath + " was not run" + whereLeftOut("Rscript") + ".");
  else if (!r.shell.succeeded())
    reportTreeNotDrawn(base + tree.imageName, "Rscript " +
                       (r.shell.started ? "ended with status " + std::to_string(r.shell.status)
                                        : std::string("could not be started")) +
                       " on " + scriptPath);
  else if (r.copyError != 0)
    reportTreeNotDrawn(base + tree.imageName, "its image could not be put into the result folder as " + plan.output + ": " +
                       copyTrouble(r.copyError, outputPath));
  else if (r.outputSize <= 0)
    reportTreeNotDrawn(base + tree.imageName, "Rscript ended with status 0 on " + scriptPath + " but left " +
                       (r.notWhole.empty() ? std::string("no image") : r.notWhole));
}

// The width and height an image of the run's (`name` in the output folder) says in its PNG header;
// none when there is no such image.
std::optional<std::pair<int, int>> pngSize(const std::string& name) {
  const Descriptor image(openOwnForReading(outputPath + name));
  if (!image) return std::nullopt;
  const std::string head = bytesAt(image.get(), 0, 24);
  if (head.size() < 24 || std::string_view(head).substr(0, 8) != kPngSignature || head.substr(12, 4) != "IHDR")
    return std::nullopt;
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(head[at + i]);
    return value;
  };
  const std::uint32_t width = word(16), height = word(20);
  if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000) return std::nullopt;
  return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

std::string px(int value) {
  return std::to_string(value) + "px";
}

// The tree image at its own size: on screen whole (the page scrolls, and a box wider than the page
// scrolls sideways); in print cut into pieces a page holds, each a window on the same image, cut
// between label lines, none split across two pages. Without an image's size (R drew none), the
// image as the page finds it.
void writeTreeImage(std::ostream& out, const std::string& source, int tips) {
  const std::optional<std::pair<int, int>> size = pngSize(source);
  const std::string src = "<img src = '" + htmlEscape(source) + "'";
  if (!size) {
    out << src << " >\n";
    return;
  }
  const auto [width, height] = *size;
  const std::string whole = "width:" + px(width) + ";height:" + px(height);
  const std::vector<ImagePiece> pieces = printPieces(width, height, tips);
  if (pieces.size() == 1) {
    out << src << " style='" << whole << "' >\n";
    return;
  }
  out << "<style>@media print { .tree-screen { display: none } } @media screen { .tree-print { display: none } }"
         "</style>\n";
  out << "<div class='tree-screen' style='overflow-x:auto'>" << src << " style='" << whole << "' ></div>\n";
  for (const ImagePiece& piece : pieces)
    out << "<div class='tree-print' style='width:" << px(piece.width) << ";height:" << px(piece.height)
        << ";overflow:hidden;break-inside:avoid;page-break-inside:avoid'>" << src << " style='display:block;"
        << whole << ";margin-left:-" << px(piece.x) << ";margin-top:-" << px(piece.y) << "' ></div>\n";
}

void writeTreeSection(const Tree& tree, bool noteInstead) {
  std::ofstream& out = openReport(tree.page, OpenMode::Append);
  out << "<div class = 'boxed'>\n";
  if (noteInstead) {
    out << "<font size='2' class='sansserif'> There is no phylogenetic tree for global significant motifs "
           "and "
           "their best matches for 1 motif file. </font>"
        << '\n';
    out << "<br><br>\n";
  } else {
    out << "<b class='sansserif'><font size='2'>" << tree.sectionTitle << "</font></b>\n";
    out << "<br>\n";
    writeTreeImage(out, jobID + tree.imageName, static_cast<int>((runState.*tree.matrix).labels.size()));
  }
  out << "</div>\n";
  closeReport(out);
}

}  // namespace

// The named forms of drawTree and writeTreeSection, one per tree.
void getMotifCluster() {
  drawTree(kAllMotifs);
}
void getMotifClusterGlobal() {
  drawTree(kGlobalMotifs);
}

void writeMotifTreeHTMLOrPDF() {
  writeTreeSection(kAllMotifs, false);
}
void writeMotifTreeGlobalHTMLOrPDF() {
  writeTreeSection(kGlobalMotifs, !severalFiles());
}

}  // namespace korvelan
