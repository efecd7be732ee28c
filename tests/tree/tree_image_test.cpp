// The real R draws trees of 2 to 3,000 motifs that a reader can read: the image is read back and
// checked against the label boxes that the test's own copy of the kept script writes beside it (where
// R laid each label, measured as R measures it) and against a drawing without names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "helpers/run_scope.h"
#include "helpers/shell.h"
#include "support/png_image.h"
#include "support/test_support.h"
#include "tree/tree.h"
#include "tree/tree_layout.h"

namespace korvelan {
namespace {

using testing::PngImage;
using testing::readFile;
using testing::readPng;
using testing::Rgb;

constexpr Rgb kWhite{255, 255, 255};

// R's red, blue, green4, black, brown, magenta, purple, darkorange, deepskyblue and darkgreen: the
// colours of groups 1 to 10.
const std::vector<Rgb> kGroupColours{{255, 0, 0},   {0, 0, 255},   {0, 139, 0},   {0, 0, 0},     {165, 42, 42},
                                     {255, 0, 255}, {160, 32, 240}, {255, 140, 0}, {0, 191, 255}, {0, 100, 0}};

// One label as R laid it: its group and the four corners of its box in image pixels (x right, y
// down), the text's height about its middle line.
struct LabelBox {
  int group = 0;
  std::array<double, 8> corners{};
  double minX() const { return std::min({corners[0], corners[2], corners[4], corners[6]}); }
  double maxX() const { return std::max({corners[0], corners[2], corners[4], corners[6]}); }
  double minY() const { return std::min({corners[1], corners[3], corners[5], corners[7]}); }
  double maxY() const { return std::max({corners[1], corners[3], corners[5], corners[7]}); }
};

// Half the height of a label's box: half the text's size at cex 0.7 and 12 points (8.4 pixels), and
// what the glyphs reach past it, measured.
constexpr double kHalfHeight = 5.0;

// Prepended to the test's copy of the kept script: each scale bar, drawn right after its panel's
// tree, first writes the boxes of the labels that panel shows, then is drawn. At the end the longest
// label's width and the tallest image the script allows are written.
std::string boxWriter(const std::string& boxes) {
  return "korvelan.boxes = '" + singleQuotedLiteral(boxes) +
         "'\n"
         "add.scale.bar = function(...) {\n"
         "  p = get('last_plot.phylo', envir = .PlotPhyloEnv)\n"
         "  usr = par('usr')\n"
         "  for (i in 1:p$Ntip) {\n"
         "    x = p$xx[i]; y = p$yy[i]\n"
         "    a = if (p$type == 'fan') atan2(y, x) else 0\n"
         "    if (p$type != 'fan' && (y < usr[3] || y > usr[4])) next\n"
         "    sx = grconvertX(x + p$label.offset * cos(a), 'user', 'device')\n"
         "    sy = grconvertY(y + p$label.offset * sin(a), 'user', 'device')\n"
         "    w = strwidth(tree$tip.label[i], units = 'inches', cex = p$cex, font = 3) * 72\n"
         "    d = c(cos(a), -sin(a)); v = c(sin(a), cos(a)) * " +
         std::to_string(kHalfHeight) +
         "\n"
         "    cs = c(sx - v[1], sy - v[2], sx + v[1], sy + v[2], sx + w * d[1] + v[1], sy + w * d[2] + v[2],\n"
         "           sx + w * d[1] - v[1], sy + w * d[2] - v[2])\n"
         "    cat(group[i], sprintf('%.3f', cs), '\\n', file = korvelan.boxes, append = TRUE)\n"
         "  }\n"
         "  ape::add.scale.bar(...)\n"
         "}\n";
}

// The kept script at `script` with `from` made `to` (when given), its image named `image`, and the
// box writer in front when `boxes` is given, run by R.
void runCopy(const std::string& script, const std::string& image, const std::string& boxes,
             std::vector<std::pair<std::string, std::string>> changes) {
  std::string text = readFile(script);
  const std::size_t named = text.find("image = '");
  if (named == std::string::npos) throw std::runtime_error("the kept script names no image");
  text.replace(named, text.find('\n', named) - named, "image = '" + singleQuotedLiteral(image) + "'");
  for (const auto& [from, to] : changes)
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  if (!boxes.empty()) {
    text = boxWriter(boxes) + text;
    text.insert(text.rfind("options(warn = 0)"),
                "cat('size', label, tallest, '\\n', file = korvelan.boxes, append = TRUE)\n");
  }
  const std::string copy = image + ".R";
  testing::writeFile(copy, text);
  if (std::system(("Rscript " + shellWord(copy)).c_str()) != 0)
    throw std::runtime_error("Rscript failed on " + copy);
}

struct Boxes {
  std::vector<LabelBox> labels;
  int labelWidth = 0;
  int tallest = 0;
};

Boxes readBoxes(const std::string& path) {
  Boxes boxes;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    if (line.starts_with("size")) {
      std::string word;
      fields >> word >> boxes.labelWidth >> boxes.tallest;
      continue;
    }
    LabelBox box;
    fields >> box.group;
    for (double& c : box.corners) fields >> c;
    if (!fields) throw std::runtime_error("a box line that does not read: " + line);
    boxes.labels.push_back(box);
  }
  return boxes;
}

// The panels of a rectangular tree of `tips` tips: as many as keep each below `tallest` pixels.
int panelsOf(int tips, int tallest) {
  const TreeLayout& L = kTreeLayout;
  return (tips * L.line + (tallest - L.top - L.bottom) - 1) / (tallest - L.top - L.bottom);
}

bool isFan(int tips, int label) {
  const TreeLayout& L = kTreeLayout;
  return tips <= L.fanTips && L.pageWidth / 2 - L.edge - label - L.offset >= L.fanRadius;
}

// The image size the layout gives `tips` tips whose longest label is `label` pixels wide.
std::pair<unsigned, unsigned> expectedSize(int tips, int label, int tallest) {
  const TreeLayout& L = kTreeLayout;
  if (isFan(tips, label)) return {L.pageWidth, L.pageWidth};
  const int panels = panelsOf(tips, tallest);
  const int rows = (tips + panels - 1) / panels;
  const int width = std::max(L.pageWidth, L.edge + L.treeWidth + L.offset + label + L.edge);
  return {static_cast<unsigned>(panels * width), static_cast<unsigned>(L.top + rows * L.line + L.bottom)};
}

// True when two convex boxes share inner area: no side of either separates them.
bool overlap(const LabelBox& a, const LabelBox& b) {
  if (a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() || b.maxY() <= a.minY()) return false;
  for (const LabelBox* box : {&a, &b})
    for (int side = 0; side < 4; ++side) {
      const double* c = box->corners.data();
      const double ex = c[(side * 2 + 2) % 8] - c[side * 2], ey = c[(side * 2 + 3) % 8] - c[side * 2 + 1];
      const double nx = -ey, ny = ex;
      double aMin = 1e18, aMax = -1e18, bMin = 1e18, bMax = -1e18;
      for (int k = 0; k < 4; ++k) {
        const double pa = a.corners[k * 2] * nx + a.corners[k * 2 + 1] * ny;
        const double pb = b.corners[k * 2] * nx + b.corners[k * 2 + 1] * ny;
        aMin = std::min(aMin, pa), aMax = std::max(aMax, pa), bMin = std::min(bMin, pb), bMax = std::max(bMax, pb);
      }
      if (aMax <= bMin + 1e-9 || bMax <= aMin + 1e-9) return false;
    }
  return true;
}

// True when the pixel's centre lies in the box grown by `grow` pixels on every side.
bool inside(const LabelBox& box, double x, double y, double grow) {
  const double* c = box.corners.data();
  const double ux = c[6] - c[0], uy = c[7] - c[1];  // along the text
  const double vx = c[2] - c[0], vy = c[3] - c[1];  // across it
  const double ul = std::hypot(ux, uy), vl = std::hypot(vx, vy);
  const double along = ((x - c[0]) * ux + (y - c[1]) * uy) / ul;
  const double across = ((x - c[0]) * vx + (y - c[1]) * vy) / vl;
  return along >= -grow && along <= ul + grow && across >= -grow && across <= vl + grow;
}

// The group colour whose line from white a pixel lies nearest to, when it shows that colour at
// least at half strength; none for fainter pixels.
std::optional<int> nearestGroup(const Rgb& pixel) {
  int nearest = 0;
  double nearestMiss = 0, nearestStrength = 0;
  for (std::size_t g = 0; g < kGroupColours.size(); ++g) {
    double along = 0, length = 0, inkSquared = 0;
    for (int c = 0; c < 3; ++c) {
      const double pixelInk = 255 - pixel[c], colourInk = 255 - kGroupColours[g][c];
      along += pixelInk * colourInk;
      length += colourInk * colourInk;
      inkSquared += pixelInk * pixelInk;
    }
    const double strength = along / length;
    const double miss = inkSquared - strength * along;  // the squared distance from the colour's line
    if (strength > 0 && (nearest == 0 || miss < nearestMiss)) {
      nearest = static_cast<int>(g) + 1;
      nearestMiss = miss;
      nearestStrength = strength;
    }
  }
  if (nearest == 0 || nearestStrength < 0.5) return std::nullopt;
  return nearest;
}

bool edgesBlank(const PngImage& image) {
  for (unsigned x = 0; x < image.width; ++x)
    if (image.at(x, 0) != kWhite || image.at(x, image.height - 1) != kWhite) return false;
  for (unsigned y = 0; y < image.height; ++y)
    if (image.at(0, y) != kWhite || image.at(image.width - 1, y) != kWhite) return false;
  return true;
}

// Names of 5 to 60 characters of the letters motif names use, the same for the same count.
std::vector<std::string> motifNames(std::size_t count, std::size_t shortest, std::size_t longest) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()/-._:";
  std::vector<std::string> names;
  unsigned state = 12345;
  const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
  for (std::size_t i = 0; i < count; ++i) {
    // The first name is the longest, of wide letters: the widest a label of this set can be.
    const std::size_t length = i == 0 ? longest : shortest + next() % (longest - shortest + 1);
    std::string name;
    for (std::size_t k = 0; k < length; ++k) name += i == 0 ? 'W' : letters[next() % letters.size()];
    names.push_back(name);
  }
  return names;
}

