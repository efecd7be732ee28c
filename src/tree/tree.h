// Motif trees: distance-matrix files, the R script that draws them, and the tree sections of the tree
// pages (whose frame is the HTML report frame, reports/framing.h).
#pragma once

namespace korvelan {

// Number the labels of distanceMatrix (getMotifCluster) or distanceMatrixGlobal (getMotifClusterGlobal),
// write the matrix as CSV and the R script beside it, and run the script to draw the tree image. Once
// a drawing of the run was stopped at its time limit, R is not run again: the step holds the run at
// most one limit, and the other tree's CSV file and script are still written.
void getMotifCluster();
void getMotifClusterGlobal();

// The tree sections of the pages; the global page holds a note instead with one input file.
void writeMotifTreeHTMLOrPDF();
void writeMotifTreeGlobalHTMLOrPDF();

}  // namespace korvelan
