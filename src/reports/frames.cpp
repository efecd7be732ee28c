// Every report's header and footer by its row of the report table.
#include "core/report_files.h"
#include "reports/framing.h"

namespace korvelan {

void writeReportHeader(ReportId report) {
  if (reportFile(report).form == ReportForm::Page)
    writePageHeader(report);
  else
    writeTextHeader(report);
}

void writeReportFooter(ReportId report) {
  if (reportFile(report).form == ReportForm::Page)
    writePageFooter(report);
  else
    writeTextFooter(report);
}

}  // namespace korvelan
