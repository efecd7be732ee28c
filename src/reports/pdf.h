// Conversion of finished HTML pages to PDF through the PHP interpreter and the converter behind it.
#pragma once

#include "core/report_files.h"

namespace korvelan {

// Converts one finished HTML page of the run (a report page or a tree page) to a PDF beside it: writes
// the page's conversion script beside the page (the run's claim on its name), copies the page the run
// wrote and the images it shows into the run's private temporary folder with a copy of the script
// naming that copy, runs the script's copy there, copies the PDF it made in under the PDF's name and
// removes both scripts (helpers/private_run.h); with the format "PDF" the page goes once its PDF is
// there. A page that is not the file the run wrote, or that others may write into, or a prince.php
// that others may change, is not converted. Once a conversion of the run was stopped at its time
// limit, no page is converted any more: the step holds the run at most one limit.
void convertPageToPDF(ReportId page);

}  // namespace korvelan
