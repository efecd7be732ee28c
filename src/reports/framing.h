// Report framing: headers that create the report files, footers that complete them, motif logos, the
// conversion of HTML pages to PDF, and the escaping of text that goes into a page.
#pragma once

#include <string>
#include <string_view>

#include "core/report_files.h"

namespace korvelan {

// The header of a report, which creates its file, and its footer, which completes it: the text or the
// page frame by the report's form (core/report_files.h).
void writeReportHeader(ReportId report);
void writeReportFooter(ReportId report);
void writeTextHeader(ReportId report);
void writeTextFooter(ReportId report);
void writePageHeader(ReportId report);
void writePageFooter(ReportId report);

// Text made safe to insert into an HTML page: & < > " ' become entities.
std::string htmlEscape(std::string_view text);

// Logos of the input motifs (Datasets) and of the collection motifs (DatabaseDatasets).
void writeMotif();
void writeDatabaseMotif();

// The named forms of convertPageToPDF (reports/pdf.h), one per report page (pdf.cpp).
void convertHTMLToPDFGlobal();
void convertHTMLToPDFGlobalDatabaseMatch();
void convertHTMLToPDF();
void convertHTMLToPDFDatabaseMatch();

}  // namespace korvelan