// Distances of points in the unit cube, as the table holds them: a tree of clear and of near groups.
distanceTable tableOf(const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  distanceTable table{.filled = true, .labels = names, .cells = std::vector<double>(n * n, 0.0)};
  std::vector<std::array<double, 3>> points(n);
  unsigned state = 777;
  for (auto& point : points)
    for (double& c : point) c = ((state = state * 1103515245u + 12345u) >> 8 & 0xffff) / 65535.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      double sum = 0;
      for (int c = 0; c < 3; ++c) sum += (points[i][c] - points[j][c]) * (points[i][c] - points[j][c]);
      table.at(i, j) = table.at(j, i) = std::round(std::sqrt(sum) * 1e4) / 1e4;
    }
  return table;
}

class TreeImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGlobals();
    jobID = "J_TEST_";
    helpers.emplace();
  }
  void TearDown() override {
    helpers.reset();
    resetGlobals();
  }

  // Draws the tree of `names` as the run does and checks its image; `tallest` (when given) is put
  // into a further copy of the script, which must lay the same tree out in panels.
  void expectReadable(const std::string& what, const std::vector<std::string>& names, bool byHand,
                      std::optional<int> tallest = std::nullopt) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(testing::installed("Rscript")) << "Rscript missing: run scripts/install-deps";
    outputPath = dir.path() + what + "/";
    std::filesystem::create_directories(outputPath);
    distanceMatrix = tableOf(names);
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::string base = outputPath + "J_TEST_";
    const std::string script = base + "Plot_File.R";
    std::optional<PngImage> drawn(readPng(base + "Motif_Tree.png"));

    if (byHand) {
      // The kept script, run by hand, draws the same image.
      std::filesystem::rename(base + "Motif_Tree.png", base + "run.png");
      ASSERT_EQ(std::system(("Rscript " + shellWord(script)).c_str()), 0);
      EXPECT_TRUE(readPng(base + "Motif_Tree.png").pixels == drawn->pixels) << "run by hand, another image";
    }
    const std::vector<std::pair<std::string, std::string>> unchanged;
    std::vector<std::pair<std::string, std::string>> layout;
    if (tallest) {
      layout = {{"tallest = " + std::to_string(kTreeLayout.tallest), "tallest = " + std::to_string(*tallest)}};
      drawn.reset();
    }
    runCopy(script, base + "boxed.png", base + "boxes.txt", layout);
    if (!drawn) drawn = readPng(base + "boxed.png");
    else
      EXPECT_TRUE(readPng(base + "boxed.png").pixels == drawn->pixels) << "the copy writing boxes drew another image";
    layout.emplace_back("tip.color = colors[group]", "tip.color = 'transparent'");
    runCopy(script, base + "unnamed.png", "", layout);
    expectLaidOut(*drawn, readPng(base + "unnamed.png"), readBoxes(base + "boxes.txt"), names.size(),
                  tallest.value_or(kTreeLayout.tallest));
  }

  static void expectLaidOut(const PngImage& drawn, const PngImage& unnamed, const Boxes& boxes, std::size_t tips,
                            int tallest) {
    // The image's size follows its tips and its longest label.
    const auto [width, height] = expectedSize(static_cast<int>(tips), boxes.labelWidth, tallest);
    EXPECT_EQ(drawn.width, width);
    EXPECT_EQ(drawn.height, height);
    ASSERT_EQ(unnamed.width, drawn.width);
    ASSERT_EQ(unnamed.height, drawn.height);
    EXPECT_TRUE(edgesBlank(drawn)) << "ink on the image's border";

    // Every label was laid once, inside the image, clear of every other.
    const std::vector<LabelBox>& labels = boxes.labels;
    ASSERT_EQ(labels.size(), tips);
    for (const LabelBox& box : labels) {
      EXPECT_GE(box.minX(), 1.0);
      EXPECT_GE(box.minY(), 1.0);
      EXPECT_LE(box.maxX(), drawn.width - 1.0);
      EXPECT_LE(box.maxY(), drawn.height - 1.0);
    }
    std::vector<std::size_t> byTop(labels.size());
    for (std::size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
    std::sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) { return labels[a].minY() < labels[b].minY(); });
    int overlaps = 0;
    for (std::size_t i = 0; i < byTop.size(); ++i)
      for (std::size_t j = i + 1; j < byTop.size() && labels[byTop[j]].minY() < labels[byTop[i]].maxY(); ++j)
        if (overlap(labels[byTop[i]], labels[byTop[j]])) ++overlaps;
    EXPECT_EQ(overlaps, 0) << "labels laid over each other";

    // The names' ink (what the drawing without names lacks) lies in the boxes, and each box holds its
    // name in its group's colour.
    std::vector<int> owner(std::size_t{drawn.width} * drawn.height, -1);
    for (std::size_t b = 0; b < labels.size(); ++b) {
      const LabelBox& box = labels[b];
      const int x0 = std::max(0, static_cast<int>(box.minX()) - 2), x1 = std::min<int>(drawn.width - 1, box.maxX() + 2);
      const int y0 = std::max(0, static_cast<int>(box.minY()) - 2), y1 = std::min<int>(drawn.height - 1, box.maxY() + 2);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (inside(box, x + 0.5, y + 0.5, 2.0)) owner[std::size_t(y) * drawn.width + x] = static_cast<int>(b);
    }
    std::vector<int> ink(labels.size(), 0), strong(labels.size(), 0), inGroupColour(labels.size(), 0);
    int stray = 0;
    for (std::size_t i = 0; i < drawn.pixels.size(); ++i) {
      if (drawn.pixels[i] == unnamed.pixels[i]) continue;
      if (owner[i] < 0) {
        // The faintest edge of a slanted letter may reach a pixel further.
        int change = 0;
        for (int c = 0; c < 3; ++c) change = std::max(change, std::abs(drawn.pixels[i][c] - unnamed.pixels[i][c]));
        if (change >= 32) ++stray;
        continue;
      }
      ++ink[owner[i]];
      const std::optional<int> colour = nearestGroup(drawn.pixels[i]);
      if (!colour) continue;
      ++strong[owner[i]];
      if (colour == labels[owner[i]].group) ++inGroupColour[owner[i]];
    }
    EXPECT_EQ(stray, 0) << "name ink outside every label's box";
    int faint = 0, offColour = 0;
    for (std::size_t b = 0; b < labels.size(); ++b) {
      if (ink[b] < 40) ++faint;
      if (inGroupColour[b] * 2 <= strong[b]) ++offColour;
    }
    EXPECT_EQ(faint, 0) << "labels without their ink";
    EXPECT_EQ(offColour, 0) << "labels not in their group's colour";

    // The groups are numbered down the tree: labels of one group together, in order.
    if (isFan(static_cast<int>(tips), boxes.labelWidth)) return;  // round the circle: the script's order
    const unsigned panelWidth = drawn.width / panelsOf(static_cast<int>(tips), tallest);
    std::vector<std::size_t> reading = byTop;
    std::stable_sort(reading.begin(), reading.end(), [&](std::size_t a, std::size_t b) {
      return unsigned(labels[a].minX()) / panelWidth < unsigned(labels[b].minX()) / panelWidth;
    });
    int group = 1;
    for (std::size_t i : reading) {
      EXPECT_TRUE(labels[i].group == group || labels[i].group == group + 1) << "group " << labels[i].group << " after " << group;
      group = labels[i].group;
    }
    EXPECT_EQ(group, static_cast<int>(std::min<std::size_t>(10, tips)));
  }

  testing::TempDir dir;
  std::optional<RunScope> helpers;  // the run's private folder
};

