// Conversion of finished HTML pages to PDF through the PHP interpreter and the converter behind it.
#pragma once

#include "core/report_files.h"

namespace korvelan {

// Converts one finished HTML page of the run (a report page or a tree page) to a PDF beside it: writes
// the page's conversion script beside the page (the run's claim on its name), copies the page the run
// wrote and the images it shows into the run's private temporary folder with a copy of the script
// naming that copy, runs the script's copy there, copies the PDF it made in under the PDF's name and
// removes both scripts (core/private_run.h); with the format "PDF" the page goes once its PDF is
// there. A page that is not the file the run wrote, or that others may write into, or a prince.php
// that others may change, is not converted. Its named forms are the four report converters
// (reports/framing.h) and the two tree converters (tree/tree.h).
void convertPageToPDF(ReportId page);

}  // namespace korvelan
