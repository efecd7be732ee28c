// A page converted in parts: the parts and their footer pages are converted side by side through the
// run's script copies and prince.php, then joined by the parts script (run/pdf_parts.py), all in the
// run's private folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "helpers/job_limits.h"
#include "helpers/private_folder.h"
#include "helpers/shell.h"
#include "reports/page_parts.h"
#include "reports/pdf_converter.h"

namespace korvelan {

class PartsConversion {
 public:
  PartsConversion(std::string name, std::string workingDirectory, const PageCuts& cuts,
                  std::vector<PagePart> parts)
      : name_(std::move(name)),
        workingDirectory_(std::move(workingDirectory)),
        cuts_(cuts),
        parts_(std::move(parts)) {}

  // Writes the part pages and their scripts from the page open as `page`; false when they are not whole.
  bool writeParts(int page, std::int64_t size);

  // Runs the parts, the footers and the joining; how they ended, as one command's result.
  ShellResult run();

  // Whether the parts script can join PDFs here (python3 with pikepdf); false when it cannot, with why
  // in `why`.
  bool canJoin(std::string& why) const;

  const std::optional<HelperFailure>& failure() const { return failure_; }
  long long largestPart() const { return largest_; }
  std::size_t count() const { return parts_.size(); }

  // Removes what the parts left in the private folder.
  void clear() const;

 private:
  static const PrivateFolder& folder() { return runFolder(); }
  std::string partName(std::size_t i) const { return name_ + ".part-" + std::to_string(i + 1); }
  std::string footerName(std::size_t i) const { return name_ + ".footer-" + std::to_string(i + 1); }
  std::string partLabel(std::size_t i) const {
    return "part " + std::to_string(i + 1) + " of " + std::to_string(parts_.size());
  }
  std::string partsScript() const { return workingDirectory_ + "/" + kPartsScript; }
  int toolLimit() const {
    return limitForFile(pdfTimeLimit, pdfTimeLimitPerMiB, folder().pathOf(name_ + ".html"));
  }

  bool writeScript(const std::string& base) const;

  ShellResult notWritten(const std::string& label);

  // Converts the pages `bases` (names in the private folder) side by side, as many at once as the
  // job's limits allow converters of `bytesEach`; false, with the failure kept, when one made no PDF
  // (a part stopped at its time limit is the one named, since it gives up the step).
  bool convertSideBySide(const std::vector<std::string>& bases, const std::vector<std::string>& labels,
                         long long bytesEach, const JobLimits& limits);

  // The pages of each part's PDF, as the parts script counts them.
  std::vector<int> pageCounts();

  std::string name_;
  std::string workingDirectory_;
  PageCuts cuts_;
  std::vector<PagePart> parts_;
  std::string head_;
  long long largest_ = 0;
  std::optional<HelperFailure> failure_;
};

}  // namespace korvelan