// Fans: 2, a dozen and 40 short names (the most a fan is drawn for). Each kept script, run by hand,
// draws the same image.
TEST_F(TreeImageTest, SmallFansAreReadable) {
  expectReadable("two", motifNames(2, 5, 8), true);
  expectReadable("twelve short", motifNames(12, 5, 9), true);
  expectReadable("forty short", motifNames(40, 5, 9), false);
}

// Rectangular trees of a dozen and of 60 names of 5 to 60 characters, one with a line break.
TEST_F(TreeImageTest, SmallRectangularTreesAreReadable) {
  std::vector<std::string> twelve = motifNames(12, 5, 60);
  twelve[5] = "two\nlines\tand a tab";  // drawn on one line
  expectReadable("twelve", twelve, true);
  expectReadable("sixty", motifNames(60, 5, 60), false);
}

// Slow (R draws for seconds): 550 motifs in one tall column, and in panels side by side when the
// tallest image is made small.
TEST_F(TreeImageTest, SlowFiveHundredFiftyMotifsAreReadable) {
  expectReadable("550", motifNames(550, 5, 60), false);
  expectReadable("550 in panels", motifNames(550, 5, 60), false, 2000);
}

// Slow (about a minute): 3,000 motifs, an image 30,044 pixels tall.
TEST_F(TreeImageTest, SlowThreeThousandMotifsAreReadable) {
  expectReadable("3000", motifNames(3000, 5, 60), false);
}

