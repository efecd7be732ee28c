// The real R draws every name of a tree whole inside its image, whatever the tree's height: the image
// is read back and compared with two more drawings of the kept script, one that R may not clip to
// the plot and one without names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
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

namespace korvelan {
namespace {

using testing::PngImage;
using testing::readFile;
using testing::readPng;
using testing::Rgb;

constexpr Rgb kWhite{255, 255, 255};

// The label colours of the script's first six groups (R's red, blue, green4, black, brown and
// magenta): below ten motifs each motif is a group of its own, and so its name has a colour of its own.
const std::vector<Rgb> kGroupColours{{255, 0, 0}, {0, 0, 255},   {0, 139, 0},
                                     {0, 0, 0},   {165, 42, 42}, {255, 0, 255}};

// The kept script of a tree (base + "Plot_File.R") with `from` made `to`, drawn by R into
// base + name + ".png".
PngImage drawVariant(const std::string& base, const std::string& from, const std::string& to,
                     const std::string& name) {
  std::string text = readFile(base + "Plot_File.R");
  for (const auto& [part, replacement] :
       {std::pair{from, to}, {std::string("Motif_Tree.png'"), name + ".png'"}}) {
    const std::size_t at = text.find(part);
    if (at == std::string::npos) throw std::runtime_error("the kept script holds no \"" + part + "\"");
    text.replace(at, part.size(), replacement);
  }
  testing::writeFile(base + name + ".R", text);
  if (std::system(("Rscript " + shellWord(base + name + ".R")).c_str()) != 0)
    throw std::runtime_error("Rscript failed on " + base + name + ".R");
  return readPng(base + name + ".png");
}

// True when nothing is drawn on the image's outermost pixels, where a label running past it is cut.
bool edgesBlank(const PngImage& image) {
  for (unsigned x = 0; x < image.width; ++x)
    if (image.at(x, 0) != kWhite || image.at(x, image.height - 1) != kWhite) return false;
  for (unsigned y = 0; y < image.height; ++y)
    if (image.at(0, y) != kWhite || image.at(image.width - 1, y) != kWhite) return false;
  return true;
}

// How many pixels of each group's colour `drawn` holds where `unnamed` is blank: a pixel of at least
// half-strength ink counts for the colour that, laid over white at some strength, comes nearest to it.
std::vector<int> nameInk(const PngImage& drawn, const PngImage& unnamed, std::size_t groups) {
  std::vector<int> ink(groups, 0);
  for (std::size_t i = 0; i < drawn.pixels.size(); ++i) {
    if (unnamed.pixels[i] != kWhite || drawn.pixels[i] == kWhite) continue;
    std::optional<std::size_t> nearest;
    double nearestMiss = 0;
    for (std::size_t g = 0; g < groups; ++g) {
      double along = 0, length = 0, inkSquared = 0;
      for (int c = 0; c < 3; ++c) {
        const double pixelInk = 255 - drawn.pixels[i][c], colourInk = 255 - kGroupColours[g][c];
        along += pixelInk * colourInk;
        length += colourInk * colourInk;
        inkSquared += pixelInk * pixelInk;
      }
      const double strength = along / length;
      const double miss = inkSquared - strength * along;  // the squared distance from the colour's line
      if (strength >= 0.5 && (!nearest || miss < nearestMiss)) {
        nearest = g;
        nearestMiss = miss;
      }
    }
    if (nearest) ++ink[*nearest];
  }
  return ink;
}

// Every name of the tree that the kept script (base + "Plot_File.R") drew into base +
// "Motif_Tree.png" lies whole inside the image: nothing touches its edges, R clipped nothing (a
// drawing that R may not clip to the plot is the same), and with up to six motifs, each a group of
// its own, each one's name is there in its colour, so no name fell wholly outside.
void expectNamesInside(const std::string& base, std::size_t ownGroups) {
  const PngImage drawn = readPng(base + "Motif_Tree.png");
  EXPECT_EQ(drawn.width, 700u);
  EXPECT_EQ(drawn.height, 700u);
  EXPECT_TRUE(edgesBlank(drawn));
  const PngImage unclipped = drawVariant(base, "height=700)\n", "height=700)\npar(xpd = NA)\n", "unclipped");
  EXPECT_TRUE(unclipped.pixels == drawn.pixels) << "R cut a name off at the plot's edge";
  if (ownGroups == 0) return;
  const PngImage unnamed =
      drawVariant(base, "tip.color = colors[clus10]", "tip.color = 'transparent'", "unnamed");
  const std::vector<int> ink = nameInk(drawn, unnamed, ownGroups);
  for (std::size_t g = 0; g < ownGroups; ++g) EXPECT_GE(ink[g], 20) << "the name of motif " << g + 1;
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
  testing::TempDir dir;
  std::optional<RunScope> helpers;  // the run's private folder
};

// Trees from the distances the program finds: six GATA motifs of JASPAR (0 to 0.6), five MEME motifs
// of one site that differ in a few counts (a tree below 0.005 high, a tenth of what a fixed label
// offset of 0.05 would be), and three HOMER motifs with names of up to 46 letters.
TEST_F(TreeImageTest, EveryNameLiesWholeInsideTheImage) {
  ASSERT_TRUE(testing::installed("Rscript")) << "Rscript missing: run scripts/install-deps";
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::vector<double> distances;  // above the diagonal, row by row
  } cases[] = {
      {"six GATA motifs",
       {"MA0035.3", "MA0036.2", "MA0037.2", "MA0140.2", "MA0482.1", "MA0766.1"},
       {0.00737224, 0, 0.599987, 0.5, 0.0268788, 0.00219451, 0.0748783, 0.107668, 0.0159209, 0.518438,
        0.00260643, 0.029794, 0.522516, 0.0770182, 0.024044}},
      {"five near-identical motifs",
       {"HGATAAGM", "NGATAASN", "WGATAAGV", "DGATAAGN", "HGATAAGN"},
       {0, 0.00458923, 0.00545809, 0.00905217, 0, 0.00312307, 0.00446293, 0.000465337, 0.00180519, 0}},
      {"long names",
       {"GATA3(Zf)/iTreg-Gata3-ChIP-Seq(GSE20898)/Homer", "Gata1(Zf)/K562-GATA1-ChIP-Seq(GSE18829)/Homer",
        "Gata4(Zf)/Heart-Gata4-ChIP-Seq(GSE35151)/Homer"},
       {0.021, 0.34, 0.29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outputPath = dir.path() + c.what + "/";
    std::filesystem::create_directories(outputPath);
    const std::size_t n = c.names.size();
    distanceMatrix = {.filled = true, .labels = c.names, .cells = std::vector<double>(n * n, 0.0)};
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        distanceMatrix.at(i, j) = distanceMatrix.at(j, i) = c.distances.at(next++);
    ::testing::internal::CaptureStderr();
    getMotifCluster();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    expectNamesInside(outputPath + "J_TEST_", n);
  }
}

// The 1,082 motifs of JASPAR's six taxon files in one input file: a dense tree, its names too drawn
// whole inside the image.
TEST(TreeImage, NamesOfTheWholeJasparTreeLieInsideTheImage) {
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
  expectNamesInside(base, 0);
}

}  // namespace
}  // namespace korvelan
