// The tree image's layout. R measures the longest label on a PNG device of its own and then sizes the
// image so that every label prints at cex 0.7 (8.4 pixels at 72 per inch), whole and clear of the
// others: a fan of 700 pixels for a few dozen tips with names short enough to leave its branches
// room, otherwise a rectangular tree with one label line per tip, as tall as its tips need, in panels
// side by side when one column would pass the tallest PNG.
#include "tree/tree_layout.h"

#include <algorithm>

namespace korvelan {

namespace {

std::string number(int value) {
  return std::to_string(value);
}

}  // namespace

std::string treeDrawingScript(const std::string& csvLiteral, const std::string& imageLiteral) {
  const TreeLayout& L = kTreeLayout;
  return "tb = read.csv('" + csvLiteral +
         "', row.names = 1)\n"
         "d = as.dist(tb)\n"
         "hc <- as.dendrogram(hclust(d))\n"
         "colors = c('red', 'blue', 'green4', 'black', 'brown', 'magenta', 'purple', 'darkorange', "
         "'deepskyblue', 'darkgreen')\n"
         "clus10 = cutree(hc, min(10, attr(d, 'Size')))\n"
         "tree = as.phylo(hc)\n"
         "image = '" +
         imageLiteral +
         "'\n"
         "\n"
         "# The groups are numbered from the top of the tree down (clockwise round a fan), so that\n"
         "# group 1 is red, and each label begins with its group's number. A line break or tab in a name\n"
         "# is drawn as a blank, so that each label keeps to its line.\n"
         "n = Ntip(tree)\n"
         "tips = rev(tree$edge[tree$edge[, 2] <= n, 2])\n"
         "group = match(clus10[tree$tip.label], unique(clus10[tree$tip.label[tips]]))\n"
         "tree$tip.label = paste0(group, ' | ', gsub('[[:cntrl:]]', ' ', tree$tip.label))\n"
         "\n"
         "# Sizes in pixels at 72 per inch; labels at cex 0.7, the longest measured on a PNG device.\n"
         "cex = 0.7; line = " +
         number(L.line) + "; top = " + number(L.top) + "; bottom = " + number(L.bottom) +
         "; edge = " + number(L.edge) + "; offset = " + number(L.offset) + "; tallest = " + number(L.tallest) +
         "\n"
         "png(nullfile(), width = 100, height = 100)\n"
         "label = ceiling(max(strwidth(tree$tip.label, units = 'inches', cex = cex, font = 3)) * 72) + 2\n"
         "invisible(dev.off())\n"
         "height = max(node.depth.edgelength(tree))\n"
         "if (!(height > 0)) height = 1\n"
         "\n"
         "# Up to " +
         number(L.fanTips) + " tips whose names leave the branches a radius of " + number(L.fanRadius) +
         " pixels: a fan " + number(L.pageWidth) +
         " pixels square\n"
         "# (its labels then lie far enough apart). Otherwise a rectangular tree, one label line per tip,\n"
         "# in panels side by side when one column would be taller than a PNG can be.\n"
         "if (n <= " +
         number(L.fanTips) + " && " + number(L.pageWidth / 2) + " - edge - label - offset >= " +
         number(L.fanRadius) +
         ") {\n"
         "  side = " +
         number(L.pageWidth) +
         "\n"
         "  px = height / (side / 2 - edge - label - offset)\n"
         "  reach = side / 2 * px\n"
         "  png(image, width = side, height = side)\n"
         "  plot(tree, type = 'fan', tip.color = colors[group], cex = cex, underscore = TRUE, no.margin = TRUE,\n"
         "       label.offset = offset * px, xaxs = 'i', yaxs = 'i', x.lim = c(-reach, reach), y.lim = c(-reach, "
         "reach))\n"
         "  add.scale.bar(-reach + edge * px, -reach + (edge + 4) * px, cex = cex)\n"
         "} else {\n"
         "  panels = ceiling(n * line / (tallest - top - bottom))\n"
         "  rows = ceiling(n / panels)\n"
         "  width = max(" +
         number(L.pageWidth) + ", edge + " + number(L.treeWidth) +
         " + offset + label + edge)\n"
         "  px = height / (width - 2 * edge - offset - label)\n"
         "  png(image, width = panels * width, height = top + rows * line + bottom)\n"
         "  par(mfcol = c(1, panels), mai = c(bottom, edge, top, edge) / 72)\n"
         "  for (panel in 1:panels) {\n"
         "    last = n - (panel - 1) * rows + 0.5\n"
         "    par(xpd = FALSE)\n"
         "    plot(tree, tip.color = colors[group], cex = cex, underscore = TRUE, label.offset = offset * px,\n"
         "         xaxs = 'i', yaxs = 'i', x.lim = c(0, (width - 2 * edge) * px), y.lim = c(last - rows, last))\n"
         "    par(xpd = NA)\n"
         "    add.scale.bar(0, last - rows - (bottom - 8) / line, cex = cex)\n"
         "  }\n"
         "}\n"
         "invisible(dev.off())\n";
}

std::vector<ImagePiece> printPieces(int width, int height, int tips) {
  const TreeLayout& L = kTreeLayout;
  if (height <= L.printHeight || tips < 1 || width < 1) return {{0, 0, width, height}};
  const int rows = std::max(1, (height - L.top - L.bottom) / L.line);
  const int panels = std::max(1, (tips + rows - 1) / rows);
  const int panelWidth = width / panels;
  const int rowsPerPiece = std::max(1, (L.printHeight - L.top - L.bottom) / L.line);
  // The first piece is a third of a page, so that it fits below the page's header on its first page.
  const int firstRows = std::max(1, (L.printHeight / 3 - L.top) / L.line);
  std::vector<ImagePiece> pieces;
  for (int panel = 0; panel < panels; ++panel)
    for (int row = 0; row < rows;) {
      const int next = row + (panel == 0 && row == 0 ? firstRows : rowsPerPiece);
      const int from = row == 0 ? 0 : L.top + row * L.line;
      const int to = next >= rows ? height : L.top + next * L.line;
      pieces.push_back({panel * panelWidth, from, panelWidth, to - from});
      row = next;
    }
  return pieces;
}

}  // namespace korvelan