// The 1,082 motifs of JASPAR's six taxon files in one input file: the run draws their tree readably.
TEST(TreeImage, TheWholeJasparTreeIsDrawnTall) {
  const std::string shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "no shared data folder beside the project (../shared/data)";
  ASSERT_TRUE(testing::installed("Rscript")) << "Rscript missing: run scripts/install-deps";
  testing::RunFolder folder;
  std::string motifs;
  for (const char* taxon : {"fungi", "insects", "nematodes", "plants", "urochordates", "vertebrates"}) {
    const std::string file = shared + "/databases/jaspar/jaspar_pfm_" + taxon + ".txt";
    if (!testing::fileExists(file)) GTEST_SKIP() << file << " is missing";
    motifs += readFile(file) + "\n";
  }
  testing::writeFile(folder.motifs() + "jaspar.txt", motifs);
  testing::Answers a;
  a.files = {"jaspar.txt"};
  a.tree = "Y";
  const auto run = testing::runProgram(testing::dialogueInput(folder, a), folder.root());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("Motif tree not drawn"), std::string::npos) << run.output;
  const std::vector<std::string> names = testing::runOutputNames(folder.result());
  ASSERT_FALSE(names.empty());
  const std::string base =
      folder.result() +
      names.front().substr(0, names.front().size() - testing::withoutJob(names.front()).size());
  EXPECT_EQ(testing::splitLines(readFile(base + "Distance_Matrix.csv")).size(), 1083u);
  const PngImage image = readPng(base + "Motif_Tree.png");
  EXPECT_EQ(image.height, static_cast<unsigned>(kTreeLayout.top + 1082 * kTreeLayout.line + kTreeLayout.bottom));
  EXPECT_TRUE(edgesBlank(image));
}

}  // namespace
}  // namespace korvelan
