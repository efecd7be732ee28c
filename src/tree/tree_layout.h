// How a tree image is laid out: the drawing part of the R script, whose image grows with its tips and
// its longest name, and the pieces a tree page cuts that image into for print.
#pragma once

#include <string>
#include <vector>

namespace korvelan {

// The layout's sizes, in pixels at R's 72 per inch. The script draws by them, and a tree page cuts a
// tall image between its label lines by them.
struct TreeLayout {
  int line = 10;          // one label line per tip in a rectangular tree (labels at cex 0.7: 8.4 px)
  int top = 10;           // above the first tip
  int bottom = 34;        // below the last, for the scale bar
  int edge = 10;          // blank at the image's sides
  int offset = 4;         // between a tip and its label
  int pageWidth = 700;    // the least image width, and a fan's side
  int treeWidth = 250;    // the least width of a rectangular tree's branches
  int tallest = 32000;    // the tallest image: cairo's PNG ends at 32767 pixels a side
  int fanTips = 40;       // the most tips a fan is drawn for
  int fanRadius = 100;    // the least radius of a fan's branches
  int printHeight = 900;  // the tallest piece of an image on a printed page (a Letter or A4 page holds ~970)
};
inline constexpr TreeLayout kTreeLayout{};

// The script's lines from the loaded packages on: reads the CSV file at `csvLiteral`, clusters and
// cuts the tree into its groups, and draws it into the image at `imageLiteral` (both already R
// literal text).
std::string treeDrawingScript(const std::string& csvLiteral, const std::string& imageLiteral);

// A piece of the image shown on a printed page: the rectangle at (x, y) of width by height pixels.
struct ImagePiece {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The pieces a tree image of width x height pixels with `tips` tips is printed in, left to right and
// top to bottom: the whole image when it fits a page's height, else each panel of the rectangular
// tree cut between its label lines into pieces a page holds, the first of them a third of a page.
std::vector<ImagePiece> printPieces(int width, int height, int tips);

}  // namespace korvelan
