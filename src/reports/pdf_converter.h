// The converter behind the PDF step, as the step's two procedures (a page whole, a page in parts) share
// it: the PHP script that runs prince.php, the names of what it runs, what a converter takes in memory,
// how it ends (prince.php's codes beside the converter's own status) and the words the run says for
// each end.
#pragma once

#include <string>

#include "helpers/shell.h"

namespace korvelan {

// The conversion script for `page`; the converter keeps its log in `log`. The run's own copies
// (`sayEnd`) end with the interpreter's exit status saying how the conversion ended (prince.php's
// endStatus), so that the program learns it as a value; a prince.php without that method says only
// whether it converted.
std::string princeScript(const std::string& workingDirectory, const std::string& page, const std::string& log,
                         bool sayEnd = false);

// The converter prince.php looks for on the helpers' command search path, and the log it keeps in
// the working directory.
inline constexpr const char* kConverter = "chromium-headless-shell";
inline constexpr const char* kLogName = "prince.log";
// The script beside prince.php that joins the PDFs of a page's parts.
inline constexpr const char* kPartsScript = "pdf_parts.py";

// How prince.php says a conversion ended besides the converter's own status (1 to 125) and 128 + the
// signal that killed it: its endStatus() codes, as the run's script copies exit with them.
enum ConverterEnd : int {
  kEndNoConverter = 200,
  kEndNoPdf = 201,
  kEndCouldNotStart = 202,
  kEndNoPage = 203,
  kEndNotPut = 204,
};
// The exit status of pdf_parts.py when pikepdf is not installed.
inline constexpr int kPartsToolMissing = 2;

// What one converter takes in memory at most for a page of `pageBytes`, as measured.
long long converterBytes(long long pageBytes);
// The least one converter was seen to need for a page of `pageBytes`: below it, a job's memory limit
// holds no converter, and none is started.
long long converterLeastBytes(long long pageBytes);
inline constexpr const char* kOneConverter = "one converter";

// Size of the plain file at `path` (never through a link), or -1 when there is none.
long long fileSize(const std::string& path);

// Why a page got no PDF from its helpers: which part of it (empty: the page as a whole), which
// helper, and how that helper ended.
struct HelperFailure {
  std::string part;
  bool converter = true;  // php5 with the converter; otherwise pdf_parts.py (python3 with pikepdf)
  ShellResult end;
  long long bytesEach = 0;  // the memory counted for each converter running at once
  int limit = 0;            // its time limit, seconds
  std::string said = "";    // the cause in words where no helper's end tells it (none was started)
};

// Why the helper of `failure` gave no PDF, in a few words for the error stream.
std::string failureText(const HelperFailure& failure);

// The first line of the page the converter is given: no script runs, and no frame, object, font or
// style file is loaded; images only. The run's pages need nothing else.
inline constexpr const char* kConversionPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file:; "
    "style-src 'unsafe-inline'\">\n";

}  // namespace korvelan
