#include "reports/pdf_converter.h"

#include <signal.h>
#include <sys/stat.h>

#include "helpers/job_limits.h"
#include "helpers/run_scope.h"

namespace korvelan {

namespace {

// What one converter (Chromium printing a results page, its processes' proportional set sizes
// together) takes in memory at most, measured: about this much, and so many bytes for each byte of
// the page it prints.
constexpr long long kConverterBaseBytes = 512LL << 20;
constexpr long long kConverterBytesPerPageByte = 180;
// The least one converter was seen to need, a small page's.
constexpr long long kConverterLeastBytes = 192LL << 20;

// How the run's own copies of the script say a failed conversion's messages: through prince.php,
// which leaves out the converter's chatter and keeps every line in its log, where it can.
constexpr const char* kSayMessages =
    "if(method_exists($prince, 'sayMessages')) $prince->sayMessages($msgs);\n"
    "else { echo 'nothing converted'; var_dump($msgs); }\n";

// What a helper killed by SIGKILL may have met: the run's memory, as the job limits it.
std::string memoryNote(int signal, long long bytesEach) {
  if (signal != SIGKILL) return "";
  const JobLimits limits = readJobLimits();
  const std::string each = ", about " + std::to_string(bytesEach / 1'000'000) + " MB per converter";
  if (limits.memoryLimit >= 0)
    return "; the run's memory limit is " + gigabytesText(limits.memoryLimit) + each;
  if (limits.availableBytes >= 0)
    return "; the machine has " + gigabytesText(limits.availableBytes) + " of memory available" + each;
  return "";
}

}  // namespace

std::string princeScript(const std::string& workingDirectory, const std::string& page, const std::string& log,
                         bool sayEnd) {
  return "<?php\n"
         "require '" +
         singleQuotedLiteral(workingDirectory) +
         "/prince.php';\n"
         "$prince = new Prince('/usr/local/bin/prince');\n"
         "if(!$prince) die('Cannot instantiate Prince.');\n"
         "$prince->setHTML(TRUE);\n"
         "$prince->setLog('" +
         singleQuotedLiteral(log) +
         "');\n"
         "$xmlPath = '" +
         singleQuotedLiteral(page) +
         "';\n"
         "$msgs = array();\n"
         "$convert = $prince->convert_file($xmlPath, $msgs);\n"
         "if(!$convert)\n"
         "{\n" +
         std::string(sayEnd ? kSayMessages : "echo 'nothing converted';\nvar_dump($msgs);\n") +
         "}\n" +
         std::string(
             sayEnd
                 ? "exit(method_exists($prince, 'endStatus') ? $prince->endStatus() : ($convert ? 0 : 1));\n"
                 : "") +
         "?>\n";
}

long long converterBytes(long long pageBytes) {
  return kConverterBaseBytes + kConverterBytesPerPageByte * pageBytes;
}

long long converterLeastBytes(long long pageBytes) {
  return kConverterLeastBytes + kConverterBytesPerPageByte * pageBytes;
}

long long fileSize(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

std::string failureText(const HelperFailure& failure) {
  const ShellResult& end = failure.end;
  const std::string helper = failure.converter ? "php5" : kPartsScript;
  std::string why;
  if (!failure.said.empty())
    why = failure.said;
  else if (!end.started)
    why = "the shell could not be started";
  else if (end.timedOut)
    why = failure.part.empty() ? "the PDF step was stopped after " + secondsText(failure.limit) +
                                     ", its time limit for this page"
                               : "stopped after " + secondsText(failure.limit) + ", its time limit";
  else if (end.signal != 0)
    why = helper + " was killed by signal " + std::to_string(end.signal) +
          memoryNote(end.signal, failure.bytesEach);
  else if (!end.startFailure.empty())
    why = helper + " was found but could not start: " + end.startFailure;
  else if (end.status == 127)
    why = (failure.converter ? "php5" : "python3") + std::string(" was not found") +
          whereLeftOut(failure.converter ? "php5" : "python3");
  else if (!failure.converter)
    why = end.status == kPartsToolMissing
              ? "pikepdf is not installed for python3 (Debian package python3-pikepdf)"
              : helper + " ended with status " + std::to_string(end.status);
  else if (end.status > 128 && end.status <= 128 + 64)
    why = "the converter was killed by signal " + std::to_string(end.status - 128) +
          memoryNote(end.status - 128, failure.bytesEach);
  else if (end.status >= 1 && end.status <= 125)
    why = "the converter ended with status " + std::to_string(end.status);
  else if (end.status == kEndNoConverter)
    why = std::string(kConverter) + " was not found" + whereLeftOut(kConverter);
  else if (end.status == kEndNoPdf || end.status == 0)
    why = "the converter made none or an empty one";
  else if (end.status == kEndCouldNotStart)
    why = std::string(kConverter) + " was found but could not start";
  else if (end.status == kEndNoPage)
    why = "the converter's copy of the page could not be read";
  else if (end.status == kEndNotPut)
    why = "prince.php could not put the PDF under its name in the run's private folder";
  else
    why = "php5 ended with status " + std::to_string(end.status);
  return failure.part.empty() ? why : failure.part + ": " + why;
}

}  // namespace korvelan
