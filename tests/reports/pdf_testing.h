// What the PDF step's tests share: the job identifier their pages carry, stand-in programs, and the
// error stream caught while a step runs.
#pragma once

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace korvelan::pdf_testing {

inline const std::string kJob = "J_2026-12-10_4321_";

inline void writeProgram(const std::string& path, const std::string& script) {
  testing::writeFile(path, script);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Collects what is written to std::cerr while it lives.
class CerrCapture {
 public:
  CerrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

}  // namespace korvelan::pdf_testing
